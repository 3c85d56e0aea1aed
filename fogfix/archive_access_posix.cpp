// fogfix's system on POSIX hosts.
#include "archive_access.hpp"
#include "signal_mask_posix.hpp"

#include "posix/name_as_found.hpp"
#include "posix/nothing_to_commit.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fogfix {

namespace {

// The asynchronous signals whose default action ends a program. The
// signals of a program's own faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGTRAP, SIGABRT, SIGSYS) are not among them: they keep their action.
constexpr int ending_signals[] = {
    SIGINT,    SIGHUP,    SIGTERM, SIGQUIT, SIGALRM, SIGUSR1,
    SIGUSR2,   SIGVTALRM, SIGPROF, SIGIO,   SIGXCPU,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

void end_as_patched(int) {
    ::_exit(0);
}

// A signal inherited as ignored stays ignored.
void end_as_patched_on(int number) {
    struct sigaction current;
    if (::sigaction(number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
        return;
    }
    struct sigaction ending {};
    ending.sa_handler = end_as_patched;
    sigfillset(&ending.sa_mask);
    ::sigaction(number, &ending, nullptr);
}

// Once the five names are on the disk the run's work is done, and a signal
// that ends the run from then on ends it as a patched one: a script that
// tests the status must not take the patched archive for one left as it was.
void end_as_patched_from_now_on() {
    for (const int number : ending_signals) {
        end_as_patched_on(number);
    }
#ifdef SIGRTMIN
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
        end_as_patched_on(number);
    }
#endif
}

// Only a regular file is an archive, as on MS-DOS, where doom.wad names no
// device: a FIFO or a device that has the name is not found. Its open does
// not wait (for a FIFO's writer, for a line's carrier) and does not make it
// the controlling terminal, as the name may be either until this check.
bool take_as_archive(int fd) {
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// An advisory write lock on the whole archive, however long, from the open
// to the close: while fogfix works on it, no program that takes such locks
// too changes it, and an archive such a program holds a lock on, on any part
// of it, is refused like any other archive that cannot be opened. A file
// system that has no locks (ENOLCK, EOPNOTSUPP and the like) is used without.
bool locked_for_the_run(FILE* archive) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return ::fcntl(::fileno(archive), F_SETLK, &whole) == 0 || (errno != EACCES && errno != EAGAIN);
}

} // namespace

// SIGPIPE and SIGXFSZ are ignored before main (signals_posix.cpp); every
// other signal is held in the rewrite step alone.
void start_run() {}

FILE* open_archive(const char* name, const char* mode) {
    const int fd = ::open(posix::name_as_found(name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return nullptr;
    }
    FILE* const archive = take_as_archive(fd) ? ::fdopen(fd, mode) : nullptr;
    if (archive == nullptr) {
        ::close(fd);
        return nullptr;
    }
    if (!locked_for_the_run(archive)) {
        std::fclose(archive);
        return nullptr;
    }
    return archive;
}

bool commit_archive(FILE* archive) {
    if (std::fflush(archive) != 0) {
        return false;
    }
    const int fd = ::fileno(archive);
    return ::fsync(fd) == 0 || posix::nothing_to_commit(fd, errno);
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
// and takes effect once the step is over.
void hold_interruptions() {
    signal_mask::hold_every_signal();
}

// With the names committed, a signal that waited ends the run with 0 as it
// is let through, as every later one does, and one that no handler can be
// set for stays held, so that it cannot end the run with another status;
// otherwise each has the action it came with.
void release_interruptions(bool committed) {
    if (committed) {
        end_as_patched_from_now_on();
    }
    signal_mask::give_back(committed);
}

} // namespace fogfix
