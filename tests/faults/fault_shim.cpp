// An LD_PRELOAD library that makes exactly one chosen call of a program
// fail, so that every single failure point can be reached in turn.
//
// Calls are sorted into kinds. lmpview reaches the system through POSIX
// calls: "open", "file_read", "file_write", "commit" (fsync) and "close" are
// its demo file, "console_read" is a read of standard input,
// "console_write" a write to standard output and "console_commit" an fsync
// of it. fogfix opens its archive with open ("open" too) and works on it
// through a stdio stream; fdopen gives it a stream whose reads,
// positioning, writes and close go through this library ("stream_read",
// "stream_seek", "stream_write", "stream_close"), so that a failure lands
// where the C library's buffering really meets the file; an fsync of that
// stream's descriptor is "stream_commit", and a record lock taken on it
// with fcntl is "stream_lock".
//
// The same call can also raise a signal, as if it came from outside at the
// very moment the program makes the call, or be followed by what another
// program does to the files right after it.
//
// Environment:
//   FAULT_LOG      a file that gets one line per call: its kind and number
//   FAULT_KIND     the kind of call to fail
//   FAULT_NTH      which call of that kind fails, counting from 1
//   FAULT_ERRNO    the errno it fails with (EIO when unset); 0 makes a read
//                  or write return 0 bytes instead (the end of a file, or
//                  nothing written), and any other call fail with EIO
//   FAULT_PARTIAL  when set, the chosen write puts out only the first half
//                  of its bytes and says so, as a write to a terminal or a
//                  pipe may, instead of failing
//   FAULT_STALL    when set, the chosen call and every later one of its
//                  kind wait until a signal is handled and then fail with
//                  EINTR, as calls on a device that stopped answering do
//   SIGNAL_KIND    the kind of call that raises a signal
//   SIGNAL_NTH     which call of that kind raises it, counting from 1
//   SIGNAL_NUMBER  the signal, raised just before the call is made
//   SIGNAL_FROM_OUTSIDE  when set, the chosen call raises nothing but waits,
//                  before it is made, until that signal has come from
//                  another process (one held stays pending, one let
//                  through ends the program or is handled), at most a
//                  minute
//   ACTION_KIND    the kind of call after which another program acts
//   ACTION_NTH     which call of that kind, counting from 1
//   ACTION         what it does right after that call has been made:
//                  "rename FROM TO" gives the entry FROM the name TO, as
//                  mv does; "copy FROM TO" removes TO and makes a new file
//                  of that name with FROM's bytes, as rm TO; cp FROM TO
//                  does, where a file system that hands a freed inode
//                  number on at once (ext4) may give the new file the number
//                  of the removed one; and "truncate FILE LENGTH" cuts FILE
//                  to LENGTH bytes
//
// The real calls are made as system calls, which set errno themselves, and
// never through the symbols this library defines, so that the library also
// works below sanitizer interceptors.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

enum kind {
    open_call,
    file_read,
    file_write,
    commit_call,
    close_call,
    console_read,
    console_write,
    console_commit,
    stream_read,
    stream_seek,
    stream_write,
    stream_commit,
    stream_lock,
    stream_close,
    kind_count
};

const char* const kind_names[kind_count] = {
    "open",         "file_read",     "file_write",     "commit",       "close",
    "console_read", "console_write", "console_commit", "stream_read",  "stream_seek",
    "stream_write", "stream_commit", "stream_lock",    "stream_close",
};

unsigned calls[kind_count];

void log_call(kind which, unsigned number) {
    const char* const log = std::getenv("FAULT_LOG");
    if (log == nullptr) {
        return;
    }
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%s %u\n", kind_names[which], number);
    const long fd =
        syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    syscall(SYS_write, fd, line, length);
    syscall(SYS_close, fd);
}

// Whether the environment names this kind of call, and from which call of
// it on.
bool names(const char* kind_variable, const char* nth_variable, kind which, unsigned& nth) {
    const char* const chosen = std::getenv(kind_variable);
    const char* const nth_text = std::getenv(nth_variable);
    if (chosen == nullptr || nth_text == nullptr || std::strcmp(chosen, kind_names[which]) != 0) {
        return false;
    }
    nth = static_cast<unsigned>(std::strtoul(nth_text, nullptr, 10));
    return true;
}

// To the calling thread, which is the one making the call.
void raise_signal(int number) {
    syscall(SYS_tgkill, syscall(SYS_getpid), syscall(SYS_gettid), number);
}

// Returns once a signal has been handled.
void wait_for_signal() {
    syscall(SYS_ppoll, nullptr, 0, nullptr, nullptr, sizeof(sigset_t));
}

bool is_pending(int number) {
    sigset_t pending;
    sigemptyset(&pending);
    // The system's own set holds its 64 signals in 8 bytes.
    syscall(SYS_rt_sigpending, &pending, (_NSIG - 1) / 8);
    return sigismember(&pending, number) == 1;
}

