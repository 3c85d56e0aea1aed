// Starts a program with exactly the command line given, in this console, as
// a parent such as cmd starts one (cmd hands over "fogfix/?" whole), and
// exits with the program's status. With --input-mode, the console's input
// mode is first set to MODE, as a parent may leave it, and the mode the
// program left behind is written to standard error once it has ended, as
// "input mode MODE" (both in hexadecimal).
//
//   run_command_line.exe [--input-mode MODE] PROGRAM.EXE "COMMAND LINE"
//
// Exit status 255 when the program cannot be started.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

// Ctrl-C goes to the program in this console; this helper outlives it to
// tell the program's status. A handler, unlike an ignored Ctrl-C, is not
// handed down to the program.
BOOL WINAPI outlive_console_events(DWORD) {
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const bool sets_mode = argc == 5 && std::wcscmp(argv[1], L"--input-mode") == 0;
    if (argc != (sets_mode ? 5 : 3)) {
        return 255;
    }
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (sets_mode && SetConsoleMode(input, std::wcstoul(argv[2], nullptr, 16)) == 0) {
        return 255;
    }
    SetConsoleCtrlHandler(outlive_console_events, TRUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (CreateProcessW(argv[argc - 2], argv[argc - 1], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &started) == 0) {
        return 255;
    }
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD status = 255;
    GetExitCodeProcess(started.hProcess, &status);
    DWORD mode = 0;
    if (sets_mode && GetConsoleMode(input, &mode) != 0) {
        std::fprintf(stderr, "input mode %lx\n", mode);
    }
    return static_cast<int>(status);
}
