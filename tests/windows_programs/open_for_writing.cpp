// Opens a file for writing, sharing it with every other reader and writer,
// as another program on the machine would: "held" on standard output once it
// is open, and the file stays open until standard input ends. Exit status 0
// when the file could be opened, 1 when the system refused it.
//
//   open_for_writing.exe NAME
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        return 2;
    }
    const HANDLE file = CreateFileW(argv[1], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    DWORD moved = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "held\n", 5, &moved, nullptr);
    char rest[64];
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), rest, sizeof rest, &moved, nullptr) != 0 &&
           moved != 0) {
    }
    CloseHandle(file);
    return 0;
}
