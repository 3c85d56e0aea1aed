#include "demo_header.hpp"

namespace lmpview {

namespace {

// The checks of this part of the program, as named in failure reports.
constexpr std::uint16_t part = 2;
constexpr place after_open_demo = at(part, 1);
constexpr place after_count_skip = at(part, 2);
constexpr place after_first_flag = at(part, 3);
constexpr place after_next_flag = at(part, 4);
constexpr place after_reopen_to_read = at(part, 5);
constexpr place after_read_to_perspective = at(part, 6);
constexpr place after_reopen_to_seek = at(part, 7);
constexpr place after_seek_read = at(part, 8);
constexpr place after_write_perspective = at(part, 9);
constexpr place after_commit_perspective = at(part, 10);
constexpr place after_close_demo = at(part, 11);
constexpr place after_close_written_demo = at(part, 12);

constexpr std::uint8_t perspective_offset = 8;
constexpr std::int16_t most_players = 4;

byte_file demo;

// Reads offsets 0 to count - 1 and gives the last byte read.
std::uint8_t read_forward(std::uint8_t count, place where) {
    std::uint8_t last = 0;
    for (std::uint8_t i = 0; i < count; ++i) {
        last = read_byte(demo);
        io_check(where);
    }
    return last;
}

} // namespace

void open_demo(const text& path) {
    close_file(demo);
    assign_path(demo, path);
    open_rw(demo);
    io_check(after_open_demo);
}

// With all four players present this also reads offset 13, so a 13-byte
// file fails there.
std::int16_t count_perspectives() {
    read_forward(perspective_offset + 1, after_count_skip);
    std::uint8_t flag = read_byte(demo);
    io_check(after_first_flag);
    std::int16_t count = 0;
    while (flag != 0 && count < most_players) {
        ++count;
        flag = read_byte(demo);
        io_check(after_next_flag);
    }
    return count;
}

std::uint8_t read_perspective() {
    open_rw(demo);
    io_check(after_reopen_to_read);
    return read_forward(perspective_offset + 1, after_read_to_perspective);
}

void seek_perspective() {
    open_rw(demo);
    io_check(after_reopen_to_seek);
    read_forward(perspective_offset, after_seek_read);
}

// The byte is committed before the dialogue says it is written: a disk that
// refuses it must stop the program here, with its code, and not later when
// the system closes the file. The demo is then closed too, since the
// dialogue next waits for the user, who may change diskettes meanwhile: on
// MS-DOS a close writes the file's directory entry, and one made after the
// change would write the old diskette's directory sector onto the new one.
void write_perspective(std::int16_t choice) {
    write_byte(demo, static_cast<std::uint8_t>(choice - 1));
    io_check(after_write_perspective);
    commit_file(demo);
    io_check(after_commit_perspective);
    close_file(demo);
    io_check(after_close_written_demo);
}

void close_demo() {
    close_file(demo);
    io_check(after_close_demo);
}

} // namespace lmpview
