// The world lmpview's services meet under the dialogue fuzzer: one demo file
// in memory, standard input from the fuzzer's bytes, standard output into a
// string, and at most one service call that fails or brings Ctrl-C.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz_world {

// Names the dialogue can type. "D" is the demo; "R" exists but is read-only.
inline constexpr char demo_name[] = "D";
inline constexpr char read_only_name[] = "R";

// One byte written to the demo, where and what.
struct demo_write {
    std::size_t offset;
    std::uint8_t value;
};

enum class fault_kind { none, error, short_transfer, ctrl_c };

struct open_file {
    std::uint16_t handle;
    std::size_t position;
};

struct world {
    std::vector<std::uint8_t> demo;
    std::vector<open_file> open_files;
    std::uint16_t next_handle = 5;
    std::vector<demo_write> writes;
    // How many of the writes a successful commit had put on the disk.
    std::size_t committed_writes = 0;
    std::string input;
    std::size_t input_position = 0;
    std::string output;
    bool output_is_device = false;
    // How much of the output a successful commit of it had put on the disk.
    std::size_t committed_output = 0;

    // The service call, counted from 1, that fails, and how.
    unsigned fault_at = 0;
    fault_kind fault = fault_kind::none;
    std::uint16_t fault_code = 0;
    unsigned calls = 0;
    bool fault_happened = false;

    bool handlers_taken = false;
    bool handlers_given_back = false;
    std::size_t most_open_files = 0;
    bool closed_unknown_handle = false;
    int exit_status = -1;
    std::jmp_buf at_exit;
};

// The one world of the current run; the services reach it here.
world& current();

} // namespace fuzz_world
