// fogfix's system on Windows.
#include "archive_access.hpp"

#include <io.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace fogfix {

namespace {

volatile LONG ctrl_c_waiting;

// During the step a Ctrl-C or Ctrl-Break only waits; the console's other
// events (closing the window, logging off) are left to the system.
BOOL WINAPI wait_for_step(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    InterlockedExchange(&ctrl_c_waiting, 1);
    return TRUE;
}

} // namespace

void start_run() {}

FILE* open_archive(const char* name, const char* mode) {
    return std::fopen(name, mode);
}

bool commit_archive(FILE* archive) {
    return std::fflush(archive) == 0 && _commit(_fileno(archive)) == 0;
}

void hold_interruptions() {
    SetConsoleCtrlHandler(wait_for_step, TRUE);
}

// A Ctrl-C that waited ends the program now, as the system's own handling
// would have ended it.
void release_interruptions(bool) {
    SetConsoleCtrlHandler(wait_for_step, FALSE);
    if (ctrl_c_waiting != 0) {
        ExitProcess(STATUS_CONTROL_C_EXIT);
    }
}

} // namespace fogfix
