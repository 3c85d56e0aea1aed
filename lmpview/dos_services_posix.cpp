// The MS-DOS services stood in for by POSIX calls.
//
// What counts as an ordinary file for find first: a regular file, symlinks
// followed, read-only ones included; names beginning with "." (hidden) and
// anything that is not a regular file never count. A lone LF on standard
// input is handed over as CR LF, the console's line end, so that Enter on a
// terminal ends a line. SIGINT plays Ctrl-C; ctrl_c_posix.hpp tells where
// it is taken. A handle inherited with O_NONBLOCK is waited for where it
// would block, as the same handle without it would be.
#include "dos_services.hpp"

#include "ctrl_c_posix.hpp"
#include "posix/name_as_found.hpp"
#include "posix/nothing_to_commit.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

// A 32-bit host's stat and readdir fail with EOVERFLOW on a large inode
// number or size without 64-bit file offsets, and an ordinary file would
// then not be found.
#if !defined(_FILE_OFFSET_BITS) || _FILE_OFFSET_BITS != 64
#error "the POSIX services are built with _FILE_OFFSET_BITS=64"
#endif

namespace dos {

namespace {

// Handles 0 to 4 are the standard devices on MS-DOS; files opened by the
// program get handles above them here too.
constexpr int first_file_handle = 5;

enum class direction { reading, writing };

error_code from_errno(int number, direction way) {
    switch (number) {
    case ENOENT:
        return file_not_found;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return path_not_found;
    case EMFILE:
    case ENFILE:
        return too_many_open_files;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
        return access_denied;
    case EROFS:
        return write_protected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return drive_not_ready;
    case EBADF:
        return invalid_handle;
    case EIO:
        return way == direction::writing ? write_fault : read_fault;
    default:
        return general_failure;
    }
}

// What a full disk looks like: MS-DOS reports it as fewer bytes written.
bool is_short_write(int number) {
    return number == ENOSPC || number == EDQUOT || number == EFBIG;
}

bool would_block(int number) {
    return number == EAGAIN || number == EWOULDBLOCK;
}

// A read or write that Ctrl-C may end while it waits. A handle that would
// block is waited for, and a call another signal interrupts is made again.
// Gives what the call gave, with errno set when that is -1.
template <typename Call> ssize_t waiting_call(int fd, short ready_for, Call call) {
    for (;;) {
        const ssize_t result = ctrl_c::taken_during(call);
        if (result >= 0 || (errno != EINTR && !would_block(errno))) {
            return result;
        }
        if (errno != EINTR) {
            const int failed = ctrl_c::wait_until_ready(fd, ready_for);
            if (failed != 0) {
                errno = failed;
                return -1;
            }
        }
    }
}

// Redirected output keeps its text in the layer until the write returns,
// and the Ctrl-C end hands it over again. So Ctrl-C is taken only while
// such a write waits for room, never during the write itself: had the text
// gone out just before the end, it would go out twice. A write of at most
// PIPE_BUF bytes into a pipe with room never waits.
ssize_t put_kept_text(int fd, const char* bytes, std::size_t count) {
    for (;;) {
        const int failed = ctrl_c::wait_until_ready(fd, POLLOUT);
        if (failed != 0) {
            errno = failed;
            return -1;
        }
        const ssize_t put = ::write(fd, bytes, std::min<std::size_t>(count, PIPE_BUF));
        if (put >= 0 || (errno != EINTR && !would_block(errno))) {
            return put;
        }
    }
}

// Inside the Ctrl-C end: what the handle takes at once, and nothing when it
// would have to wait, so that a full pipe or a terminal nobody reads cannot
// keep the program from ending.
ssize_t put_at_once(int fd, const char* bytes, std::size_t count) {
    if (!ctrl_c::ready_now(fd, POLLOUT)) {
        return 0;
    }
    const ssize_t put = ::write(fd, bytes, std::min<std::size_t>(count, PIPE_BUF));
    return put < 0 && would_block(errno) ? 0 : put;
}

// Standard input after its lone LFs have become CR LF. A read hands over at
// most what was asked for and holds what the translation added beyond that
// for the next read, so the system is asked for as many bytes as the caller
// wants, as MS-DOS is.
constexpr std::uint16_t input_room = 128;
char translated[2 * input_room];
std::uint16_t translated_start;
std::uint16_t translated_end;
bool last_input_was_cr;

std::uint16_t translate_line_ends(const char* raw, std::uint16_t raw_count, char* into) {
    std::uint16_t out = 0;
    for (std::uint16_t i = 0; i < raw_count; ++i) {
        const char c = raw[i];
        if (c == '\n' && !last_input_was_cr) {
            into[out++] = '\r';
        }
        into[out++] = c;
        last_input_was_cr = c == '\r';
    }
    return out;
}

error_code read_console_input(char* into, std::uint16_t count, std::uint16_t& done) {
    if (translated_start == translated_end) {
        char raw[input_room];
        const std::size_t wanted = std::min<std::size_t>(count, sizeof raw);
        const ssize_t got = waiting_call(standard_input, POLLIN,
                                         [&] { return ::read(standard_input, raw, wanted); });
        if (got < 0) {
            return from_errno(errno, direction::reading);
        }
        translated_start = 0;
        translated_end = translate_line_ends(raw, static_cast<std::uint16_t>(got), translated);
    }
    done = std::min<std::uint16_t>(count,
                                   static_cast<std::uint16_t>(translated_end - translated_start));
    std::memcpy(into, translated + translated_start, done);
    translated_start = static_cast<std::uint16_t>(translated_start + done);
    return 0;
}

// The file the first open of the pass reached, and a descriptor of it that
// holds it until the pass is done with it. Once a removed file is closed,
// the system may give its inode number to the next file made (ext4 does at
// once), and another demo copied to the name would then pass for the same
// file; while this descriptor is open the number stays taken.
dev_t first_device;
ino_t first_inode;
int first_file = -1;

void let_go_of_first_file() {
    if (first_file >= 0) {
        ::close(first_file);
        first_file = -1;
    }
}

// Another program may give the name to another entry between the probe and
// the opens of a pass: the pass goes on only with the regular file it
// counted, and takes anything else for the file the user named having gone.
error_code check_reached(int fd, open_kind kind) {
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        return from_errno(errno, direction::reading);
    }
    if (!S_ISREG(status.st_mode)) {
        return file_not_found;
    }
    if (kind == open_kind::first) {
        let_go_of_first_file();
        first_file = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (first_file < 0) {
            return too_many_open_files;
        }
        first_device = status.st_dev;
        first_inode = status.st_ino;
    } else if (status.st_dev != first_device || status.st_ino != first_inode) {
        return file_not_found;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return from_errno(errno, direction::reading);
    }
    return 0;
}

} // namespace

