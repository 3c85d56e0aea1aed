// The scan over crafted archives held in memory. The scan is compiled here
// with a 3-byte block, so the block-wise search must give exactly what the
// byte-at-a-time rule gives, with candidates cut at every possible place;
// the rule over blocks is also given blocks of any length, laid anywhere
// about the 64-byte chunks in which the x86-64 scan finds lead bytes.

#include "name_search.hpp"
#include "scan_and_rewrite.hpp"
#include "scan_reference.hpp"
#include "system_double.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// An archive in memory behind a stdio stream, whose reads or writes can be
// made to fail.
struct MemoryArchive {
    Bytes bytes;
    off64_t position = 0;
    bool fail_reads = false;
    int writes_before_failure = -1;
    // Whether the writes after the failed one fail too, or go through again.
    bool failure_persists = true;
    // Writes made while interruptions were not held.
    int unheld_writes = 0;

    static ssize_t read(void* cookie, char* into, size_t size) {
        auto& self = *static_cast<MemoryArchive*>(cookie);
        if (self.fail_reads) {
            return -1;
        }
        const off64_t left = static_cast<off64_t>(self.bytes.size()) - self.position;
        const size_t count = left <= 0 ? 0 : std::min(size, static_cast<size_t>(left));
        std::memcpy(into, self.bytes.data() + self.position, count);
        self.position += static_cast<off64_t>(count);
        return static_cast<ssize_t>(count);
    }

    static ssize_t write(void* cookie, const char* from, size_t size) {
        auto& self = *static_cast<MemoryArchive*>(cookie);
        if (self.writes_before_failure == 0) {
            self.writes_before_failure = self.failure_persists ? 0 : -1;
            return -1;
        }
        --self.writes_before_failure;
        self.unheld_writes += system_double::holding ? 0 : 1;
        const size_t end = static_cast<size_t>(self.position) + size;
        if (end > self.bytes.size()) {
            self.bytes.resize(end);
        }
        std::memcpy(self.bytes.data() + self.position, from, size);
        self.position += static_cast<off64_t>(size);
        return static_cast<ssize_t>(size);
    }

    static int seek(void* cookie, off64_t* offset, int whence) {
        auto& self = *static_cast<MemoryArchive*>(cookie);
        const off64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? self.position
                                                  : static_cast<off64_t>(self.bytes.size());
        self.position = base + *offset;
        *offset = self.position;
        return 0;
    }

    // Runs the scan on this archive and closes the stream; the commits after
    // the first commits_that_work fail.
    int scan(int commits_that_work = -1) {
        system_double::reset();
        system_double::commits_before_failure = commits_that_work;
        FILE* stream = fopencookie(this, "rb+", {read, write, seek, nullptr});
        EXPECT_NE(stream, nullptr);
        const int count = scan_and_rewrite(stream);
        std::fclose(stream);
        return count;
    }
};

// Archives made of the pieces that matter to the rule, of sizes from 0 up,
// so that the examined part starts and the pieces fall at every offset
// within a block.
Bytes crafted_archive(std::mt19937& random) {
    static const char* const pieces[] = {"BAL3", "BAL3", "BAL3", "B",   "A", "L", "3",
                                         "\n",   "BA",   "BAL",  "B\n", "x", "b", "BBAL3"};
    const size_t size = std::uniform_int_distribution<size_t>(0, 1200)(random);
    Bytes bytes;
    while (bytes.size() < size) {
        const char* piece = pieces[random() % std::size(pieces)];
        bytes.insert(bytes.end(), piece, piece + std::strlen(piece));
    }
    bytes.resize(size);
    return bytes;
}

TEST(Scan, BlockwiseEqualsByteAtATime) {
    std::mt19937 random(20);
    int patched = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        MemoryArchive archive{crafted_archive(random)};
        const Bytes before = archive.bytes;
        Bytes expected = before;
        const int expected_count = reference::scan_and_rewrite(expected);
        ASSERT_EQ(archive.scan(), expected_count) << "trial " << trial;
        ASSERT_EQ(archive.bytes, expected) << "trial " << trial;
        ASSERT_EQ(archive.unheld_writes, 0) << "trial " << trial;
        ASSERT_EQ(system_double::released_committed, expected_count == 5) << "trial " << trial;
        patched += expected_count == 5;
    }
    // Both outcomes must be well represented for the comparison to mean much.
    EXPECT_GT(patched, 100);
    EXPECT_LT(patched, 2900);
}

// The names that the rule over blocks finds in `part`, examined from file
// offset `start`, when it comes in blocks of the given lengths and then one
// block of the rest, laid in memory `shift` bytes after a 64-byte boundary.
// The memory ends where the part ends, so that a read past it is caught
// under the sanitizers.
std::vector<off_t> names_in_blocks(const Bytes& part, const std::vector<size_t>& lengths,
                                   size_t shift, off_t start) {
    constexpr std::align_val_t chunk_alignment{64};
    auto* const memory =
        static_cast<unsigned char*>(::operator new(shift + part.size(), chunk_alignment));
    std::copy(part.begin(), part.end(), memory + shift);
    size_t at = 0;
    size_t block = 0;
    off_t names[fogfix::required_rewrites];
    const int found = fogfix::search_names(start, names, [&](const unsigned char*& bytes) {
        const size_t left = part.size() - at;
        const size_t length = block < lengths.size() ? std::min(lengths[block], left) : left;
        ++block;
        bytes = memory + shift + at;
        at += length;
        return length;
    });
    ::operator delete(memory, chunk_alignment);
    return {names, names + found};
}

