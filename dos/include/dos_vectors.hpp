// Interrupt vectors, for a program that takes over the Ctrl-C (23h) or
// critical-error (24h) handler: functions 35h and 25h.
#pragma once

#include <cstdint>

namespace dos {

struct vector {
    std::uint16_t offset;
    std::uint16_t segment;
};

vector get_vector(std::uint8_t number);
void set_vector(std::uint8_t number, vector v);

// A routine of this program as a vector: its offset in the one segment of a
// .COM program.
vector vector_to(void (*routine)());

} // namespace dos
