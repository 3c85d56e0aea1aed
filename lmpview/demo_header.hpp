// The header of a demo recording as the editor uses it: byte 8 is the
// player whose view the demo shows (0 to 3), bytes 9 to 12 say which of the
// four players are present. Every byte is reached by reading forward from
// the start, and the start by opening the file again.
#pragma once

#include <cstdint>

#include "console_file.hpp"

namespace lmpview {

// Binds the demo file to the path and opens it at position 0. The file of
// the previous pass is closed first, so a long run does not use up the
// system's handles.
void open_demo(const text& path);

// Right after open_demo: the players present from player 1 up to the first
// absent one, 0 to 4.
std::int16_t count_perspectives();

// The byte at offset 8, whatever it holds.
std::uint8_t read_perspective();

// Leaves the demo file at offset 8, ready for write_perspective.
void seek_perspective();

// Writes choice - 1 (choice 1 to 4) at the position seek_perspective left,
// commits it to the disk and closes the demo file.
void write_perspective(std::int16_t choice);

// Closes the demo file of the last pass, when the dialogue ends: one that
// was read but not written, as the choice was refused. The close may still
// have something to write (on MS-DOS, the directory entry), so a close that
// fails is a failure like any other, never one the system meets alone when
// the process ends.
void close_demo();

} // namespace lmpview
