// The number rule of lmpview's console, written once more from the rule
// itself with the full library, to check the real conversion against.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

namespace reference {

// An optional sign, then decimal digits, or "$" and hexadecimal digits,
// and nothing else. Decimal values must lie in the signed 32-bit range;
// hexadecimal ones may use 32 bits, leading zeros aside, are read as two's
// complement and are then negated by "-" without a range test.
inline std::optional<std::int32_t> convert_number(std::string_view token) {
    bool negative = false;
    if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
        negative = token.front() == '-';
        token.remove_prefix(1);
    }
    const bool hexadecimal = !token.empty() && token.front() == '$';
    if (hexadecimal) {
        token.remove_prefix(1);
    }
    constexpr std::string_view decimal_digits = "0123456789";
    constexpr std::string_view hexadecimal_digits = "0123456789abcdefABCDEF";
    const std::string_view allowed = hexadecimal ? hexadecimal_digits : decimal_digits;
    if (token.empty() || token.find_first_not_of(allowed) != std::string_view::npos) {
        return std::nullopt;
    }
    token.remove_prefix(std::min(token.find_first_not_of('0'), token.size()));
    if (token.size() > (hexadecimal ? 8u : 10u)) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    for (const char c : token) {
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        magnitude = magnitude * (hexadecimal ? 16 : 10) + digit;
    }
    if (hexadecimal) {
        const auto bits = static_cast<std::uint32_t>(magnitude);
        return static_cast<std::int32_t>(negative ? 0u - bits : bits);
    }
    const std::int64_t signed_value =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    if (signed_value < INT32_MIN || signed_value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(signed_value);
}

} // namespace reference
