// fogfix's system on Windows.
//
// Ctrl-C and Ctrl-Break end the run with STATUS_CONTROL_C_EXIT, the status
// Windows gives a program that its Ctrl-C ends, until the five names are on
// the disk. The program says so itself because wine's own handling ends it
// with 0, the status of success, even before the names are written. The
// handler's thread ends the process with TerminateProcess, which takes none
// of the locks the main thread may hold at that moment. During the rewrite
// step a Ctrl-C only waits, and the end of the step then ends the run.
//
// Closing the console window, logging off and shutting down end the process
// as soon as the handler returns, or a few seconds after the event if it
// does not (wine's own handling would end it at once, with 0). So during the
// step the handler never returns: it waits, and the end of the step ends
// the run.
//
// Any of these events ends the run with 0 once the five names are on the
// disk, since the run's work is done and only the confirmation is left; an
// event that waited for the step included.
#include "archive_access.hpp"

#include <io.h>
#include <share.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace fogfix {

namespace {

enum : LONG { outside_step, in_step, ending };

volatile LONG run_state;
volatile LONG event_waiting;
volatile LONG names_on_disk;

// Until the handler's TerminateProcess has ended the whole process.
[[noreturn]] void wait_for_the_end() {
    for (;;) {
        Sleep(INFINITE);
    }
}

UINT ending_status() {
    return names_on_disk != 0 ? 0 : STATUS_CONTROL_C_EXIT;
}

[[noreturn]] void end_run() {
    TerminateProcess(GetCurrentProcess(), ending_status());
    wait_for_the_end();
}

bool ends_the_session(DWORD event) {
    return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

BOOL WINAPI on_console_event(DWORD event) {
    const bool ctrl_c = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    if (!ctrl_c && !ends_the_session(event)) {
        return FALSE;
    }
    InterlockedExchange(&event_waiting, 1);
    if (InterlockedCompareExchange(&run_state, ending, outside_step) == outside_step) {
        end_run();
    }
    if (ctrl_c) {
        return TRUE;
    }
    wait_for_the_end();
}

// Before main runs, so that an event that comes while the answer to the
// command line waits for its output, or before the run starts, ends the
// program as any other before the patch; wine's own handling would give 0,
// or wait for ever behind the blocked write.
[[gnu::constructor]] void take_console_events() {
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

} // namespace

// The console's events are taken before main (take_console_events).
void start_run() {}

// No other program may write to the archive while the run works on it, and
// one that already holds it open for writing makes the open fail: the
// names found would not stay where they were found.
FILE* open_archive(const char* name, const char* mode) {
    return _fsopen(name, mode, _SH_DENYWR);
}

bool commit_archive(FILE* archive) {
    return std::fflush(archive) == 0 && _commit(_fileno(archive)) == 0;
}

// A standard input there never gives EOF before its end.
bool wait_for_more_input() {
    return false;
}

// An event that is already ending the run lets no step begin.
void hold_interruptions() {
    if (InterlockedCompareExchange(&run_state, in_step, outside_step) != outside_step) {
        wait_for_the_end();
    }
}

// An event that came during the step, even one whose handler has not seen
// the step end, ends the run here or in its handler.
void release_interruptions(bool committed) {
    InterlockedExchange(&names_on_disk, committed ? 1 : 0);
    InterlockedExchange(&run_state, outside_step);
    if (event_waiting != 0) {
        end_run();
    }
}

} // namespace fogfix
