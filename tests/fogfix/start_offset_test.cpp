#include "start_offset.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

static_assert(sizeof(off_t) == 8, "the host handles archives past 4 GiB");

struct Row {
    std::int64_t size;
    std::int64_t start;
};

// The sizes the patch was made for, where the quotient plus the remainder of
// 19 x size / 20 fits in 32 bits, and beyond them, where only 19 x ceil(size / 20)
// is defined.
constexpr Row rows[] = {
    {11'159'840, 10'601'848},
    {11'159'841, 10'601'867},
    {400, 380},
    {399, 380},
    {381, 380},
    {380, 361},
    {20, 19},
    {1, 19},
    {19, 19},
    {0, 0},
    {113'025'455, 107'374'187},
    {113'025'456, 107'374'187},
    {113'025'461, 107'374'206},
    {2'147'483'647, 2'040'109'477},
    {2'147'483'648, 2'040'109'477},
    {4'294'967'296, 4'080'218'935},
    {4'294'967'300, 4'080'218'935},
    {INT64_MAX, 8'762'203'435'012'037'029},
};

TEST(StartOffset, EveryRow) {
    for (const Row& row : rows) {
        EXPECT_EQ(start_offset(row.size), row.start) << "size " << row.size;
    }
}

// Where 19 x size fits in 32 signed bits the rule is the quotient plus the
// remainder of that product divided by 20.
TEST(StartOffset, QuotientPlusRemainderWherever32BitsHold) {
    for (std::int64_t size = 0; size <= 113'025'455; size += size < 100'000 ? 1 : 9'973) {
        const std::int32_t product = static_cast<std::int32_t>(19 * size);
        EXPECT_EQ(start_offset(size), product / 20 + product % 20) << "size " << size;
    }
}

} // namespace
