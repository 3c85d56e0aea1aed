#include "console_win32.hpp"

namespace dos::console {

namespace {

// While the main thread has not taken a Ctrl-C, the handler wakes it again
// at this interval: a console read or write that it was just about to start
// when the event came is ended too.
constexpr DWORD wake_interval_ms = 10;

// How long an end of the input waits for the Ctrl-C event that may have
// caused it: a console read that ends with nothing is nearly always Ctrl-C,
// so it waits longest, as the event can be slow to come on a busy machine.
constexpr DWORD late_ctrl_c_wait_console_ms = 2000;
constexpr DWORD late_ctrl_c_wait_pipe_ms = 1000;

// How many UTF-16 units one read from the console takes, and the most bytes
// they make in UTF-8.
constexpr DWORD typed_units = 128;
constexpr DWORD typed_bytes = 3 * (typed_units + 1);

// The most bytes one read from a pipe, or one write that can wait, moves.
constexpr DWORD piped_bytes = 128;

// How long the Ctrl-C end waits for a write into a pipe or a device: long
// enough for output that has room, never long for a reader that does not
// read, so that the end is not held by it.
constexpr DWORD ending_write_wait_ms = 500;

// The console input modes the program reads by: the console hands over a
// whole line, after its echo and line editing, and Ctrl-C is the console's
// event rather than a character, as MS-DOS reads from the console.
constexpr DWORD line_reading_modes = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;

// All of this starts zeroed and is never constructed at run time.
HANDLE main_thread;
// Only the main thread uses the Ctrl-C end; the handler's threads only set
// ctrl_c_seen and ctrl_c_came and read program_ending.
void (*ctrl_c_end_call)();
volatile LONG ctrl_c_seen;
volatile LONG program_ending;
// Set by the handler when a Ctrl-C comes.
HANDLE ctrl_c_came;
// Set by the main thread when it takes the Ctrl-C or the program ends: the
// handler then stops waking it.
HANDLE waking_over;
// Held shared by every handler's thread until it comes to rest, and taken
// whole by the end of the process.
SRWLOCK handlers_at_work;
// Set by a thread of the program's own once it runs.
HANDLE thread_running;
// The input mode the console had when the program started, given back at
// every end where the program changed it.
DWORD inherited_input_mode;
bool input_mode_changed;

// What the console handed over and the program has not yet taken, as UTF-8,
// and the first half of a surrogate pair whose second half is still to come.
struct {
    char bytes[typed_bytes];
    DWORD count;
    DWORD position;
    wchar_t high_surrogate;
} typed;

// A thread that makes, for the main thread, one system call at a time of
// those that wait for another program: a read of a pipe, a write into a
// pipe or a device. Wine ends neither a pipe's read nor its write that
// CancelSynchronousIo is asked to end, so a writer that held the pipe open,
// or a reader that never read, would keep a Ctrl-C waiting with it. The
// main thread waits for the call and for a Ctrl-C together; a call it
// leaves behind ends with the process.
struct worker {
    bool started;
    HANDLE wanted;
    HANDLE done;
    bool writes;
    // From the request until the main thread has seen the call made.
    bool busy;
    HANDLE on;
    char bytes[piped_bytes];
    DWORD count;
    DWORD moved;
    DWORD error;
};

worker reading;
worker writing;

bool is_console(HANDLE which) {
    DWORD mode = 0;
    return GetConsoleMode(which, &mode) != 0;
}

void give_input_mode_back() {
    if (input_mode_changed) {
        SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), inherited_input_mode);
    }
}

// A parent may leave the console without line input, echo or Ctrl-C as an
// event; the program sets what it reads by and keeps the other modes.
void set_input_mode() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (GetConsoleMode(input, &inherited_input_mode) != 0 &&
        (inherited_input_mode & line_reading_modes) != line_reading_modes) {
        input_mode_changed = SetConsoleMode(input, inherited_input_mode | line_reading_modes) != 0;
    }
}

