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

// The texts that answer the command line end their lines as the system
// does, where the dialogue's CR LF is the same on every target. MS-DOS and
// Windows programs take /? for their help too.
#if defined(_WIN32) || defined(__MSDOS__)
#define LINE_END "\r\n"
#define SLASH_TOO ", /?"
#else
#define LINE_END "\n"
#define SLASH_TOO "    "
#endif

const char* const help_lines[] = {
    "Usage: lmpview [--help | --version]" LINE_END,
    "Sets which player's view a DOOM demo (an LMP file) shows when played back." LINE_END,
    "Start it without arguments; it asks for the LMP file and the player." LINE_END,
    "  --help, -h" SLASH_TOO "  show this help" LINE_END,
    "  --version       show the version" LINE_END,
    "Manual: man lmpview, or README.TXT with the program." LINE_END,
    nullptr,
};

const char* const version_lines[] = {
    "lmpview (lmpview-fogfix) " PROGRAM_VERSION LINE_END,
    "Copyright (c) 2026 the lmpview and fogfix authors. MIT License." LINE_END,
    nullptr,
};

struct request {
    const char* name;
    const char* const* answer;
};

const request requests[] = {
    {"--help", help_lines},
    {"-h", help_lines},
#if defined(_WIN32) || defined(__MSDOS__)
    {"/?", help_lines},
#endif
    {"--version", version_lines},
};

const char* const* answer_to(const char* argument) {
    for (const request& each : requests) {
        if (std::strcmp(argument, each.name) == 0) {
            return each.answer;
        }
    }
    return nullptr;
}

} // namespace

bool answered_request(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const char* const* line = answer_to(argv[i]);
        if (line != nullptr) {
            for (std::uint16_t check = 1; *line != nullptr; ++line, ++check) {
                show_text(*line);
                io_check(at(part, check));
            }
            return true;
        }
    }
    return false;
}

} // namespace lmpview
