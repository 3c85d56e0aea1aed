// The conversion of one console token to a number, apart from the stream
// that collects the token, so that it can be checked on its own.
#pragma once

#include <cstdint>

namespace lmpview {

// A token is an optional "+" or "-", then decimal digits or "$" and
// hexadecimal digits, and nothing else. Decimal values must fit a signed
// 32-bit integer; hexadecimal ones must fit 32 bits and are read as two's
// complement, so $FFFFFFFF is -1. False, with value untouched, for anything
// else.
bool convert_number_token(const char* token, std::uint8_t length, std::int32_t& value);

} // namespace lmpview