// Ctrl-C ends a console read with nothing before its event reaches the
// handler, and it may end the program writing into a pipe to standard input
// as well, which then ends too. While a console is there to send the event,
// such an end of the input first waits a moment for the event, so that a
// Ctrl-C never passes for the end of the input. A disk file cannot end
// because of a Ctrl-C.
void wait_for_late_ctrl_c(HANDLE from) {
    if (ctrl_c_end_call == nullptr || GetConsoleWindow() == nullptr ||
        GetFileType(from) == FILE_TYPE_DISK) {
        return;
    }
    WaitForSingleObject(ctrl_c_came,
                        is_console(from) ? late_ctrl_c_wait_console_ms : late_ctrl_c_wait_pipe_ms);
    take_ctrl_c();
}

// A handler's thread never returns: it comes to rest in the handler and
// waits for the end of the process. Under wine, a thread that the end of
// the process stops while it is still busy (ending, or inside the C
// library) can leave the C library's memory lock taken, and the process then
// never ends; so the end waits until every handler's thread rests, and one
// that comes later rests at once (see wait_for_handlers).
//
// Closing the console window, logging off and shutting down give a program
// a few seconds before the system ends it; the main thread ends it first,
// as for Ctrl-C.
BOOL WINAPI note_ctrl_c(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT &&
        event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) {
        return FALSE;
    }
    AcquireSRWLockShared(&handlers_at_work);
    if (program_ending == 0) {
        InterlockedExchange(&ctrl_c_seen, 1);
        SetEvent(ctrl_c_came);
        do {
            CancelSynchronousIo(main_thread);
        } while (WaitForSingleObject(waking_over, wake_interval_ms) == WAIT_TIMEOUT);
    }
    ReleaseSRWLockShared(&handlers_at_work);
    for (;;) {
        Sleep(INFINITE);
    }
}

DWORD WINAPI end_at_once(LPVOID) {
    return 0;
}

// A thread that starts takes the system's loader lock while the libraries
// greet it, and one that the end of the process stops then leaves the lock
// taken and the end waiting for it for ever. So the main thread goes on
// only once the thread it starts runs its own code.
bool start_thread(LPTHREAD_START_ROUTINE routine, void* parameter) {
    const HANDLE thread = CreateThread(nullptr, 0, routine, parameter, 0, nullptr);
    if (thread == nullptr) {
        return false;
    }
    WaitForSingleObject(thread_running, INFINITE);
    CloseHandle(thread);
    return true;
}

