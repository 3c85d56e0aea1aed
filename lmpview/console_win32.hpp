// Standard input and output and Ctrl-C on Win32, below the file services of
// dos_services_win32.cpp.
//
// Ctrl-C and Ctrl-Break reach the program on a thread of their own, which
// may come while the main thread holds a lock of the system's (FindFirstFile
// and CreateFile take the process's own lock and the heap's): whatever that
// thread then called that needs the lock would wait for ever. So it only
// notes the event and wakes the main thread from a console read or write it
// waits in, and the main thread runs the Ctrl-C end itself, at its next
// console read or write or when it gives the handlers back. Closing the
// console window, logging off and shutting down end the program the same
// way: it has no other end that leaves the demo as it was.
#pragma once

#include <cstdint>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace dos::console {

void take_over(void (*ctrl_c_end)());

// A Ctrl-C noted while the handlers were the program's own still ends it,
// whichever end is under way.
void give_back();

// Runs the Ctrl-C end if a Ctrl-C has been noted; it then never returns.
void take_ctrl_c();

// Reads standard input, taking Ctrl-C while it waits. Gives 0 or the Win32
// error number of a failed read; done is 0 at the end of the input.
DWORD read_input(HANDLE from, void* buffer, std::uint16_t count, std::uint16_t& done);

// Writes to standard output as much as it takes, waiting for it together
// with Ctrl-C. Gives 0 or the Win32 error number of a failed write. Text
// that a Ctrl-C finds waiting counts as written, so that it is never handed
// over twice; the Ctrl-C end follows at the next console read or write.
DWORD write_output(HANDLE to, const void* buffer, std::uint16_t count, std::uint16_t& done);

// The code page of the names the program reads from standard input.
UINT input_code_page();

// Waits until the handler's threads are at rest, so that the end of the
// process stops none of them while it is busy.
void wait_for_handlers();

} // namespace dos::console
