// Where one byte value occurs in a block, on x86-64, where SSE2 is always
// there: every occurrence among 64 bytes is found at once, as a bit mask,
// and the mask is then walked. A search that starts over after each
// occurrence costs more than the bytes between them when the value is as
// common as 0x42 is in real archives, about one byte in fifty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

namespace fogfix::byte_masks {

constexpr std::size_t chunk_size = 64;

// Bit i of a mask is set when byte i from its start is the value.
inline std::uint64_t of_chunk(const unsigned char* chunk, unsigned char value) {
    const __m128i values = _mm_set1_epi8(static_cast<char>(value));
    const auto* const parts = reinterpret_cast<const __m128i*>(chunk);
    const auto part_mask = [&](int part) {
        const __m128i found = _mm_cmpeq_epi8(_mm_load_si128(parts + part), values);
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(found)));
    };
    return part_mask(0) | part_mask(1) << 16 | part_mask(2) << 32 | part_mask(3) << 48;
}

inline std::uint64_t of_bytes(const unsigned char* from, const unsigned char* to,
                              unsigned char value) {
    std::uint64_t mask = 0;
    for (const unsigned char* at = from; at != to; ++at) {
        mask |= static_cast<std::uint64_t>(*at == value) << (at - from);
    }
    return mask;
}

// Inlined at each of its three calls, so that take is inlined in each too.
template <typename Take>
[[gnu::always_inline]] inline bool walk(const unsigned char* start, std::uint64_t mask,
                                        Take& take) {
    for (; mask != 0; mask &= mask - 1) {
        if (take(start + static_cast<unsigned>(__builtin_ctzll(mask)))) {
            return true;
        }
    }
    return false;
}

// Calls take(at) for each byte `value` from `block` to `end`, in order,
// until it returns true; gives whether it did. The bytes up to the block's
// first 64-byte boundary in memory make the first mask, so that the chunks
// after them are read with aligned loads, and those after the last whole
// chunk make the last.
template <typename Take>
bool for_each(unsigned char value, const unsigned char* block, const unsigned char* end,
              Take take) {
    const auto misalignment = reinterpret_cast<std::uintptr_t>(block) % chunk_size;
    const auto length = static_cast<std::size_t>(end - block);
    const std::size_t head = misalignment == 0 ? 0 : chunk_size - misalignment;
    const unsigned char* chunk = block + (head < length ? head : length);
    if (walk(block, of_bytes(block, chunk, value), take)) {
        return true;
    }
    for (auto chunks = static_cast<std::size_t>(end - chunk) / chunk_size; chunks != 0; --chunks) {
        if (walk(chunk, of_chunk(chunk, value), take)) {
            return true;
        }
        chunk += chunk_size;
    }
    return walk(chunk, of_bytes(chunk, end, value), take);
}

} // namespace fogfix::byte_masks
