// fogfix: renames the first five names "BAL3" near the end of doom.wad to
// "IFOG", tells the user how to play the patched game and waits for "yes".

#include "archive_access.hpp"
#include "name_search.hpp"
#include "scan_and_rewrite.hpp"

#include <cstdio>
#include <cstring>

namespace {

using fogfix::original_name;
using fogfix::required_rewrites;

constexpr unsigned char replacement[4] = {0x49, 0x46, 0x4F, 0x47};
constexpr unsigned char line_feed = 0x0A;

// Each name goes to the system at once, so that a write it refuses is known
// at that name. Another program may have cut the archive short since the
// scan: a name no longer inside it is not written, since the write would
// lengthen the file, with a hole where the cut bytes were.
bool put_name(FILE* archive, off_t at, const unsigned char (&name)[4]) {
    return fseeko(archive, 0, SEEK_END) == 0 && ftello(archive) >= at + off_t{sizeof name} &&
           fseeko(archive, at, SEEK_SET) == 0 &&
           std::fwrite(name, 1, sizeof name, archive) == sizeof name && std::fflush(archive) == 0;
}

// The names before the one that could not be written, and its own bytes in
// case part of them went out (all five when the commit failed), get their
// old bytes back where the file still takes writes: an archive left with
// some names renamed could never be patched by a later run, which would
// find fewer than five. Gives the number of names that may still be renamed.
int give_back_names(FILE* archive, const off_t (&names)[required_rewrites], int written) {
    const int last = written < required_rewrites ? written : required_rewrites - 1;
    int staying = written;
    for (int name = last; name >= 0; --name) {
        if (put_name(archive, names[name], original_name) && name < written) {
            --staying;
        }
    }
    fogfix::commit_archive(archive);
    return staying < required_rewrites ? staying : required_rewrites - 1;
}

// The five rewrites and their commit are one step that no Ctrl-C or signal
// cuts in half: it ends with all five names on the disk, or with them given
// back. Only a committed patch counts five, so a write that the system took
// into its buffers and then could not put on the disk is a failure.
int rewrite_names(FILE* archive, const off_t (&names)[required_rewrites]) {
    fogfix::hold_interruptions();
    int written = 0;
    while (written < required_rewrites && put_name(archive, names[written], replacement)) {
        ++written;
    }
    const bool committed = written == required_rewrites && fogfix::commit_archive(archive);
    const int rewrites = committed ? required_rewrites : give_back_names(archive, names, written);
    fogfix::release_interruptions(committed);
    return rewrites;
}

// Each text is on the screen at its write, so the prompt shows before the
// wait. Says whether the output took it.
bool say(const char* text) {
    return std::fputs(text, stdout) != EOF && std::fflush(stdout) == 0;
}

constexpr const char* cannot_find = "ERROR : cannot find doom.wad file.\r\n";
constexpr const char* unsuccessful = "ERROR : Patch unsuccessful, invalid doom.wad file.\r\n";
constexpr const char* success_texts[] = {
    "Patch successful!\r\n",
    "Please remember to always load the kelvry.wad file along with\r\n",
    "doom.wad unless you rebuild doom.wad using deu.\r\n",
    "i.e. : type \"doom -file kelvry.wad [optional.wad] etc. etc.\"\r\n",
    "       when you play doom ver1.5 from now on.\r\n\r\n",
    "If this patch works for you I'd appreciate it if you'd mention\r\n",
    "it on the net.\r\n",
    "Thanks Tolvane\r\n",
    "Type yes to proceed.\r\n",
};

#ifndef PROGRAM_VERSION
#error "PROGRAM_VERSION names the release, as a string"
#endif

// The texts that answer the command line end their lines as the system
// does, where the dialogue's CR LF is the same on every target. MS-DOS and
// Windows programs take /? for their help too.
#if defined(_WIN32) || defined(__MSDOS__)
#define LINE_END "\r\n"
#define SLASH_TOO ", /?"
#define OR_SLASH " or fogfix /?"
#else
#define LINE_END "\n"
#define SLASH_TOO "    "
#define OR_SLASH ""
#endif

constexpr const char* help_text =
    "Usage: fogfix [--help | --version]" LINE_END
    "Patches doom.wad in the current directory for doom ver1.5 and kelvry.wad." LINE_END
    "Start it without arguments where doom.wad is; type yes after the patch." LINE_END
    "  --help, -h" SLASH_TOO "  show this help" LINE_END
    "  --version       show the version" LINE_END
    "Manual: man fogfix, or README.TXT with the program." LINE_END;

constexpr const char* version_text =
    "fogfix (lmpview-fogfix) " PROGRAM_VERSION LINE_END
    "Copyright (c) 2026 the lmpview and fogfix authors. MIT License." LINE_END;

struct request {
    const char* name;
    const char* answer;
};

constexpr request requests[] = {
    {"--help", help_text},
    {"-h", help_text},
#if defined(_WIN32) || defined(__MSDOS__)
    {"/?", help_text},
#endif
    {"--version", version_text},
};

const char* answer_to(const char* argument) {
    for (const request& each : requests) {
        if (std::strcmp(argument, each.name) == 0) {
            return each.answer;
        }
    }
    return nullptr;
}

// The low eight bits of -1, which batch files test as error level 255. It is
// returned as it stands because Windows passes main's whole value on, and -1
// there is an error level that "if errorlevel 255" never matches.
constexpr int failure_status = 255;

// The first request is answered, on standard output, and a text the output
// does not take is a failure. Any argument that is no request is refused
// before anything is opened: a name or an option meant for another program
// (--dry-run, say) would otherwise have doom.wad patched at once.
int answer_arguments(int argc, const char* const* argv) {
    const char* answer = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* const text = answer_to(argv[i]);
        if (text == nullptr) {
            std::fputs("fogfix: unknown argument '", stderr);
            std::fputs(argv[i], stderr);
            std::fputs("' (see fogfix --help" OR_SLASH ")" LINE_END, stderr);
            return failure_status;
        }
        if (answer == nullptr) {
            answer = text;
        }
    }
    return say(answer) ? 0 : failure_status;
}

