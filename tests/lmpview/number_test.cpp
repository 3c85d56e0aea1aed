// The number conversion as a table, and read_number on a real standard
// input: token collection, the 16-bit wrap, and the line that is thrown away.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "console_file.hpp"
#include "number_token.hpp"

namespace {

struct conversion {
    const char* token;
    std::optional<std::int32_t> value; // nothing: the conversion fails
};

const conversion conversions[] = {
    {"3", 3},
    {"+3", 3},
    {"0003", 3},
    {"$3", 3},
    {"$03", 3},
    {"$a", 10},
    {"$A", 10},
    {"-3", -3},
    {"-0", 0},
    {"+$0", 0},
    {"-$1f", -31},
    {"2147483647", 2147483647},
    {"-2147483648", INT32_MIN},
    {"00000000000000000000002147483647", 2147483647},
    {"$7FFFFFFF", 2147483647},
    {"$80000000", INT32_MIN},
    {"$FFFFFFFF", -1},
    {"-$FFFFFFFF", 1},
    {"-$80000000", INT32_MIN},
    {"$000000000000FFFFFFFF", -1},
    {"", std::nullopt},
    {"abc", std::nullopt},
    {"3x", std::nullopt},
    {"-", std::nullopt},
    {"+", std::nullopt},
    {"$", std::nullopt},
    {"-$", std::nullopt},
    {"+$", std::nullopt},
    {"3.", std::nullopt},
    {"0x3", std::nullopt},
    {"--3", std::nullopt},
    {"+-3", std::nullopt},
    {"$-3", std::nullopt},
    {"$+3", std::nullopt},
    {"3-", std::nullopt},
    {"$G", std::nullopt},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"4294967296", std::nullopt},
    {"99999999999", std::nullopt},
    {"$100000000", std::nullopt},
    {"$1000000000", std::nullopt},
    {"3 ", std::nullopt},
};

TEST(ConvertNumberToken, FollowsTheTokenRules) {
    for (const conversion& c : conversions) {
        std::int32_t value = 12345;
        const bool converted = lmpview::convert_number_token(
            c.token, static_cast<std::uint8_t>(std::strlen(c.token)), value);
        EXPECT_EQ(converted, c.value.has_value()) << "token \"" << c.token << '"';
        if (converted && c.value) {
            EXPECT_EQ(value, *c.value) << "token \"" << c.token << '"';
        }
    }
}

struct typed_number {
    const char* input;
    std::int16_t value;
};

// Each input is consumed to the end of its line, so the next one starts
// afresh. A lone LF is the host's line end and must end a line too.
const typed_number typed_numbers[] = {
    {"3\r\n", 3},
    {"  3  x\r\n", 3},
    {"\r\n\r\n\t\r\n4\r\n", 4},
    {"2\n", 2},
    {"\n\n3\n", 3},
    {"65537\r\n", 1},
    {"65540\r\n", 4},
    {"-65535\r\n", 1},
    {"32768\r\n", -32768},
    {"-2147483648\r\n", 0},
    {"$FFFF\r\n", -1},
    {"00000000000000000000000000000000"
     "1\r\n",
     0},
    {"7 and the rest of the line\r\n", 7},
};

TEST(ReadNumber, ReadsOneTokenPerLineAndWraps) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::dup2(ends[0], 0), 0);
    for (const typed_number& t : typed_numbers) {
        const std::string input(t.input);
        ASSERT_EQ(::write(ends[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
        EXPECT_EQ(lmpview::read_number(), t.value) << "input \"" << t.input << '"';
    }
    // A Ctrl-Z is never passed: every later read stops at it and gives 0.
    ASSERT_EQ(::write(ends[1],
                      "\x1a"
                      "5\r\n",
                      4),
              4);
    EXPECT_EQ(lmpview::read_number(), 0);
    EXPECT_EQ(lmpview::read_number(), 0);
}

} // namespace
