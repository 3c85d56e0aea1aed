// The one way this runtime calls MS-DOS: int 21h with the four general
// registers in and out, and the carry flag turned into an MS-DOS error code.
#pragma once

#include <cstdint>

namespace dos {

struct registers {
    std::uint16_t ax;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
};

// 0 on success; otherwise the error code MS-DOS left in AX with carry set.
// The registers hold what MS-DOS returned either way.
//
// MS-DOS, the BIOS and drivers below it keep only the 16-bit halves of the
// registers, while the compiled code keeps 32-bit values in ESI, EDI and EBP
// across calls: a pointer there with a stray upper half would address beyond
// the segment, which a 386 refuses with a fault. So those three are saved
// whole around the interrupt.
inline std::uint16_t int21(registers& r) {
    bool failed;
    asm volatile("pushl %%esi\n\t"
                 "pushl %%edi\n\t"
                 "pushl %%ebp\n\t"
                 "int $0x21\n\t"
                 "popl %%ebp\n\t"
                 "popl %%edi\n\t"
                 "popl %%esi"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(failed)
                 :
                 : "memory");
    return failed ? r.ax : 0;
}

// Pointers are offsets in the one segment a .COM program has, so they fit
// DX (tiny model: CS = DS = ES = SS).
inline std::uint16_t offset_of(const void* p) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

} // namespace dos
