// An LD_PRELOAD library that holds up one chosen read or write of one file
// for a while, so that a test can send a Ctrl-C or another event, or change
// the file, while the program is inside it. It works below wine too, whose
// file calls end in these.
//
// Environment:
//   SLOW_FILE_NAME  the end of the file's path, "/doom.wad"
//   SLOW_FILE_CALL  "read" or "write"
//   SLOW_FILE_NTH   which call of that kind on that file waits, from 1
//   SLOW_FILE_SIZE  if set, only calls of this many bytes count (wine reads
//                   the start of a file at every open, in a call of its own)
//   SLOW_FILE_MARK  a file made when the chosen call starts to wait
//   SLOW_FILE_UNTIL_GONE  if set, the call waits until the test removes the
//                   mark, so that the test says when the program goes on
//
// Otherwise the wait lasts two seconds, signals or not; then the call is
// made as a system call.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr time_t wait_seconds = 2;
// How often a wait until the mark is gone looks for it.
constexpr long poll_nanoseconds = 10'000'000;

unsigned calls;

bool is_chosen_file(int fd) {
    const char* const name = std::getenv("SLOW_FILE_NAME");
    if (name == nullptr) {
        return false;
    }
    char link[32];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    const std::size_t name_length = std::strlen(name);
    return length >= static_cast<ssize_t>(name_length) &&
           std::memcmp(path + length - name_length, name, name_length) == 0;
}

bool is_chosen_size(size_t count) {
    const char* const size = std::getenv("SLOW_FILE_SIZE");
    return size == nullptr || std::strtoul(size, nullptr, 10) == count;
}

void wait_if_chosen(const char* kind, int fd, size_t count) {
    const char* const chosen = std::getenv("SLOW_FILE_CALL");
    const char* const nth = std::getenv("SLOW_FILE_NTH");
    if (chosen == nullptr || nth == nullptr || std::strcmp(chosen, kind) != 0 ||
        !is_chosen_file(fd) || !is_chosen_size(count) ||
        ++calls != std::strtoul(nth, nullptr, 10)) {
        return;
    }
    const char* const mark = std::getenv("SLOW_FILE_MARK");
    if (mark != nullptr) {
        const long made = syscall(SYS_openat, AT_FDCWD, mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (made >= 0) {
            syscall(SYS_close, made);
        }
    }
    if (mark != nullptr && std::getenv("SLOW_FILE_UNTIL_GONE") != nullptr) {
        while (syscall(SYS_faccessat, AT_FDCWD, mark, F_OK, 0) == 0) {
            timespec pause{0, poll_nanoseconds};
            nanosleep(&pause, nullptr);
        }
        return;
    }
    timespec left{wait_seconds, 0};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

} // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    wait_if_chosen("read", fd, count);
    return syscall(SYS_read, fd, buffer, count);
}

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    wait_if_chosen("read", fd, count);
    return syscall(SYS_pread64, fd, buffer, count, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
    wait_if_chosen("read", fd, count);
    return syscall(SYS_pread64, fd, buffer, count, offset);
}

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
    wait_if_chosen("write", fd, count);
    return syscall(SYS_write, fd, buffer, count);
}

extern "C" ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    wait_if_chosen("write", fd, count);
    return syscall(SYS_pwrite64, fd, buffer, count, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
    wait_if_chosen("write", fd, count);
    return syscall(SYS_pwrite64, fd, buffer, count, offset);
}
