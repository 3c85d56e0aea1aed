// lmpview's conversion of a console token against the reference written
// from the rule: the same verdict and, when it is a number, the same value.
#include "number_token.hpp"
#include "number_token_reference.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The console hands over tokens of at most 32 characters; the
    // conversion takes any length its argument can say.
    if (size > UINT8_MAX) {
        return -1;
    }
    const char* const token = reinterpret_cast<const char*>(data);
    constexpr std::int32_t untouched = 0x5A5A5A5A;
    std::int32_t value = untouched;
    const bool converted =
        lmpview::convert_number_token(token, static_cast<std::uint8_t>(size), value);
    const auto expected = reference::convert_number(std::string_view(token, size));
    if (converted != expected.has_value() || (converted && value != *expected) ||
        (!converted && value != untouched)) {
        std::abort();
    }
    return 0;
}
