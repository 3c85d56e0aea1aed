// The console and file layer: every input and output of lmpview, and the
// rule that the first failed operation ends the program with a report.
//
// An operation that fails records its code as the pending failure code.
// Console operations do nothing at all while a code is pending; the caller
// runs io_check after each console or file statement, and io_check ends the
// program through run_error.
#pragma once

#include <cstdint>

#include "dos_services.hpp"

namespace lmpview {

// The most bytes of a line of console input that are kept: 128, or the
// bytes of a path where they are more.
inline constexpr std::uint8_t text_capacity = dos::path_bytes > 128 ? dos::path_bytes : 128;

// A line of console input. NUL characters are kept like any other.
struct text {
    std::uint8_t length;
    char chars[text_capacity];
};

// A run of characters that is not NUL-terminated, as an item of show_line.
struct chars {
    const char* start;
    std::uint8_t length;
};

// Where a check stands, as written in the failure report: the high half is
// the part of the program, the low half the check within it.
using place = std::uint32_t;

constexpr place at(std::uint16_t part, std::uint16_t check) {
    return static_cast<place>(part) << 16 | check;
}

// A disk file read and written one byte at a time, straight to the system:
// it keeps no buffer and no position of its own.
struct byte_file {
    char path[dos::path_bytes + 1];
    dos::handle handle;
    bool open;
    // Set by the first open after assign_path: later opens must reach the
    // same file.
    bool opened_before;
};

// Takes over the Ctrl-C and critical-error handlers and sets up the console
// streams. Writes nothing.
void start_up();

// Flushes the console output, commits it where it is redirected, gives back
// the handlers and exits with 0. A failed last flush or commit of redirected
// output still ends through run_error, so lost output is never reported as
// success.
[[noreturn]] void normal_end(place where);

void read_line(text& line, std::uint8_t max_length);
std::int16_t read_number();

namespace detail {
void put_text(const char* text);
void put_chars(chars run);
void put_number(std::int16_t number);
void put_line_end();
void end_statement();

inline void put_item(const char* text) {
    put_text(text);
}
inline void put_item(chars run) {
    put_chars(run);
}
inline void put_item(std::int16_t number) {
    put_number(number);
}
} // namespace detail

template <typename... Items> void show_line(Items... items) {
    (detail::put_item(items), ...);
    detail::put_line_end();
    detail::end_statement();
}

inline void show_prompt(const char* text) {
    detail::put_text(text);
    detail::end_statement();
}

// A text with the line ends it holds: the answers to the command line end
// their lines as the system does, where the dialogue's are CR LF.
inline void show_text(const char* text) {
    detail::put_text(text);
    detail::end_statement();
}

// True when the first 79 characters of the path name an ordinary file, or
// are a pattern matching one. Never records a failure.
bool file_exists(const text& path);

void assign_path(byte_file& file, const text& path);
// Closes the file for good: the pass is done with it. open_rw closes it
// itself before it opens it again.
void close_file(byte_file& file);
void open_rw(byte_file& file);
std::uint8_t read_byte(byte_file& file);
void write_byte(byte_file& file, std::uint8_t value);
// Waits until what was written to the file is on the disk: a write that
// the system only buffered can still fail there, and is then reported like
// a failed write.
void commit_file(byte_file& file);

void io_check(place where);
[[noreturn]] void run_error(dos::error_code code, place where);

} // namespace lmpview