constexpr int ctrl_z = 0x1A;
constexpr int carriage_return = 0x0D;
constexpr char confirmation_word[] = "YES";
constexpr int confirmation_length = 3;

// Only a to z fold, so bytes from 0x80 up never match a letter.
int fold(int c) {
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

// Reads answer lines until one begins with "yes" in any letter case. The
// archive is already patched, so the end of the input ends the wait too
// rather than leaving the program waiting for a line that cannot come.
void wait_for_confirmation() {
    int position = 0;
    bool same = true;
    for (;;) {
        const int c = std::getc(stdin);
        if (c == EOF && fogfix::wait_for_more_input()) {
            continue;
        }
        if (c == EOF || c == ctrl_z) {
            return;
        }
        if (c == carriage_return) {
            continue;
        }
        if (c == line_feed) {
            if (position == confirmation_length && same) {
                return;
            }
            position = 0;
            same = true;
            continue;
        }
        if (position < confirmation_length) {
            same = same && fold(c) == confirmation_word[position];
            ++position;
        }
    }
}

} // namespace

int scan_and_rewrite(FILE* archive) {
    off_t names[required_rewrites];
    if (fogfix::find_names(archive, names) != required_rewrites) {
        return 0;
    }
    return rewrite_names(archive, names);
}

int main(int argc, char** argv) {
    if (argc > 1) {
        return answer_arguments(argc, argv);
    }
    fogfix::start_run();
    FILE* const archive = fogfix::open_archive("doom.wad", "rb+");
    if (archive == nullptr) {
        say(cannot_find);
        return failure_status;
    }
    const int rewrites = scan_and_rewrite(archive);
    // Five rewrites are already committed to the disk, so a failed close
    // takes nothing away from them.
    std::fclose(archive);
    if (rewrites != required_rewrites) {
        say(unsuccessful);
        return failure_status;
    }
    for (const char* text : success_texts) {
        say(text);
    }
    wait_for_confirmation();
    return 0;
}
