// The MS-DOS services on Win32, whose files keep the MS-DOS attributes and
// whose error codes 2 to 5 and 19 to 31 are the MS-DOS ones.
//
// Find first counts an entry unless it is hidden, system, a directory or a
// device; read-only files count. Names match by the Windows rules of
// FindFirstFile, and are taken in the code page they were typed in.
//
// Ctrl-C and Ctrl-Break reach the program on a thread of their own, which
// may come while the main thread holds a lock of the system's (FindFirstFile
// and CreateFile take the process's own lock and the heap's): whatever that
// thread then called that needs the lock would wait for ever. So it only
// notes the event and wakes the main thread from a console read or write it
// waits in, and the main thread runs the Ctrl-C end itself, at its next
// console read or write or when it gives the handlers back.
#include "dos_services.hpp"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace dos {

namespace {

// MS-DOS's default of 20 handles less the five standard ones.
constexpr handle first_file_handle = 5;
constexpr int file_slots = 15;

// The Ctrl-C handler goes on waking the main thread until the main thread
// takes the event: a console read or write that it was just about to start
// when the event came is ended too.
constexpr DWORD wake_interval_ms = 10;

// How long the end of the process waits for the handler's threads to come
// to rest.
constexpr int rest_tries = 2000;
constexpr DWORD rest_interval_ms = 1;

// How long an end of the input waits for the Ctrl-C event that may have
// caused it: a console read that ends with nothing is nearly always Ctrl-C,
// so it waits longest, as the event can be slow to come on a busy machine.
constexpr int late_ctrl_c_tries_console = 200;
constexpr int late_ctrl_c_tries_pipe = 100;
constexpr DWORD late_ctrl_c_interval_ms = 10;

// All of this starts zeroed and is never constructed at run time.
HANDLE files[file_slots];
UINT saved_error_mode;
HANDLE main_thread;
// Only the main thread uses the Ctrl-C end; the handler's threads only set
// ctrl_c_seen and read ctrl_c_taken and program_ending.
void (*ctrl_c_end_call)();
volatile LONG ctrl_c_seen;
volatile LONG ctrl_c_taken;
volatile LONG program_ending;
// The handler's threads that have not yet come to rest.
volatile LONG handlers_busy;

error_code from_win32(DWORD number) {
    switch (number) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_ACCESS_DENIED:
        return static_cast<error_code>(number);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return access_denied;
    // A name with wildcards cannot be opened: MS-DOS finds no such file.
    case ERROR_INVALID_NAME:
        return file_not_found;
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return path_not_found;
    case ERROR_INVALID_HANDLE:
        return invalid_handle;
    default:
        if (number >= ERROR_WRITE_PROTECT && number <= ERROR_GEN_FAILURE) {
            return static_cast<error_code>(critical_error_base + (number - ERROR_WRITE_PROTECT));
        }
        return general_failure;
    }
}

bool is_disk_full(DWORD number) {
    return number == ERROR_DISK_FULL || number == ERROR_HANDLE_DISK_FULL;
}

HANDLE system_handle(handle which) {
    switch (which) {
    case standard_input:
        return GetStdHandle(STD_INPUT_HANDLE);
    case standard_output:
        return GetStdHandle(STD_OUTPUT_HANDLE);
    case 2:
        return GetStdHandle(STD_ERROR_HANDLE);
    default:
        if (which >= first_file_handle && which < first_file_handle + file_slots &&
            files[which - first_file_handle] != nullptr) {
            return files[which - first_file_handle];
        }
        return INVALID_HANDLE_VALUE;
    }
}

bool is_console(HANDLE which) {
    DWORD mode = 0;
    return GetConsoleMode(which, &mode) != 0;
}

// Under wine, a program started with standard input closed gets a handle
// whose reads fail as an invalid function; like a missing or closed handle,
// that is MS-DOS's invalid handle, as on every other target.
error_code from_standard_handle_error(DWORD number) {
    return number == ERROR_INVALID_FUNCTION ? invalid_handle : from_win32(number);
}

// Runs the Ctrl-C end once, on the main thread; a second Ctrl-C while it
// flushes the console does not start it again.
void end_on_ctrl_c() {
    if (ctrl_c_seen != 0 && ctrl_c_end_call != nullptr) {
        void (*const end)() = ctrl_c_end_call;
        ctrl_c_end_call = nullptr;
        InterlockedExchange(&ctrl_c_taken, 1);
        end();
    }
}

