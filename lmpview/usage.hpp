// What lmpview says when asked how it is used (--help, --version, -h, and
// /? where MS-DOS and Windows programs take it). Every other argument is
// ignored, as the program always has.
#pragma once

namespace lmpview {

bool asks_for_usage(int argc, const char* const* argv);

// Writes the usage through the console layer, so that it reads as the
// dialogue does, with the same line ends and failure checks.
void show_usage();

} // namespace lmpview
