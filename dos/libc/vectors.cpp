/*
 * Swaps far pointers in the interrupt table at segment 0 and builds them for this program's
 * routines.
 */
#include <dos_vectors.hpp>

namespace dos {

vector exchange_vector(std::uint8_t number, vector v) {
    // Entry 23h lies at 23h * 4 = 8Ch, offset word first. The exchanges leave the old vector in v,
    // and popfw restores the caller's interrupt flag.
    asm volatile("pushfw\n\t"
                 "cli\n\t"
                 "pushw %%es\n\t"
                 "xor %%ax, %%ax\n\t"
                 "mov %%ax, %%es\n\t"
                 "xchg %%cx, %%es:(%%bx)\n\t"
                 "xchg %%dx, %%es:2(%%bx)\n\t"
                 "popw %%es\n\t"
                 "popfw"
                 : "+c"(v.offset), "+d"(v.segment)
                 : "b"(static_cast<std::uint16_t>(number * 4))
                 : "ax", "memory");
    return v;
}

vector vector_to(void (*routine)()) {
    std::uint16_t segment;
    asm("mov %%cs, %0" : "=r"(segment));
    return {static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(routine)), segment};
}

} // namespace dos
