// Where crt0 goes when main returns: MS-DOS ends the process with main's
// value as the return code (function 4Ch) and closes the files it left
// open. No stream holds anything back to be written first.
#include <dos_int21.hpp>
#include <dos_process.hpp>

extern "C" {

[[noreturn]] void dos_end_process(int status) {
    dos::registers r{.ax = static_cast<std::uint16_t>(0x4C00 | (status & 0xFF))};
    dos::int21(r);
    __builtin_unreachable();
}
}
