// lmpview's console and file layer over the Win32 services, going round
// the file services and the calls that hold the process's own locks, with
// one console write a round, until a Ctrl-C ends it.
//
// FindFirstFile and CreateFile take the lock of the process environment
// block for a moment to find the current folder; SetCurrentDirectory holds
// it while it opens the folder, so that a Ctrl-C lands inside it most of
// the time. A Ctrl-C handler that stopped the main thread there and ended
// the process on its own thread would wait for the lock for ever: every
// Ctrl-C must end this program with 255, wherever it lands. "ready" on
// standard error says that the handlers are in place.
#include "console_file.hpp"
#include "dos_services.hpp"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

constexpr int folder_changes = 10;

} // namespace

int main() {
    lmpview::start_up();
    DWORD put = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), "ready\n", 6, &put, nullptr);
    for (;;) {
        dos::find_first_file("*.LMP");
        dos::handle opened = 0;
        if (dos::open_existing_rw("NOSUCH.LMP", dos::open_kind::first, opened) == 0) {
            dos::close(opened, dos::close_kind::for_good);
        }
        for (int i = 0; i < folder_changes; ++i) {
            SetCurrentDirectoryW(L".");
        }
        lmpview::show_line("round");
        lmpview::io_check(lmpview::at(9, 1));
    }
}
