#pragma once

#include <cstdio>

// Where the scan of an archive of `size` bytes starts: 19 x ceil(size / 20).
// For the sizes at which 19 x size fits in 32 signed bits this is the
// quotient plus the remainder of 19 x size / 20, the rule the patch was
// made for; written this way it never overflows, whatever the width of off_t.
inline constexpr off_t start_offset(off_t size) {
    const off_t twentieths = size / 20 + (size % 20 != 0 ? 1 : 0);
    return 19 * twentieths;
}
