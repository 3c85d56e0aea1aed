// Interrupt vectors, for a program that takes over the Ctrl-C (23h) or
// critical-error (24h) handler, or hooks int 21h.
#pragma once

#include <cstdint>

namespace dos {

struct vector {
    std::uint16_t offset;
    std::uint16_t segment;
};

// Puts v in place and gives the vector it replaces. This is done in the
// vector table itself, with interrupts off, rather than with functions 35h
// and 25h: MS-DOS looks for Ctrl-C at the start of its calls, and one it
// noticed there before the program's handler was in place would still be
// the system's.
vector exchange_vector(std::uint8_t number, vector v);

// A routine of this program as a vector: its offset in the one segment of a
// .COM program.
vector vector_to(void (*routine)());

} // namespace dos
