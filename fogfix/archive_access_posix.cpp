// fogfix's system on POSIX hosts.
#include "archive_access.hpp"

#include "posix/name_as_found.hpp"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fogfix {

namespace {

sigset_t before_rewriting;

// Every signal that can be held: whatever would end, stop or interrupt the
// program waits, SIGKILL and SIGSTOP alone excepted, which no program can
// hold and which the system keeps out of any mask.
sigset_t held_signals() {
    sigset_t signals;
    sigfillset(&signals);
    sigdelset(&signals, SIGKILL);
    sigdelset(&signals, SIGSTOP);
    return signals;
}

} // namespace

// SIGPIPE and SIGXFSZ are ignored before main (signals_posix.cpp); the
// other signals that end programs are only held in the rewrite step.
void start_run() {}

FILE* open_archive(const char* name, const char* mode) {
    return std::fopen(posix::name_as_found(name).c_str(), mode);
}

// A special file that cannot be synchronised (EINVAL) holds nothing the
// system could still lose; a regular file that cannot be may have lost the
// names.
bool commit_archive(FILE* archive) {
    if (std::fflush(archive) != 0) {
        return false;
    }
    const int fd = ::fileno(archive);
    if (::fsync(fd) == 0) {
        return true;
    }
    struct stat status;
    return errno == EINVAL && ::fstat(fd, &status) == 0 && !S_ISREG(status.st_mode);
}

// A standard input inherited with O_NONBLOCK gives EAGAIN where it would
// wait, and the C library takes that for a failed read.
bool wait_for_more_input() {
    if (!std::ferror(stdin) || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        return false;
    }
    std::clearerr(stdin);
    pollfd watched{STDIN_FILENO, POLLIN, 0};
    while (::poll(&watched, 1, -1) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Blocked, not ignored: a signal that comes during the step stays pending
// and ends the program, as it would have, once the step is over.
void hold_interruptions() {
    const sigset_t signals = held_signals();
    ::sigprocmask(SIG_BLOCK, &signals, &before_rewriting);
}

void release_interruptions(bool) {
    ::sigprocmask(SIG_SETMASK, &before_rewriting, nullptr);
}

} // namespace fogfix
