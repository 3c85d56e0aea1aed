// Sends a console control event to every running program of a name, the
// way Windows itself sends one: a thread of the system's starts in the
// program at kernelbase's CtrlRoutine, with the event as its argument. This
// is how a test brings the events a console sends when its window is closed
// (2), the user logs off (5) or the system shuts down (6), which neither a
// signal nor GenerateConsoleCtrlEvent can bring under wine.
//
//   console_event.exe PROGRAM.EXE EVENT
//
// Exit status 0 when the event went to at least one program, 1 otherwise.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <tlhelp32.h>

#include <cwchar>
#include <cwctype>

namespace {

bool same_name(const wchar_t* one, const wchar_t* other) {
    for (; *one != L'\0' && std::towlower(*one) == std::towlower(*other); ++one, ++other) {
    }
    return *one == *other;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        return 2;
    }
    const auto ctrl_routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
    const HANDLE processes = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (ctrl_routine == nullptr || processes == INVALID_HANDLE_VALUE) {
        return 1;
    }
    const auto event = static_cast<ULONG_PTR>(std::wcstoul(argv[2], nullptr, 10));
    int sent = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(processes, &entry); more != 0;
         more = Process32NextW(processes, &entry)) {
        if (!same_name(entry.szExeFile, argv[1])) {
            continue;
        }
        const HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, entry.th32ProcessID);
        if (process == nullptr) {
            continue;
        }
        const HANDLE thread = CreateRemoteThread(process, nullptr, 0, ctrl_routine,
                                                 reinterpret_cast<LPVOID>(event), 0, nullptr);
        if (thread != nullptr) {
            ++sent;
            CloseHandle(thread);
        }
        CloseHandle(process);
    }
    CloseHandle(processes);
    return sent != 0 ? 0 : 1;
}
