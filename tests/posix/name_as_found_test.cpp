// Each row lays out a folder, types a name relative to it, and says which
// spelling the system must be handed.
#include "posix/name_as_found.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Row {
    const char* what;
    // Files to make; a name ending in "/" is a folder.
    std::vector<std::string> layout;
    std::string typed;
    std::string expected;
};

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
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.what;
}

class Folder {
  public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "name_as_found-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw fs::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
        }
        root = pattern;
    }
    ~Folder() { fs::remove_all(root); }

    void lay_out(const std::vector<std::string>& layout) const {
        for (const std::string& name : layout) {
            if (name.back() == '/') {
                fs::create_directory(root / name);
            } else {
                std::ofstream(root / name) << "x";
            }
        }
    }

    fs::path root;
};

class NameAsFound : public testing::TestWithParam<Row> {};

// Typed at a prompt, a name is relative to the current folder.
TEST_P(NameAsFound, HandsTheSystemTheSpellingThatExists) {
    const Row& row = GetParam();
    const Folder folder;
    folder.lay_out(row.layout);
    const fs::path before = fs::current_path();
    fs::current_path(folder.root);
    const std::string found = posix::name_as_found(row.typed.c_str());
    fs::current_path(before);
    EXPECT_EQ(found, row.expected);
}

TEST(NameAsFoundFromTheRoot, AnAbsolutePathIsFoundPartByPart) {
    const Folder folder;
    folder.lay_out({"GAMES/", "GAMES/DEMO1.LMP"});
    const std::string root = folder.root.string();
    EXPECT_EQ(posix::name_as_found((root + "/games/demo1.lmp").c_str()), root + "/GAMES/DEMO1.LMP");
}

INSTANTIATE_TEST_SUITE_P(Rows, NameAsFound, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<Row>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c != '\0'; ++c) {
                                 const bool keep = (*c >= 'a' && *c <= 'z') ||
                                                   (*c >= 'A' && *c <= 'Z') ||
                                                   (*c >= '0' && *c <= '9');
                                 name += keep ? *c : '_';
                             }
                             return name;
                         });

} // namespace
