// Each row lays out a folder, types a name relative to it, and says which
// spelling the system must be handed.
#include "posix/name_as_found.hpp"

#include "posix/scratch_folder.hpp"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testing_folders::inside;
using testing_folders::ScratchFolder;
using testing_folders::test_name;

struct Row {
    const char* what;
    // Files to make; a name ending in "/" is a folder.
    std::vector<std::string> layout;
    std::string typed;
    std::string expected;
};

// A part that cannot be settled ends the respelling. With GAMES and Games both there, "games"
// stays as typed, and demo1.lmp stays with it although GAMES/DEMO1.LMP exists. With GAMES an
// ordinary file, the first part is still respelled and only demo1.lmp is left alone. In the row
// with bytes outside ASCII, 0x84 and 0xA4 differ by 0x20, just as A and a do, yet they must not be
// folded together.
const Row rows[] = {
    {"a name in lower case finds the file in upper case", {"DEMO1.LMP"}, "demo1.lmp", "DEMO1.LMP"},
    {"mixed case either way", {"Demo1.Lmp"}, "DEMO1.lmp", "Demo1.Lmp"},
    {"two spellings: the name typed is not guessed",
     {"Demo1.lmp", "DEMO1.LMP"},
     "demo1.lmp",
     "demo1.lmp"},
    {"two spellings: one typed exactly is taken",
     {"Demo1.lmp", "DEMO1.LMP"},
     "Demo1.lmp",
     "Demo1.lmp"},
    {"every folder of a path",
     {"GAMES/", "GAMES/DOOM/", "GAMES/DOOM/DEMO1.LMP"},
     "games/Doom/demo1.lmp",
     "GAMES/DOOM/DEMO1.LMP"},
    {"a folder and the current one by name",
     {"GAMES/", "GAMES/DEMO1.LMP"},
     "./games/../games/demo1.lmp",
     "./GAMES/../GAMES/DEMO1.LMP"},
    {"a missing folder leaves the rest as typed",
     {"DEMO1.LMP"},
     "nosuch/demo1.lmp",
     "nosuch/demo1.lmp"},
    {"an ambiguous folder leaves the rest as typed",
     {"GAMES/", "Games/", "GAMES/DEMO1.LMP"},
     "games/demo1.lmp",
     "games/demo1.lmp"},
    {"a file where a folder is wanted", {"GAMES"}, "games/demo1.lmp", "GAMES/demo1.lmp"},
    {"a folder ending in a slash", {"GAMES/"}, "games/", "GAMES/"},
    {"only the letters A to Z fold", {"\xC3\x84RGER.LMP"}, "\xC3\xA4rger.lmp", "\xC3\xA4rger.lmp"},
    {"a name no entry resembles", {"DEMO1.LMP"}, "demo2.lmp", "demo2.lmp"},
    {"a path too long for the system stays as typed, never cut to a shorter one",
     {"DEMO1.LMP"},
     testing_folders::too_long_path("demo1.lmp"),
     testing_folders::too_long_path("demo1.lmp")},
};

// Must stay in Row's namespace, where GoogleTest looks it up to describe a failing row.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.what;
}

class NameAsFound : public testing::TestWithParam<Row> {};

// Typed at a prompt, a name is relative to the current folder.
TEST_P(NameAsFound, HandsTheSystemTheSpellingThatExists) {
    const Row& row = GetParam();
    const ScratchFolder folder;
    folder.lay_out(row.layout);
    // The text is copied into a std::string while the object from name_as_found still lives; a
    // bare c_str() pointer could dangle once the lambda returns.
    const std::string found = inside(
        folder, [&] { return std::string(posix::name_as_found(row.typed.c_str()).c_str()); });
    EXPECT_EQ(found, row.expected);
}

TEST(NameAsFoundFromTheRoot, AnAbsolutePathIsFoundPartByPart) {
    const ScratchFolder folder;
    folder.lay_out({"GAMES/", "GAMES/DEMO1.LMP"});
    const std::string root = folder.root.string();
    // An absolute path does not depend on the current folder, so inside is not needed. The scratch
    // folder's own path must come back unchanged, with only the parts below it respelled.
    EXPECT_EQ(posix::name_as_found((root + "/games/demo1.lmp").c_str()).c_str(),
              root + "/GAMES/DEMO1.LMP");
}

// TEST_P alone runs nothing; this makes one test for each row, named after its description.
INSTANTIATE_TEST_SUITE_P(Rows, NameAsFound, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<Row>& info) {
                             return test_name(info.param.what);
                         });

} // namespace
