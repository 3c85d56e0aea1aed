// The header access reaches each byte by reading forward from a fresh
// open: exactly the reads and the one write an edit needs, nothing past the
// first absent player, nothing but offset 8 changed, and that one write
// committed to the disk and the demo closed before the edit is over.
#include <cstdint>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "demo_header.hpp"
#include "fake_dos_services.hpp"

namespace {

lmpview::text name_of_demo() {
    lmpview::text name{};
    name.length = 8;
    for (std::uint8_t i = 0; i < 8; ++i) {
        name.chars[i] = "DEMO.LMP"[i];
    }
    return name;
}

std::vector<std::size_t> offsets_up_to(std::size_t last) {
    std::vector<std::size_t> offsets(last + 1);
    std::iota(offsets.begin(), offsets.end(), 0);
    return offsets;
}

struct edit {
    std::vector<std::uint8_t> flags;
    std::int16_t count;
    std::size_t reads_before_write;
};

const edit edits[] = {
    {{1, 0, 1, 1}, 1, 28},
    {{1, 255, 0, 1}, 2, 29},
    {{7, 1, 1, 0}, 3, 30},
    {{1, 1, 1, 1}, 4, 31},
};

TEST(DemoHeader, AnEditReadsForwardFromFreshOpensAndWritesOnlyOffset8) {
    for (const edit& e : edits) {
        auto& demo = fake_dos::demo;
        demo = {};
        demo.bytes = {109, 2, 1, 1, 0, 0, 0, 0, 200};
        demo.bytes.insert(demo.bytes.end(), e.flags.begin(), e.flags.end());
        demo.bytes.insert(demo.bytes.end(), {0x80});
        const std::vector<std::uint8_t> before = demo.bytes;

        lmpview::open_demo(name_of_demo());
        EXPECT_EQ(lmpview::count_perspectives(), e.count);
        EXPECT_EQ(demo.read_offsets, offsets_up_to(9 + e.count)) << "count " << e.count;
        EXPECT_EQ(lmpview::read_perspective(), 200);
        lmpview::seek_perspective();
        lmpview::write_perspective(e.count);

        EXPECT_EQ(demo.opens, 3);
        EXPECT_EQ(demo.read_offsets.size(), e.reads_before_write);
        ASSERT_EQ(demo.writes.size(), 1u);
        EXPECT_EQ(demo.writes[0].first, 8u);
        EXPECT_EQ(demo.writes[0].second, e.count - 1);
        EXPECT_EQ(demo.commits, std::vector<std::size_t>{1}) << "one commit, after the write";
        EXPECT_EQ(demo.closes_for_good, std::vector<std::size_t>{1})
            << "the demo closed for good once, after the commit";
        std::vector<std::uint8_t> expected = before;
        expected[8] = static_cast<std::uint8_t>(e.count - 1);
        EXPECT_EQ(demo.bytes, expected);
    }
}

// Each new demo closes the one before it, so a long run keeps one handle.
TEST(DemoHeader, OpeningTheNextDemoClosesThePrevious) {
    auto& demo = fake_dos::demo;
    demo = {};
    demo.bytes = {109, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0x80};
    for (int pass = 0; pass < 3; ++pass) {
        lmpview::open_demo(name_of_demo());
        EXPECT_EQ(lmpview::count_perspectives(), 0);
    }
    EXPECT_EQ(demo.opens - demo.closes, 1);
}

} // namespace
