// Where crt0 goes when main returns: the streams are flushed, then MS-DOS
// ends the process with main's value as the return code (function 4Ch).
#include <dos_int21.hpp>

extern "C" {

// Defined by the stdio part of this runtime; a program that uses no
// stream does not link it, and the weak reference is then null.
[[gnu::weak]] void dos_close_streams();

[[noreturn]] void dos_end_process(int status) {
    if (dos_close_streams) {
        dos_close_streams();
    }
    dos::registers r{.ax = static_cast<std::uint16_t>(0x4C00 | (status & 0xFF))};
    dos::int21(r);
    __builtin_unreachable();
}
}