// Until the signal is pending, or a signal was handled, or a minute is over.
void wait_for_signal_from_outside(int number) {
    constexpr int checks_in_a_minute = 6000;
    for (int check = 0; check < checks_in_a_minute && !is_pending(number); ++check) {
        timespec pause{0, 60'000'000'000 / checks_in_a_minute};
        if (syscall(SYS_nanosleep, &pause, nullptr) != 0) {
            return;
        }
    }
}

// Counts the call, raises the chosen signal if this is its call, and tells
// whether the call is to fail, with the errno to fail it with.
bool fails(kind which, int& error) {
    const unsigned number = ++calls[which];
    log_call(which, number);
    unsigned nth = 0;
    if (names("SIGNAL_KIND", "SIGNAL_NTH", which, nth) && nth == number) {
        const char* const signal_text = std::getenv("SIGNAL_NUMBER");
        const int signal_number = signal_text == nullptr ? SIGINT : std::atoi(signal_text);
        if (std::getenv("SIGNAL_FROM_OUTSIDE") != nullptr) {
            wait_for_signal_from_outside(signal_number);
        } else {
            raise_signal(signal_number);
        }
    }
    if (!names("FAULT_KIND", "FAULT_NTH", which, nth)) {
        return false;
    }
    if (std::getenv("FAULT_STALL") != nullptr && number >= nth) {
        wait_for_signal();
        error = EINTR;
        return true;
    }
    if (nth != number) {
        return false;
    }
    const char* const number_text = std::getenv("FAULT_ERRNO");
    error = number_text == nullptr ? EIO : std::atoi(number_text);
    return true;
}

void copy_over(const char* from, const char* to) {
    const long source = syscall(SYS_openat, AT_FDCWD, from, O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        return;
    }
    syscall(SYS_unlinkat, AT_FDCWD, to, 0);
    const long target =
        syscall(SYS_openat, AT_FDCWD, to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (target >= 0) {
        char buffer[4096];
        long got = 0;
        while ((got = syscall(SYS_read, source, buffer, sizeof buffer)) > 0) {
            syscall(SYS_write, target, buffer, got);
        }
        syscall(SYS_close, target);
    }
    syscall(SYS_close, source);
}

void act_after(kind which) {
    unsigned nth = 0;
    const char* const action = std::getenv("ACTION");
    if (action == nullptr || !names("ACTION_KIND", "ACTION_NTH", which, nth) ||
        nth != calls[which]) {
        return;
    }
    char verb[16];
    char first[256];
    char second[256];
    if (std::sscanf(action, "%15s %255s %255s", verb, first, second) != 3) {
        return;
    }
    if (std::strcmp(verb, "rename") == 0) {
        syscall(SYS_renameat, AT_FDCWD, first, AT_FDCWD, second);
    } else if (std::strcmp(verb, "copy") == 0) {
        copy_over(first, second);
    } else if (std::strcmp(verb, "truncate") == 0) {
        syscall(SYS_truncate, first, std::strtoll(second, nullptr, 10));
    }
}

// What a real call gave, once the action that follows it is done.
long made(kind which, long result) {
    const int number = errno;
    act_after(which);
    errno = number;
    return result;
}

long real_open(const char* path, int flags, mode_t mode) {
    return syscall(SYS_openat, AT_FDCWD, path, flags, mode);
}

int opened(const char* path, int flags, mode_t mode) {
    int error = 0;
    if (fails(open_call, error)) {
        errno = error == 0 ? EIO : error;
        return -1;
    }
    return static_cast<int>(made(open_call, real_open(path, flags, mode)));
}

mode_t mode_argument(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

ssize_t reads(int fd, void* buffer, size_t count) {
    const kind which = fd == STDIN_FILENO ? console_read : file_read;
    int error = 0;
    if (fails(which, error)) {
        errno = error;
        return error == 0 ? 0 : -1;
    }
    return made(which, syscall(SYS_read, fd, buffer, count));
}

ssize_t writes(int fd, const void* buffer, size_t count) {
    const kind which = fd == STDOUT_FILENO ? console_write : file_write;
    int error = 0;
    if (fails(which, error)) {
        if (std::getenv("FAULT_PARTIAL") != nullptr) {
            return syscall(SYS_write, fd, buffer, count / 2);
        }
        errno = error;
        return error == 0 ? 0 : -1;
    }
    return made(which, syscall(SYS_write, fd, buffer, count));
}

// The stream fdopen hands to fogfix: the C library's own buffered stream,
// whose file operations come here.
ssize_t stream_reads(void* cookie, char* buffer, size_t count) {
    int error = 0;
    if (fails(stream_read, error)) {
        errno = error;
        return error == 0 ? 0 : -1;
    }
    return made(stream_read,
                syscall(SYS_read, static_cast<int>(reinterpret_cast<long>(cookie)), buffer, count));
}

ssize_t stream_writes(void* cookie, const char* buffer, size_t count) {
    int error = 0;
    if (fails(stream_write, error)) {
        errno = error;
        return error == 0 ? 0 : -1;
    }
    return made(stream_write, syscall(SYS_write, static_cast<int>(reinterpret_cast<long>(cookie)),
                                      buffer, count));
}

int stream_seeks(void* cookie, off64_t* position, int whence) {
    int error = 0;
    if (fails(stream_seek, error)) {
        errno = error == 0 ? EIO : error;
        return -1;
    }
    const long at =
        made(stream_seek, syscall(SYS_lseek, static_cast<int>(reinterpret_cast<long>(cookie)),
                                  *position, whence));
    if (at < 0) {
        return -1;
    }
    *position = at;
    return 0;
}

void forget_stream(int fd);

// A failed close still gives the descriptor back, as close(2) does.
int stream_closes(void* cookie) {
    forget_stream(static_cast<int>(reinterpret_cast<long>(cookie)));
    int error = 0;
    const bool failing = fails(stream_close, error);
    const long result = syscall(SYS_close, static_cast<int>(reinterpret_cast<long>(cookie)));
    if (failing) {
        errno = error == 0 ? EIO : error;
        return -1;
    }
    return result < 0 ? -1 : 0;
}

// The streams handed out, with their descriptors, so that fileno gives a
// descriptor the program can commit.
constexpr int most_streams = 8;
FILE* streams[most_streams];
int stream_descriptors[most_streams];

// A stream closed earlier may come back at the same address.
void remember_stream(FILE* stream, int fd) {
    for (int i = 0; i < most_streams; ++i) {
        if (streams[i] == stream || streams[i] == nullptr) {
            streams[i] = stream;
            stream_descriptors[i] = fd;
            return;
        }
    }
}

void forget_stream(int fd) {
    for (int i = 0; i < most_streams; ++i) {
        if (streams[i] != nullptr && stream_descriptors[i] == fd) {
            streams[i] = nullptr;
        }
    }
}

bool is_stream_descriptor(int fd) {
    for (int i = 0; i < most_streams; ++i) {
        if (streams[i] != nullptr && stream_descriptors[i] == fd) {
            return true;
        }
    }
    return false;
}

bool takes_a_lock(int command) {
    return command == F_SETLK || command == F_SETLKW || command == F_OFD_SETLK ||
           command == F_OFD_SETLKW;
}

// fcntl64 where a 32-bit system has one, for the 64-bit struct flock of a
// program built with 64-bit offsets.
#ifdef SYS_fcntl64
constexpr long fcntl_call = SYS_fcntl64;
#else
constexpr long fcntl_call = SYS_fcntl;
#endif

int controls(int fd, int command, long argument) {
    const bool locking = is_stream_descriptor(fd) && takes_a_lock(command);
    int error = 0;
    if (locking && fails(stream_lock, error)) {
        errno = error == 0 ? EIO : error;
        return -1;
    }
    const long result = syscall(fcntl_call, fd, command, argument);
    return static_cast<int>(locking ? made(stream_lock, result) : result);
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return opened(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return opened(path, flags, mode);
}

int __open_2(const char* path, int flags) {
    return opened(path, flags, 0);
}

int __open64_2(const char* path, int flags) {
    return opened(path, flags, 0);
}

ssize_t read(int fd, void* buffer, size_t count) {
    return reads(fd, buffer, count);
}

ssize_t __read_chk(int fd, void* buffer, size_t count, size_t) {
    return reads(fd, buffer, count);
}

ssize_t write(int fd, const void* buffer, size_t count) {
    return writes(fd, buffer, count);
}

int close(int fd) {
    int error = 0;
    const bool counted = fd > STDERR_FILENO;
    const bool failing = counted && fails(close_call, error);
    long result = syscall(SYS_close, fd);
    if (counted) {
        result = made(close_call, result);
    }
    if (failing) {
        errno = error == 0 ? EIO : error;
        return -1;
    }
    return result < 0 ? -1 : 0;
}

int fsync(int fd) {
    const kind which = is_stream_descriptor(fd) ? stream_commit
                       : fd == STDOUT_FILENO    ? console_commit
                                                : commit_call;
    int error = 0;
    if (fails(which, error)) {
        errno = error == 0 ? EIO : error;
        return -1;
    }
    return static_cast<int>(made(which, syscall(SYS_fsync, fd)));
}

int fcntl(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    const long argument = va_arg(arguments, long);
    va_end(arguments);
    return controls(fd, command, argument);
}

int fcntl64(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    const long argument = va_arg(arguments, long);
    va_end(arguments);
    return controls(fd, command, argument);
}

int fileno(FILE* stream) {
    for (int i = 0; i < most_streams; ++i) {
        if (streams[i] == stream) {
            return stream_descriptors[i];
        }
    }
    return stream == stdin    ? STDIN_FILENO
           : stream == stdout ? STDOUT_FILENO
           : stream == stderr ? STDERR_FILENO
                              : -1;
}

// The stream fogfix makes of the archive's descriptor.
FILE* fdopen(int fd, const char* mode) {
    cookie_io_functions_t functions{stream_reads, stream_writes, stream_seeks, stream_closes};
    FILE* const stream =
        fopencookie(reinterpret_cast<void*>(static_cast<long>(fd)), mode, functions);
    if (stream != nullptr) {
        remember_stream(stream, fd);
    }
    return stream;
}

} // extern "C"