std::vector<off_t> names_by_the_rule(const Bytes& part, off_t start) {
    std::vector<off_t> names;
    for (const size_t name : reference::names_found(part, 0)) {
        names.push_back(start + static_cast<off_t>(name));
    }
    return names;
}

// Crafted parts divided at random: into a few large blocks, into many small
// ones, and into blocks of about a chunk's length, so that candidates and
// names cross the edges of blocks and chunks in every way.
TEST(Scan, AnyDivisionIntoBlocksEqualsByteAtATime) {
    std::mt19937 random(2);
    for (int trial = 0; trial < 3000; ++trial) {
        const Bytes part = crafted_archive(random);
        std::uniform_int_distribution<size_t> length_of[] = {
            std::uniform_int_distribution<size_t>(100, 700),
            std::uniform_int_distribution<size_t>(1, 5),
            std::uniform_int_distribution<size_t>(60, 68),
        };
        auto& length = length_of[trial % std::size(length_of)];
        std::vector<size_t> lengths;
        for (size_t covered = 0; covered < part.size(); covered += lengths.back()) {
            lengths.push_back(length(random));
        }
        const size_t shift = random() % 64;
        const off_t start = static_cast<off_t>(random() % 100000);
        ASSERT_EQ(names_in_blocks(part, lengths, shift, start), names_by_the_rule(part, start))
            << "trial " << trial;
    }
}

// Each piece at every place of a part of three chunks and a few bytes, in a
// block that ends at the part's end or is cut anywhere across the piece,
// after no names or after four, so that the piece's name, if it is one, is
// the fifth.
TEST(Scan, PiecesAtTheEdgesOfBlocksAndChunks) {
    const std::string pieces[] = {
        "B",       "BA",      "BAL",      "BAL3",      "B\n",      "Bx\n",
        "BBAL3",   "B\nBAL3", "Bx\nBAL3", "BxB\nBAL3", "BB\nBAL3", "BAL\nBAL3",
        "BBBBAL3", "BxBAL3",  "B\nB\nB",  "BAB\nBAL3",
    };
    constexpr size_t part_size = 200;
    for (const bool four_ahead : {false, true}) {
        const size_t first = four_ahead ? 16 : 0;
        for (const std::string& piece : pieces) {
            for (size_t place = first; place + piece.size() <= part_size; ++place) {
                Bytes part(part_size, 'x');
                if (four_ahead) {
                    for (size_t name = 0; name < 4; ++name) {
                        std::memcpy(part.data() + 4 * name, "BAL3", 4);
                    }
                }
                std::memcpy(part.data() + place, piece.data(), piece.size());
                const std::vector<off_t> expected = names_by_the_rule(part, 0);
                for (size_t cut = std::max<size_t>(place, 1); cut <= place + piece.size() + 1;
                     ++cut) {
                    ASSERT_EQ(names_in_blocks(part, {cut}, 0, 0), expected)
                        << "piece " << testing::PrintToString(piece) << " at " << place
                        << ", cut at " << cut << (four_ahead ? ", four names ahead" : "");
                }
            }
        }
    }
}

Bytes five_names() {
    Bytes bytes(2000, 0);
    for (size_t name : {1908, 1924, 1940, 1956, 1972}) {
        std::memcpy(bytes.data() + name, "BAL3", 4);
    }
    return bytes;
}

TEST(Scan, AFailedReadWritesNothing) {
    MemoryArchive archive{five_names()};
    archive.fail_reads = true;
    EXPECT_EQ(archive.scan(), 0);
    EXPECT_EQ(archive.bytes, five_names());
}

// A name that did not reach the file is not counted, so the run reports
// failure instead of success; the names written before it get their old
// bytes back when the file takes writes again, and stay whole when it does not.
TEST(Scan, AFailedWriteIsNeverFive) {
    for (const bool persists : {false, true}) {
        for (int writes = 0; writes < 5; ++writes) {
            MemoryArchive archive{five_names()};
            archive.writes_before_failure = writes;
            archive.failure_persists = persists;
            Bytes expected = five_names();
            if (persists) {
                for (int name = 0; name < writes; ++name) {
                    std::memcpy(expected.data() + 1908 + 16 * name, "IFOG", 4);
                }
            }
            EXPECT_EQ(archive.scan(), persists ? writes : 0) << writes << " writes";
            EXPECT_EQ(archive.bytes, expected)
                << writes << " writes, failure persists " << persists;
        }
    }
}

// A commit that fails means the system may have lost names it had taken:
// every one of the five gets its old bytes back and the patch counts as
// failed, however many writes seemed to work.
TEST(Scan, AFailedCommitGivesEveryNameBack) {
    MemoryArchive archive{five_names()};
    EXPECT_LT(archive.scan(0), 5);
    EXPECT_EQ(archive.bytes, five_names());
    EXPECT_EQ(archive.unheld_writes, 0);
    EXPECT_FALSE(system_double::released_committed);
    EXPECT_FALSE(system_double::holding);
}

} // namespace
