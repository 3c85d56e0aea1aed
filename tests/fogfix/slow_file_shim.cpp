// An LD_PRELOAD library that holds up one chosen read, write or open of one
// file for a while, so that a test can send a Ctrl-C or another event, or
// change the file, while the program is inside it. It works below wine too,
// whose file calls end in these; wine's programs read and write their files
// themselves, and the wine server opens them, so an open is held where the
// library is preloaded into the server.
//
// Environment:
//   SLOW_FILE_NAME  the end of the file's path, "/doom.wad"
//   SLOW_FILE_CALL  "read", "write" or "open"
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
#include <cstdarg>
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

bool is_chosen_path(const char* path, std::size_t length) {
    const char* const name = std::getenv("SLOW_FILE_NAME");
    if (name == nullptr) {
        return false;
    }
    const std::size_t name_length = std::strlen(name);
    return length >= name_length &&
           std::memcmp(path + length - name_length, name, name_length) == 0;
}

bool is_chosen_file(int fd) {
    char link[32];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    return length >= 0 && is_chosen_path(path, static_cast<std::size_t>(length));
}

bool is_chosen_size(size_t count) {
    const char* const size = std::getenv("SLOW_FILE_SIZE");
    return size == nullptr || std::strtoul(size, nullptr, 10) == count;
}

bool is_chosen_kind(const char* kind) {
    const char* const chosen = std::getenv("SLOW_FILE_CALL");
    return chosen != nullptr && std::strcmp(chosen, kind) == 0;
}

// Counts a call of the chosen kind on the chosen file, and waits in the
// chosen one.
void wait_if_nth() {
    const char* const nth = std::getenv("SLOW_FILE_NTH");
    if (nth == nullptr || ++calls != std::strtoul(nth, nullptr, 10)) {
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

void wait_if_chosen(const char* kind, int fd, size_t count) {
    if (is_chosen_kind(kind) && is_chosen_file(fd) && is_chosen_size(count)) {
        wait_if_nth();
    }
}

long open_if_chosen(int directory, const char* path, int flags, mode_t mode) {
    if (is_chosen_kind("open") && path != nullptr && is_chosen_path(path, std::strlen(path))) {
        wait_if_nth();
    }
    return syscall(SYS_openat, directory, path, flags, mode);
}

// The mode is there only for a file the open may make.
mode_t mode_of(int flags, va_list rest) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(rest, int)) : 0;
}

} // namespace

extern "C" int open(const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = mode_of(flags, rest);
    va_end(rest);
    return static_cast<int>(open_if_chosen(AT_FDCWD, path, flags, mode));
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = mode_of(flags, rest);
    va_end(rest);
    return static_cast<int>(open_if_chosen(AT_FDCWD, path, flags, mode));
}

extern "C" int openat(int directory, const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = mode_of(flags, rest);
    va_end(rest);
    return static_cast<int>(open_if_chosen(directory, path, flags, mode));
}

extern "C" int openat64(int directory, const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = mode_of(flags, rest);
    va_end(rest);
    return static_cast<int>(open_if_chosen(directory, path, flags, mode));
}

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
