// The whole lmpview dialogue over random standard input and a random demo,
// on services that can fail any one call or bring Ctrl-C.
//
// Input: a flags byte (bit 0: standard output is a character device; bits
// 1 and 2: no fault, a failure code, a short transfer, Ctrl-C), the number
// of the service call that fails, the failure code's index, the demo's
// length, the demo's bytes, then standard input. The demo is named "D";
// "R" exists but is read-only.
#include "dos_services.hpp"
#include "fuzz_world.hpp"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sanitizer/asan_interface.h>
#include <string_view>
#include <vector>

int lmpview_main(int argc, char** argv);

namespace fuzz_world {

namespace {
world* the_world;
}

world& current() {
    return *the_world;
}

} // namespace fuzz_world

extern "C" {
extern char __start_lmpview_bss[] __attribute__((weak));
extern char __stop_lmpview_bss[] __attribute__((weak));
extern char __start_lmpview_data[] __attribute__((weak));
extern char __stop_lmpview_data[] __attribute__((weak));
}

namespace {

using fuzz_world::fault_kind;

// Codes the services give: MS-DOS errors and critical disk errors.
constexpr std::array<dos::error_code, 10> failure_codes = {
    dos::file_not_found,      dos::path_not_found,
    dos::too_many_open_files, dos::access_denied,
    dos::write_protected,     dos::drive_not_ready,
    dos::write_fault,         dos::read_fault,
    dos::general_failure,     dos::critical_error_base + 31};
constexpr std::size_t perspective_offset = 8;

// Copies the bytes of the variables in [start, stop), passing over the
// sanitizer's red zones between them, which must stay as they are.
void restore(char* start, char* stop, const char* from) {
    for (char* at = start; at < stop; ++at, ++from) {
        if (__asan_address_is_poisoned(at) == 0) {
            *at = *from;
        }
    }
}

// A freshly started program: variables zeroed, initialised data as loaded.
void fresh_core_state() {
    static const std::vector<char> zeros(
        static_cast<std::size_t>(__stop_lmpview_bss - __start_lmpview_bss));
    static const std::vector<char> loaded_data = [] {
        std::vector<char> data(
            static_cast<std::size_t>(__stop_lmpview_data - __start_lmpview_data));
        restore(data.data(), data.data() + data.size(), __start_lmpview_data);
        return data;
    }();
    restore(__start_lmpview_bss, __stop_lmpview_bss, zeros.data());
    restore(__start_lmpview_data, __stop_lmpview_data, loaded_data.data());
}

[[noreturn]] void broken(const char* what, const fuzz_world::world& w) {
    std::fprintf(stderr, "invariant broken: %s\nexit status %d, output:\n%s\n", what, w.exit_status,
                 w.output.c_str());
    std::abort();
}

bool documented_status(int status) {
    return status == 0 || (status >= 2 && status <= 5) || status == 100 || status == 101 ||
           status == 106 || (status >= 150 && status <= 181) || status == 255;
}

// The code of the failure report that ends the output, or -1 when the
// output does not end in one: "Runtime error NNN at HHHH:HHHH." and a line end.
int reported_code(const std::string& output) {
    constexpr std::string_view lead = "Runtime error ";
    constexpr std::size_t length = lead.size() + 3 + 4 + 9 + 3;
    if (output.size() < length) {
        return -1;
    }
    const std::string_view report = std::string_view(output).substr(output.size() - length);
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto hex = [&](char c) { return digit(c) || (c >= 'A' && c <= 'F'); };
    const std::string_view code = report.substr(lead.size(), 3);
    const std::string_view place = report.substr(lead.size() + 7, 9);
    if (!report.starts_with(lead) || !std::all_of(code.begin(), code.end(), digit) ||
        report.substr(lead.size() + 3, 4) != " at " ||
        !std::all_of(place.begin(), place.begin() + 4, hex) || place[4] != ':' ||
        !std::all_of(place.begin() + 5, place.end(), hex) || !report.ends_with(".\r\n")) {
        return -1;
    }
    return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

std::size_t occurrences(const std::string& text, const char* part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

void check(const fuzz_world::world& w, const std::vector<std::uint8_t>& original) {
    const int status = w.exit_status;
    const bool faulted = w.fault_happened;
    if (!documented_status(status)) {
        broken("exit status outside the documented set", w);
    }
    if (!faulted && status != 0 && status != 5 && status != 100 && status != 106) {
        broken("a failure code without a failure", w);
    }
    if ((status == 255) != (faulted && w.fault == fault_kind::ctrl_c)) {
        broken("status 255 other than by Ctrl-C", w);
    }
    if (!w.handlers_taken || !w.handlers_given_back) {
        broken("the Ctrl-C and critical-error handlers were not taken over and given back", w);
    }

    const int reported = reported_code(w.output);
    const std::size_t reports = occurrences(w.output, "Runtime error");
    const bool terminated = w.output.ends_with("Program terminating.....\r\n");
    // The console may take fewer bytes than it is given without a failure,
    // so a short transfer there can lose the closing line.
    const bool console_dropped_text =
        faulted && w.fault == fault_kind::short_transfer && w.output_is_device;
    if (status == 0 && ((!terminated && !console_dropped_text) || reports != 0)) {
        broken("status 0 without the closing line, or with a report", w);
    }
    if (status == 0 && !w.output_is_device && w.committed_output != w.output.size()) {
        broken("status 0 with redirected output not all committed", w);
    }
    // Ctrl-C may come while the closing line is handed over; the output it
    // flushes then holds that line.
    if (status == 255 && reports != 0) {
        broken("Ctrl-C with a report", w);
    }
    if (status != 0 && status != 255 && (reported != status || reports != 1)) {
        broken("a failure without exactly one report of its code at the end", w);
    }

    if (w.demo.size() != original.size()) {
        broken("the demo's length changed", w);
    }
    for (std::size_t i = 0; i < original.size(); ++i) {
        if (i != perspective_offset && w.demo[i] != original[i]) {
            broken("a byte other than offset 8 changed", w);
        }
    }
    for (const fuzz_world::demo_write& write : w.writes) {
        if (write.offset != perspective_offset || write.value > 3) {
            broken("a write other than a perspective 0 to 3 at offset 8", w);
        }
    }
    // Each write is reported, unless a failure stopped the program right
    // after it.
    const std::size_t written = occurrences(w.output, "Perspective written.");
    if (written > w.writes.size() || w.writes.size() > written + (faulted ? 1 : 0)) {
        broken("writes and \"Perspective written.\" do not match", w);
    }
    if (written > w.committed_writes) {
        broken("\"Perspective written.\" for a write that was not committed", w);
    }
    if (w.most_open_files > 1 || w.closed_unknown_handle) {
        broken("demo files left open, or a handle closed that was not open", w);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t header = 4;
    if (size < header) {
        return -1;
    }
    fuzz_world::world w;
    w.output_is_device = (data[0] & 1) != 0;
    w.fault = static_cast<fault_kind>(data[0] >> 1 & 3);
    w.fault_at = data[1];
    w.fault_code = failure_codes[data[2] % failure_codes.size()];
    const std::size_t demo_length = data[3];
    const std::size_t demo_bytes = std::min(demo_length, size - header);
    w.demo.assign(data + header, data + header + demo_bytes);
    w.demo.resize(demo_length);
    w.input.assign(reinterpret_cast<const char*>(data + header + demo_bytes),
                   size - header - demo_bytes);
    const std::vector<std::uint8_t> original = w.demo;

    fresh_core_state();
    fuzz_world::the_world = &w;
    if (setjmp(w.at_exit) == 0) {
        char name[] = "lmpview";
        char* arguments[] = {name, nullptr};
        lmpview_main(1, arguments);
        broken("the program returned without ending the process", w);
    }
    check(w, original);
    return 0;
}