// Under wine, SIGQUIT ends the thread it lands on, the main thread, and
// leaves the process to the others, which may wait for a pipe or rest in a
// handler for ever. So the process ends when the main thread does, with
// its status; at every other end the process is gone first.
DWORD WINAPI end_with_main_thread(LPVOID) {
    SetEvent(thread_running);
    WaitForSingleObject(main_thread, INFINITE);
    DWORD status = 0;
    GetExitCodeThread(main_thread, &status);
    give_input_mode_back();
    TerminateProcess(GetCurrentProcess(), status);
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

bool is_high_surrogate(wchar_t unit) {
    return unit >= 0xD800 && unit < 0xDC00;
}

bool is_low_surrogate(wchar_t unit) {
    return unit >= 0xDC00 && unit < 0xE000;
}

// UTF-8 of the units, a pair of surrogates as one character. A surrogate
// without its other half is written as if it were a character, a sequence
// that no UTF-8 reader accepts: the name that holds it names no file.
DWORD encode_utf8(const wchar_t* units, DWORD count, char* into) {
    DWORD length = 0;
    for (DWORD i = 0; i < count; ++i) {
        unsigned long point = units[i];
        if (is_high_surrogate(units[i]) && i + 1 < count && is_low_surrogate(units[i + 1])) {
            point = 0x10000 + ((point - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        if (point < 0x80) {
            into[length++] = static_cast<char>(point);
        } else if (point < 0x800) {
            into[length++] = static_cast<char>(0xC0 | point >> 6);
            into[length++] = static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            into[length++] = static_cast<char>(0xE0 | point >> 12);
            into[length++] = static_cast<char>(0x80 | (point >> 6 & 0x3F));
            into[length++] = static_cast<char>(0x80 | (point & 0x3F));
        } else {
            into[length++] = static_cast<char>(0xF0 | point >> 18);
            into[length++] = static_cast<char>(0x80 | (point >> 12 & 0x3F));
            into[length++] = static_cast<char>(0x80 | (point >> 6 & 0x3F));
            into[length++] = static_cast<char>(0x80 | (point & 0x3F));
        }
    }
    return length;
}

// The console hands over what was typed as UTF-16, every letter as it was
// meant; the bytes of its code page would hold a letter that it lacks as
// another one (a with a macron as a plain a). The program takes the text as
// UTF-8, which keeps every letter, and the names reach the file calls in it.
// Gives 0 or the error number of a failed read; ended is true when the read
// brought nothing, at a Ctrl-C or the end of the input.
DWORD read_typed(HANDLE from, bool& ended) {
    wchar_t units[typed_units + 1];
    DWORD start = 0;
    if (typed.high_surrogate != 0) {
        units[start++] = typed.high_surrogate;
        typed.high_surrogate = 0;
    }
    DWORD got = 0;
    if (ReadConsoleW(from, units + start, typed_units, &got, nullptr) == 0) {
        const DWORD number = GetLastError();
        take_ctrl_c();
        if (number != ERROR_OPERATION_ABORTED) {
            return number;
        }
        got = 0;
    }
    ended = got == 0;
    if (ended) {
        wait_for_late_ctrl_c(from);
        return 0;
    }
    got += start;
    if (is_high_surrogate(units[got - 1])) {
        typed.high_surrogate = units[--got];
    }
    typed.count = encode_utf8(units, got, typed.bytes);
    typed.position = 0;
    return 0;
}

DWORD read_console(HANDLE from, void* buffer, std::uint16_t count, std::uint16_t& done) {
    while (typed.position == typed.count) {
        bool ended = false;
        const DWORD number = read_typed(from, ended);
        if (number != 0 || ended) {
            return number;
        }
    }
    const DWORD left = typed.count - typed.position;
    done = static_cast<std::uint16_t>(left < count ? left : count);
    CopyMemory(buffer, typed.bytes + typed.position, done);
    typed.position += done;
    return 0;
}

DWORD WINAPI work_for_main_thread(LPVOID parameter) {
    worker& work = *static_cast<worker*>(parameter);
    SetEvent(thread_running);
    for (;;) {
        WaitForSingleObject(work.wanted, INFINITE);
        work.moved = 0;
        const BOOL made = work.writes
                              ? WriteFile(work.on, work.bytes, work.count, &work.moved, nullptr)
                              : ReadFile(work.on, work.bytes, work.count, &work.moved, nullptr);
        work.error = made ? 0 : GetLastError();
        SetEvent(work.done);
    }
}

bool start(worker& work, bool writes) {
    if (work.started) {
        return true;
    }
    work.writes = writes;
    work.wanted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    work.done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    work.started =
        work.wanted != nullptr && work.done != nullptr && start_thread(work_for_main_thread, &work);
    return work.started;
}

// True while the Ctrl-C end hands the rest of the output over.
bool ctrl_c_end_under_way() {
    return ctrl_c_seen != 0 && ctrl_c_end_call == nullptr;
}

// Has the worker make its call on the handle, with count bytes (from the
// source, for a write), and waits for it. False when a Ctrl-C comes first,
// when the call cannot be made at once in the Ctrl-C end, or when a call
// left behind before still waits: the call then goes on without the main
// thread.
bool make(worker& work, HANDLE on, const void* source, DWORD count) {
    if (work.busy) {
        if (WaitForSingleObject(work.done, 0) != WAIT_OBJECT_0) {
            return false;
        }
        work.busy = false;
    }
    work.on = on;
    work.count = count < piped_bytes ? count : piped_bytes;
    if (source != nullptr) {
        CopyMemory(work.bytes, source, work.count);
    }
    work.busy = true;
    SetEvent(work.wanted);
    const HANDLE events[] = {work.done, ctrl_c_came};
    const DWORD woken = ctrl_c_end_under_way()
                            ? WaitForSingleObject(work.done, ending_write_wait_ms)
                            : WaitForMultipleObjects(2, events, FALSE, INFINITE);
    if (woken != WAIT_OBJECT_0) {
        return false;
    }
    work.busy = false;
    return true;
}

BOOL read_pipe(HANDLE from, void* buffer, std::uint16_t count, DWORD& got) {
    if (!start(reading, false)) {
        return ReadFile(from, buffer, count, &got, nullptr);
    }
    if (!make(reading, from, nullptr, count)) {
        take_ctrl_c();
        WaitForSingleObject(reading.done, INFINITE);
        reading.busy = false;
    }
    got = reading.moved;
    CopyMemory(buffer, reading.bytes, got);
    SetLastError(reading.error);
    return reading.error == 0;
}

} // namespace

// Runs the Ctrl-C end once, on the main thread; a second Ctrl-C while it
// flushes the console does not start it again.
void take_ctrl_c() {
    if (ctrl_c_seen != 0 && ctrl_c_end_call != nullptr) {
        void (*const end)() = ctrl_c_end_call;
        ctrl_c_end_call = nullptr;
        SetEvent(waking_over);
        end();
    }
}

namespace {

// True once a Ctrl-C has been noted: a console write that it woke fails
// with nothing to report, and the Ctrl-C end follows.
bool ctrl_c_noted() {
    return ctrl_c_seen != 0;
}

} // namespace

DWORD read_input(HANDLE from, void* buffer, std::uint16_t count, std::uint16_t& done) {
    take_ctrl_c();
    if (is_console(from)) {
        return read_console(from, buffer, count, done);
    }
    DWORD got = 0;
    const BOOL read = GetFileType(from) == FILE_TYPE_PIPE
                          ? read_pipe(from, buffer, count, got)
                          : ReadFile(from, buffer, count, &got, nullptr);
    if (read == 0) {
        const DWORD number = GetLastError();
        if (number != ERROR_BROKEN_PIPE && number != ERROR_HANDLE_EOF &&
            number != ERROR_OPERATION_ABORTED) {
            return number;
        }
        got = 0;
    }
    if (got == 0) {
        wait_for_late_ctrl_c(from);
    }
    done = static_cast<std::uint16_t>(got);
    return 0;
}

DWORD write_output(HANDLE to, const void* buffer, std::uint16_t count, std::uint16_t& done) {
    done = 0;
    const char* const bytes = static_cast<const char*>(buffer);
    const bool can_wait =
        !is_console(to) && GetFileType(to) != FILE_TYPE_DISK && start(writing, true);
    while (done < count) {
        DWORD put = 0;
        DWORD error = 0;
        if (can_wait) {
            if (!make(writing, to, bytes + done, count - done)) {
                done = count;
                return 0;
            }
            put = writing.moved;
            error = writing.error;
        } else if (WriteFile(to, bytes + done, count - done, &put, nullptr) == 0) {
            error = GetLastError();
        }
        // The Ctrl-C handler waking a console write ends it early too.
        if (error != 0) {
            return error == ERROR_OPERATION_ABORTED && ctrl_c_noted() ? 0 : error;
        }
        if (put == 0) {
            break;
        }
        done = static_cast<std::uint16_t>(done + put);
    }
    return 0;
}

// Names from a file or a pipe come as the system's other programs write
// text, in the ANSI code page.
UINT input_code_page() {
    return is_console(GetStdHandle(STD_INPUT_HANDLE)) ? CP_UTF8 : CP_ACP;
}

// The main thread's handle, with the access CancelSynchronousIo and the
// wait for its end need, and the handler's events are there before the
// Ctrl-C handler can come; the console's input mode is set once the
// handler is there to take the Ctrl-C it lets through.
void take_over(void (*ctrl_c_end)()) {
    load_what_thread_ends_need();
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread,
                    THREAD_TERMINATE | THREAD_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, 0);
    thread_running = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    start_thread(end_with_main_thread, nullptr);
    ctrl_c_came = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    waking_over = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ctrl_c_end_call = ctrl_c_end;
    SetConsoleCtrlHandler(note_ctrl_c, TRUE);
    set_input_mode();
}

// The handler itself stays: one that comes from now on only rests, and wine
// keeps a lock of its own around a handler that runs, which removing the
// handler would wait for.
void give_back() {
    take_ctrl_c();
    InterlockedExchange(&program_ending, 1);
    SetEvent(waking_over);
    ctrl_c_end_call = nullptr;
    give_input_mode_back();
}

// Every handler's thread that saw the program before its end has stopped
// waking the main thread, as give_back told it to, and rests.
void wait_for_handlers() {
    AcquireSRWLockExclusive(&handlers_at_work);
}

} // namespace dos::console
