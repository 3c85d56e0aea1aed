// The POSIX stand-in's find first: each row lays out a folder, types a name
// or a pattern relative to it, and says whether an ordinary file matches.
#include "dos_services.hpp"

#include "posix/scratch_folder.hpp"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testing_folders::inside;
using testing_folders::ScratchFolder;
using testing_folders::test_name;
using testing_folders::too_long_path;

struct Probe {
    const char* what;
    // Made in this order, one level at a time, so a folder must stand before what lies in it:
    // "GAMES/" before "GAMES/DOOM/". A link may stand before its target.
    std::vector<std::string> layout;
    std::string typed;
    bool counts;
};

// The rows with two spellings need a file system that tells case apart; elsewhere both names would
// be one file. "DEMO?.LMP" must take DEMO.LMP, as ? may match the end of a part, but not
// DEMO12.LMP, where the 2 is left over. "DEMO.*" must fail on DEMO.TAR.GZ, whose part before the
// last dot is DEMO.TAR. With a PATH_MAX of 4096, the long path for DEMO1.LMP is 2043 "./" parts,
// the nine bytes of the name and an x: 4086 + 9 + 1 = 4096 bytes.
const Probe probes[] = {
    {"an ordinary file", {"DEMO1.LMP"}, "DEMO1.LMP", true},
    {"a file whatever the case typed", {"DEMO1.LMP"}, "demo1.Lmp", true},
    {"a file in folders whatever their case",
     {"GAMES/", "GAMES/DOOM/", "GAMES/DOOM/DEMO1.LMP"},
     "games/Doom/demo1.lmp",
     true},
    {"no such file", {"DEMO1.LMP"}, "DEMO2.LMP", false},
    {"two spellings, neither typed", {"Demo1.lmp", "DEMO1.LMP"}, "demo1.lmp", false},
    {"a folder", {"GAMES/"}, "games", false},
    {"a folder ending in a slash", {"GAMES/"}, "games/", false},
    {"a hidden file", {".DEMO1.LMP"}, ".demo1.lmp", false},
    {"a link to a file", {"DEMO1.LMP", "LINK.LMP->DEMO1.LMP"}, "link.lmp", true},
    {"a link to a folder", {"GAMES/", "LINK->GAMES"}, "link", false},
    {"a link to nothing", {"LINK.LMP->NOSUCH.LMP"}, "link.lmp", false},
    {"a FIFO", {"PIPE.LMP|"}, "pipe.lmp", false},
    {"a path one byte too long for the system, never cut to one that fits",
     {"DEMO1.LMP"},
     too_long_path("DEMO1.LMP"),
     false},

    {"* matches the rest of its part", {"DEMO1.LMP"}, "*.LMP", true},
    {"a pattern in either case", {"DEMO1.LMP"}, "d?mo1.l*", true},
    {"* does not match past the dot", {"DEMO1.LMP"}, "DEMO*", false},
    {"a pattern without a dot matches a name without one", {"README"}, "*", true},
    {"*.* matches a name without a dot", {"README"}, "*.*", true},
    {"? matches one character", {"DEMO1.LMP"}, "DEMO?.LMP", true},
    {"? matches the end of its part", {"DEMO.LMP"}, "DEMO?.LMP", true},
    {"? matches no more than one character", {"DEMO12.LMP"}, "DEMO?.LMP", false},
    {"the name splits at its last dot", {"DEMO.TAR.GZ"}, "*.GZ", true},
    {"the pattern splits at its first dot", {"DEMO.TAR.GZ"}, "DEMO.*", false},
    {"a letter that differs", {"DEMO1.LMP"}, "DEMO?.LMQ", false},
    {"a pattern in folders whatever their case",
     {"GAMES/", "GAMES/A.TXT", "GAMES/DEMO1.LMP"},
     "games/*.lmp",
     true},
    {"a pattern matching a folder", {"DEMO1.LMP/"}, "*.LMP", false},
    {"a pattern matching a hidden file", {".DEMO1.LMP"}, "*.LMP", false},
    {"a pattern matching a link to a file beside it",
     {"GAMES/", "GAMES/DEMO.DAT", "GAMES/DEMO1.LMP->DEMO.DAT"},
     "games/*.lmp",
     true},
    {"a pattern matching a FIFO", {"PIPE.LMP|"}, "*.LMP", false},
    {"a pattern in a folder's name", {"GAMES/", "GAMES/DEMO1.LMP"}, "G*/DEMO1.LMP", false},
    {"a pattern in a missing folder", {"DEMO1.LMP"}, "nosuch/*.lmp", false},
    {"a pattern in a folder of two spellings",
     {"GAMES/", "Games/", "GAMES/DEMO1.LMP"},
     "games/*.lmp",
     false},
    {"a pattern too long for the system", {"DEMO1.LMP"}, too_long_path("*.L*"), false},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Probe's namespace;
// without it a failure would show the row as raw bytes.
void PrintTo(const Probe& probe, std::ostream* out) {
    *out << probe.what;
}

class FindFirstFile : public testing::TestWithParam<Probe> {};

TEST_P(FindFirstFile, CountsOrdinaryFilesOnly) {
    const Probe& probe = GetParam();
    const ScratchFolder folder;
    folder.lay_out(probe.layout);
    // The current folder belongs to the whole process, so inside puts it back before the results
    // are compared and before folder's destructor removes the scratch folder.
    EXPECT_EQ(inside(folder, [&] { return dos::find_first_file(probe.typed.c_str()); }),
              probe.counts);
}

INSTANTIATE_TEST_SUITE_P(Probes, FindFirstFile, testing::ValuesIn(probes),
                         [](const testing::TestParamInfo<Probe>& info) {
                             // Test names must be unique within a suite, and test_name turns each
                             // character but ASCII letters and digits into an underscore, so two
                             // descriptions must differ in more than punctuation.
                             return test_name(info.param.what);
                         });

// An open of a path the system cannot take fails as MS-DOS fails a path it
// cannot take, with no such path, rather than open a shorter path.
TEST(OpenExistingRw, APathTooLongForTheSystemIsNoSuchPath) {
    const ScratchFolder folder;
    // The file has to exist: a path cut by its last byte would name it, and the open would then
    // succeed instead of failing.
    folder.lay_out({"DEMO1.LMP"});
    dos::handle opened = 0;
    const dos::error_code code = inside(folder, [&] {
        // The temporary string lives until the call returns, so its pointer stays valid
        // throughout.
        return dos::open_existing_rw(too_long_path("DEMO1.LMP").c_str(), dos::open_kind::first,
                                     opened);
    });
    EXPECT_EQ(code, dos::path_not_found);
}

} // namespace
