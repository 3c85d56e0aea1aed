#include "usage.hpp"

#include "console_file.hpp"

#include <cstring>

#ifndef PROGRAM_VERSION
#error "PROGRAM_VERSION names the release, as a string"
#endif

namespace lmpview {

namespace {

// The usage's checks, as named in failure reports.
constexpr std::uint16_t part = 4;

const char* const usage_lines[] = {
    "lmpview " PROGRAM_VERSION ": sets the perspective of a DOOM LMP file, the player",
    "whose view the demo shows when it is played back.",
    "",
    "Start it without arguments. It asks for the filename of the LMP you wish",
    "to change and the perspective you wish it to be, and reads the answers",
    "from standard input. <CR> alone at the filename ends the program.",
    "",
    "Manual: man lmpview, or README.TXT with the program.",
};

// --help, --version and -h everywhere, and /? where MS-DOS and Windows
// programs take it.
const char* const usage_requests[] = {
    "--help",
    "--version",
    "-h",
#if defined(_WIN32) || defined(__MSDOS__)
    "/?",
#endif
};

} // namespace

bool asks_for_usage(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char* request : usage_requests) {
            if (std::strcmp(argv[i], request) == 0) {
                return true;
            }
        }
    }
    return false;
}

void show_usage() {
    std::uint16_t check = 0;
    for (const char* line : usage_lines) {
        show_line(line);
        io_check(at(part, ++check));
    }
}

} // namespace lmpview
