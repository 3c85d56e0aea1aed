// An in-memory demo file below the seam, which records every call on it,
// so that a test sees exactly which bytes the header access reads and
// writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace fake_dos {

struct demo_file {
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    int opens = 0;
    int closes = 0;
    std::vector<std::size_t> read_offsets;
    std::vector<std::pair<std::size_t, std::uint8_t>> writes;
    // For each commit, how many writes had been made before it.
    std::vector<std::size_t> commits;
    // For each close for good, how many commits had been made before it.
    std::vector<std::size_t> closes_for_good;
};

extern demo_file demo;

} // namespace fake_dos