// Opens the file that find_first_file found, whatever the case of the name
// typed. A FIFO or a device that took the name must not make the open
// itself wait (for a writer, or for a line's carrier), nor become the
// controlling terminal, before the check turns it away.
error_code open_existing_rw(const char* typed, open_kind kind, handle& opened) {
    const posix::name_as_found path(typed);
    int fd = -1;
    do {
        fd = ctrl_c::taken_during(
            [&] { return ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return from_errno(errno, direction::reading);
    }
    const error_code reached = check_reached(fd, kind);
    if (reached != 0) {
        ::close(fd);
        return reached;
    }
    if (fd >= first_file_handle) {
        opened = static_cast<handle>(fd);
        return 0;
    }
    // No descriptor free from 5 up (EMFILE, or EINVAL under a limit of 5 or
    // less) is MS-DOS's full handle table.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, first_file_handle);
    ::close(fd);
    if (moved < 0) {
        return too_many_open_files;
    }
    opened = static_cast<handle>(moved);
    return 0;
}

error_code read(handle from, void* buffer, std::uint16_t count, std::uint16_t& done) {
    done = 0;
    if (from == standard_input) {
        return read_console_input(static_cast<char*>(buffer), count, done);
    }
    const ssize_t got = waiting_call(from, POLLIN, [&] { return ::read(from, buffer, count); });
    if (got < 0) {
        return from_errno(errno, direction::reading);
    }
    done = static_cast<std::uint16_t>(got);
    return 0;
}

namespace {

// Another program may cut the demo short while the user chooses, and a write
// past the end would lengthen it, with a hole where the cut bytes were. The
// file the user named is then no longer there as it was counted. MS-DOS runs
// one program at a time, so nothing cuts a file there.
error_code check_still_holds(int fd, std::uint16_t count) {
    struct stat status;
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position < 0 || ::fstat(fd, &status) != 0) {
        return from_errno(errno, direction::writing);
    }
    return status.st_size - position < count ? file_not_found : 0;
}

} // namespace

// Like function 40h, one call writes as much as it can: a full disk ends it
// early without an error. A write to a file never lengthens it.
error_code write(handle to, const void* buffer, std::uint16_t count, std::uint16_t& done) {
    done = 0;
    if (to != standard_output) {
        const error_code held = check_still_holds(to, count);
        if (held != 0) {
            return held;
        }
    }
    const char* bytes = static_cast<const char*>(buffer);
    const bool text_kept = to == standard_output && ::isatty(to) != 1;
    while (done < count) {
        const char* const from = bytes + done;
        const std::size_t left = count - done;
        const ssize_t put =
            ctrl_c::ending() ? put_at_once(to, from, left)
            : text_kept      ? put_kept_text(to, from, left)
                             : waiting_call(to, POLLOUT, [&] { return ::write(to, from, left); });
        if (put > 0) {
            done = static_cast<std::uint16_t>(done + put);
            continue;
        }
        if (put == 0 || is_short_write(errno)) {
            return 0;
        }
        if (errno != EINTR) {
            return from_errno(errno, direction::writing);
        }
    }
    return 0;
}

// A special file that cannot be synchronised (EINVAL) has nothing the
// system could still lose; a regular file that cannot be may have lost the
// write. A full disk found only now is reported as MS-DOS reports one at
// the write.
error_code commit(handle which) {
    int result = 0;
    do {
        result = ctrl_c::taken_during([&] { return ::fsync(which); });
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        return 0;
    }
    const int number = errno;
    if (posix::nothing_to_commit(which, number)) {
        return 0;
    }
    return is_short_write(number) ? short_write : from_errno(number, direction::writing);
}

// The descriptor that holds the pass's file goes first, so that the close
// whose result counts is the last one of the file.
error_code close(handle which, close_kind kind) {
    if (kind == close_kind::for_good) {
        let_go_of_first_file();
    }
    if (::close(which) != 0 && errno != EINTR) {
        return from_errno(errno, direction::writing);
    }
    return 0;
}

namespace {

// The part of a name or a pattern before its dot or after it.
struct name_part {
    const char* text;
    std::size_t length;
};

struct split_name {
    name_part before_dot;
    name_part after_dot;
};

// With no dot, all of the name is before it and nothing after it.
split_name split_at(const char* name, const char* dot) {
    const std::size_t length = std::strlen(name);
    if (dot == nullptr) {
        return {{name, length}, {name + length, 0}};
    }
    const std::size_t before = static_cast<std::size_t>(dot - name);
    return {{name, before}, {dot + 1, length - before - 1}};
}

// One part of a name (before or after the dot): "?" matches one character
// or the end, "*" matches the rest, anything else itself in either case.
bool part_matches(name_part pattern, name_part name) {
    std::size_t i = 0;
    for (; i < pattern.length; ++i) {
        if (pattern.text[i] == '*') {
            return true;
        }
        if (i >= name.length) {
            if (pattern.text[i] != '?') {
                return false;
            }
            continue;
        }
        if (pattern.text[i] != '?' && posix::upper(pattern.text[i]) != posix::upper(name.text[i])) {
            return false;
        }
    }
    return i >= name.length;
}

// The pattern splits at its first dot as in an 8.3 search, the name at its
// last dot; a pattern without a dot matches only names without one.
bool name_matches(const char* pattern, const char* name) {
    const split_name pattern_parts = split_at(pattern, std::strchr(pattern, '.'));
    const split_name name_parts = split_at(name, std::strrchr(name, '.'));
    return part_matches(pattern_parts.before_dot, name_parts.before_dot) &&
           part_matches(pattern_parts.after_dot, name_parts.after_dot);
}

// path is relative to the folder, and name is its last part.
bool counts_as_file(int folder, const char* path, const char* name) {
    struct stat status;
    return name[0] != '\0' && name[0] != '.' && ::fstatat(folder, path, &status, 0) == 0 &&
           S_ISREG(status.st_mode);
}

// Each entry is looked at by its name within the folder opened, so that no
// path needs to be put together for it.
bool any_entry_counts(const char* folder, const char* pattern) {
    DIR* const entries = ::opendir(folder[0] == '\0' ? "." : folder);
    if (entries == nullptr) {
        return false;
    }
    bool found = false;
    while (!found) {
        const dirent* const entry = ::readdir(entries);
        if (entry == nullptr) {
            break;
        }
        found = name_matches(pattern, entry->d_name) &&
                counts_as_file(::dirfd(entries), entry->d_name, entry->d_name);
    }
    ::closedir(entries);
    return found;
}

} // namespace

// A pattern of PATH_MAX bytes or more matches nothing, as the system finds
// nothing by a name that long.
bool find_first_file(const char* pattern) {
    const char* const slash = std::strrchr(pattern, '/');
    const char* const last = slash == nullptr ? pattern : slash + 1;
    const std::size_t folder_length = static_cast<std::size_t>(last - pattern);
    if (std::strpbrk(last, "*?") == nullptr) {
        const posix::name_as_found found(pattern);
        return counts_as_file(AT_FDCWD, found.c_str(), found.c_str() + folder_length);
    }
    char typed_folder[PATH_MAX];
    if (std::strlen(pattern) >= sizeof typed_folder) {
        return false;
    }
    std::memcpy(typed_folder, pattern, folder_length);
    typed_folder[folder_length] = '\0';
    const posix::name_as_found folder(typed_folder);
    return any_entry_counts(folder.c_str(), last);
}

// A terminal is the console; every other file, /dev/null and /dev/full
// included, is redirected output.
bool is_character_device(handle which) {
    return ::isatty(which) == 1;
}

// Ctrl-C is never taken here: the failure report is written after the
// handlers are given back.
void direct_console_output(char character) {
    for (;;) {
        if (::write(standard_output, &character, 1) >= 0 ||
            (errno != EINTR && !would_block(errno))) {
            return;
        }
        if (would_block(errno) && ctrl_c::wait_until_ready(standard_output, POLLOUT) != 0) {
            return;
        }
    }
}

// A closed pipe on the output and a file grown to the size limit become
// failed writes (162 and 101) rather than a silent death. That stays so to
// the end, as the failure report is written after the handlers are given
// back.
void take_over_handlers(void (*ctrl_c_end)()) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
    ctrl_c::take_over(ctrl_c_end);
}

void give_back_handlers() {
    ctrl_c::give_back();
}

void exit_process(std::uint8_t return_code) {
    ::_exit(return_code);
}

} // namespace dos
