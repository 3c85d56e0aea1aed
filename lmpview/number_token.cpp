#include "number_token.hpp"

namespace lmpview {

namespace {

// The digit's value, or 16 when it is no hexadecimal digit.
std::uint8_t hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint8_t>(c - '0');
    }
    c = static_cast<char>(c | 0x20);
    if (c >= 'a' && c <= 'f') {
        return static_cast<std::uint8_t>(c - 'a' + 10);
    }
    return 16;
}

} // namespace

bool convert_number_token(const char* token, std::uint8_t length, std::int32_t& value) {
    std::uint8_t i = 0;
    bool negative = false;
    if (i < length && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    const bool hexadecimal = i < length && token[i] == '$';
    if (hexadecimal) {
        ++i;
    }
    if (i == length) {
        return false;
    }
    // Decimal magnitudes are bounded by the signed range, so -2147483648 is
    // the one value whose magnitude goes past 2147483647.
    const std::uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    std::uint32_t magnitude = 0;
    for (; i < length; ++i) {
        const std::uint8_t digit = hex_digit(token[i]);
        if (hexadecimal) {
            if (digit > 15 || magnitude > 0x0FFFFFFFu) {
                return false;
            }
            magnitude = magnitude << 4 | digit;
        } else {
            if (digit > 9 || magnitude > (limit - digit) / 10) {
                return false;
            }
            magnitude = magnitude * 10 + digit;
        }
    }
    // Negation in unsigned arithmetic, so that -$80000000 and -2147483648
    // do not overflow.
    value = static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
    return true;
}

} // namespace lmpview
