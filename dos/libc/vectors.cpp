#include <dos_int21.hpp>
#include <dos_vectors.hpp>

namespace dos {

// Function 35h answers in ES:BX, and ES must stay the program's segment.
vector get_vector(std::uint8_t number) {
    vector v;
    asm volatile("pushw %%es\n\t" DOS_INT21 "mov %%es, %%dx\n\t"
                 "popw %%es"
                 : "=b"(v.offset), "=d"(v.segment)
                 : "a"(static_cast<std::uint16_t>(0x3500 | number))
                 : "memory", "cc");
    return v;
}

// Function 25h takes the new vector in DS:DX.
void set_vector(std::uint8_t number, vector v) {
    asm volatile("pushw %%ds\n\t"
                 "mov %%bx, %%ds\n\t" DOS_INT21 "popw %%ds"
                 :
                 : "a"(static_cast<std::uint16_t>(0x2500 | number)), "b"(v.segment), "d"(v.offset)
                 : "memory", "cc");
}

vector vector_to(void (*routine)()) {
    std::uint16_t segment;
    asm("mov %%cs, %0" : "=r"(segment));
    return {static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(routine)), segment};
}

} // namespace dos
