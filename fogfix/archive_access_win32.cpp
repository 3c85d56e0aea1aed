// fogfix's system on Windows.
//
// Ctrl-C and Ctrl-Break end the run with STATUS_CONTROL_C_EXIT, the status
// Windows gives a program that its Ctrl-C ends. The program says so itself
// because wine's own handling ends it with 0, the status of success, even
// before the names are written. The handler's thread ends the process with
// TerminateProcess, which takes none of the locks the main thread may hold
// at that moment. During the rewrite step a Ctrl-C only waits, and the end
// of the step then ends the run.
#include "archive_access.hpp"

#include <io.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace fogfix {

namespace {

enum : LONG { outside_step, in_step, ending };

volatile LONG run_state;
volatile LONG ctrl_c_waiting;

// Until the handler's TerminateProcess has ended the whole process.
[[noreturn]] void wait_for_the_end() {
    for (;;) {
        Sleep(INFINITE);
    }
}

[[noreturn]] void end_on_ctrl_c() {
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    wait_for_the_end();
}

// The console's other events (closing the window, logging off) are left to
// the system.
BOOL WINAPI on_ctrl_c(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    InterlockedExchange(&ctrl_c_waiting, 1);
    if (InterlockedCompareExchange(&run_state, ending, outside_step) == outside_step) {
        end_on_ctrl_c();
    }
    return TRUE;
}

} // namespace

void start_run() {
    SetConsoleCtrlHandler(on_ctrl_c, TRUE);
}

FILE* open_archive(const char* name, const char* mode) {
    return std::fopen(name, mode);
}

bool commit_archive(FILE* archive) {
    return std::fflush(archive) == 0 && _commit(_fileno(archive)) == 0;
}

// A standard input there never gives EOF before its end.
bool wait_for_more_input() {
    return false;
}

// A Ctrl-C that is already ending the run lets no step begin.
void hold_interruptions() {
    if (InterlockedCompareExchange(&run_state, in_step, outside_step) != outside_step) {
        wait_for_the_end();
    }
}

// A Ctrl-C that came during the step, even one whose handler has not seen
// the step end, ends the run here or in its handler.
void release_interruptions(bool) {
    InterlockedExchange(&run_state, outside_step);
    if (ctrl_c_waiting != 0) {
        end_on_ctrl_c();
    }
}

} // namespace fogfix