// Ctrl-C ends a console read with nothing before its event reaches the
// handler, and it may end the program writing into a pipe to standard input
// as well, which then ends too. While a console is there to send the event,
// such an end of the input first gives the event a moment to arrive, so that
// a Ctrl-C never passes for the end of the input. A disk file cannot end
// because of a Ctrl-C.
void wait_for_late_ctrl_c(HANDLE from) {
    if (ctrl_c_end_call == nullptr || GetConsoleWindow() == nullptr ||
        GetFileType(from) == FILE_TYPE_DISK) {
        return;
    }
    const int most_tries = is_console(from) ? late_ctrl_c_tries_console : late_ctrl_c_tries_pipe;
    for (int tries = 0; tries < most_tries && ctrl_c_seen == 0; ++tries) {
        Sleep(late_ctrl_c_interval_ms);
    }
    end_on_ctrl_c();
}

error_code read_standard_input(HANDLE from, void* buffer, std::uint16_t count,
                               std::uint16_t& done) {
    end_on_ctrl_c();
    DWORD got = 0;
    if (ReadFile(from, buffer, count, &got, nullptr) == 0) {
        const DWORD number = GetLastError();
        if (number != ERROR_BROKEN_PIPE && number != ERROR_HANDLE_EOF &&
            number != ERROR_OPERATION_ABORTED) {
            return from_standard_handle_error(number);
        }
        got = 0;
    }
    if (got == 0) {
        wait_for_late_ctrl_c(from);
    }
    done = static_cast<std::uint16_t>(got);
    return 0;
}

// A handler's thread never returns: it comes to rest here and waits for the
// end of the process. Under wine, a thread that the end of the process
// stops while it is still busy (ending, or inside the C library) can leave
// the C library's memory lock taken, and the process then never ends; so
// the end waits until every handler's thread rests (see exit_process).
BOOL WINAPI note_ctrl_c(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    InterlockedIncrement(&handlers_busy);
    if (program_ending == 0) {
        InterlockedExchange(&ctrl_c_seen, 1);
        while (ctrl_c_taken == 0 && program_ending == 0) {
            CancelSynchronousIo(main_thread);
            Sleep(wake_interval_ms);
        }
    }
    InterlockedDecrement(&handlers_busy);
    for (;;) {
        Sleep(INFINITE);
    }
}

// Names are typed at the console in its input code page, and come from a
// file or a pipe as the system's other programs write text, in the ANSI code
// page. The wide-character calls then take them as they were meant, where
// the ANSI calls would read typed letters beyond ASCII as other letters.
bool widen(const char* name, wchar_t (&wide)[MAX_PATH]) {
    const UINT code_page = is_console(GetStdHandle(STD_INPUT_HANDLE)) ? GetConsoleCP() : CP_ACP;
    return MultiByteToWideChar(code_page, 0, name, -1, wide, MAX_PATH) != 0;
}

} // namespace

error_code open_existing_rw(const char* path, open_kind, handle& opened) {
    int slot = 0;
    while (slot < file_slots && files[slot] != nullptr) {
        ++slot;
    }
    if (slot == file_slots) {
        return too_many_open_files;
    }
    wchar_t wide_path[MAX_PATH];
    if (!widen(path, wide_path)) {
        return file_not_found;
    }
    const HANDLE file =
        CreateFileW(wide_path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return from_win32(GetLastError());
    }
    files[slot] = file;
    opened = static_cast<handle>(first_file_handle + slot);
    return 0;
}

error_code read(handle from, void* buffer, std::uint16_t count, std::uint16_t& done) {
    done = 0;
    const HANDLE source = system_handle(from);
    if (source == INVALID_HANDLE_VALUE) {
        return invalid_handle;
    }
    if (from == standard_input) {
        return read_standard_input(source, buffer, count, done);
    }
    DWORD got = 0;
    if (ReadFile(source, buffer, count, &got, nullptr) == 0) {
        const DWORD number = GetLastError();
        return number == ERROR_HANDLE_EOF || number == ERROR_BROKEN_PIPE ? 0 : from_win32(number);
    }
    done = static_cast<std::uint16_t>(got);
    return 0;
}

// Like function 40h, one call writes as much as it can: a full disk ends it
// early without an error.
error_code write(handle to, const void* buffer, std::uint16_t count, std::uint16_t& done) {
    done = 0;
    const HANDLE target = system_handle(to);
    if (target == INVALID_HANDLE_VALUE) {
        return invalid_handle;
    }
    const bool console_output = to == standard_output;
    if (console_output) {
        end_on_ctrl_c();
    }
    error_code code = 0;
    const char* bytes = static_cast<const char*>(buffer);
    while (done < count) {
        DWORD put = 0;
        if (WriteFile(target, bytes + done, count - done, &put, nullptr) == 0) {
            const DWORD number = GetLastError();
            // The Ctrl-C handler waking the write ends it early too, and
            // the Ctrl-C end follows at the next console call.
            const bool ends_early =
                is_disk_full(number) || (number == ERROR_OPERATION_ABORTED && ctrl_c_seen != 0);
            if (!ends_early) {
                code = console_output ? from_standard_handle_error(number) : from_win32(number);
            }
            break;
        }
        if (put == 0) {
            break;
        }
        done = static_cast<std::uint16_t>(done + put);
    }
    return code;
}

error_code commit(handle which) {
    const HANDLE file = system_handle(which);
    if (file == INVALID_HANDLE_VALUE) {
        return invalid_handle;
    }
    if (FlushFileBuffers(file) != 0) {
        return 0;
    }
    const DWORD number = GetLastError();
    return is_disk_full(number) ? short_write : from_win32(number);
}

error_code close(handle which) {
    if (which < first_file_handle) {
        return 0;
    }
    const HANDLE file = system_handle(which);
    if (file == INVALID_HANDLE_VALUE) {
        return invalid_handle;
    }
    files[which - first_file_handle] = nullptr;
    return CloseHandle(file) != 0 ? 0 : from_win32(GetLastError());
}

bool find_first_file(const char* pattern) {
    constexpr DWORD never_counts = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                   FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
    wchar_t wide_pattern[MAX_PATH];
    if (!widen(pattern, wide_pattern)) {
        return false;
    }
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW(wide_pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool found = (entry.dwFileAttributes & never_counts) == 0;
    while (!found && FindNextFileW(search, &entry) != 0) {
        found = (entry.dwFileAttributes & never_counts) == 0;
    }
    FindClose(search);
    return found;
}

bool is_character_device(handle which) {
    return GetFileType(system_handle(which)) == FILE_TYPE_CHAR;
}

void direct_console_output(char character) {
    DWORD put = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), &character, 1, &put, nullptr);
}

// The critical-error side: Windows would ask about a drive without a disk
// in a message box; failing the call at once is what the program's own
// handler does on MS-DOS.
//
// The main thread's handle, with the access CancelSynchronousIo needs, is
// there before the Ctrl-C handler can come.
namespace {

DWORD WINAPI end_at_once(LPVOID) {
    return 0;
}

// Under wine the end of a thread makes the C library load its unwinder the
// first time any thread ends. When that is the end of the process, with a
// handler's thread stopped by it at the same moment, the C library's memory
// lock can stay taken and the process never ends. A thread that ends here,
// while nothing else runs, has it loaded once and for all.
void load_what_thread_ends_need() {
    const HANDLE thread = CreateThread(nullptr, 0, end_at_once, nullptr, 0, nullptr);
    if (thread != nullptr) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

} // namespace

void take_over_handlers(void (*ctrl_c_end)()) {
    load_what_thread_ends_need();
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread,
                    THREAD_TERMINATE, FALSE, 0);
    ctrl_c_end_call = ctrl_c_end;
    saved_error_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    SetConsoleCtrlHandler(note_ctrl_c, TRUE);
}

// A Ctrl-C noted while the handlers were the program's own still ends it,
// whichever end is under way. The handler itself stays: one that comes from
// now on only rests, and wine keeps a lock of its own around a handler that
// runs, which removing the handler would wait for.
void give_back_handlers() {
    end_on_ctrl_c();
    InterlockedExchange(&program_ending, 1);
    ctrl_c_end_call = nullptr;
    SetErrorMode(saved_error_mode);
}

void exit_process(std::uint8_t return_code) {
    for (int tries = 0; tries < rest_tries && handlers_busy != 0; ++tries) {
        Sleep(rest_interval_ms);
    }
    ExitProcess(return_code);
}

} // namespace dos
