// fogfix's scan: where the first five names 0x42 "AL3" of the examined part
// of the archive begin, found by the rule of reading one byte at a time.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <sys/types.h>

namespace fogfix {

constexpr int required_rewrites = 5;
inline constexpr unsigned char original_name[4] = {0x42, 0x41, 0x4C, 0x33};
// After a lead byte the rule reads this many bytes more, fewer when a line
// feed comes first.
inline constexpr int tail_length = 3;
inline constexpr unsigned char line_feed = 0x0A;

// Reads the archive from its start offset to its end and notes where the
// first five names begin. Gives how many it found: fewer than five when the
// file ends first or a positioning or a read fails.
int find_names(FILE* archive, off_t (&names)[required_rewrites]);

// The first lead byte from `next` on whose candidate is read byte by byte,
// or nullptr when the block holds none. On x86-64 only the candidates that
// are names or that the block's end cuts short are read so; the others are
// taken by the rule as they are passed.
#if defined(__SSE2__)
const unsigned char* next_lead_to_read(const unsigned char* next, const unsigned char* end);
#else
inline const unsigned char* next_lead_to_read(const unsigned char* next, const unsigned char* end) {
    return static_cast<const unsigned char*>(
        std::memchr(next, original_name[0], static_cast<std::size_t>(end - next)));
}
#endif

// The rule over the examined part from `start` on, as next_block hands it
// over: each call points its argument at the next block and gives the
// block's length, 0 at the end. After each lead byte up to three bytes are
// consumed, fewer when a line feed comes first, and those bytes never start
// a candidate of their own, even when the candidate runs on into the next
// block. Notes where the first five names begin and gives how many it found.
template <typename NextBlock>
int search_names(off_t start, off_t (&names)[required_rewrites], NextBlock next_block) {
    int found = 0;
    // The candidate being read: where its lead byte is, how many of its
    // bytes are still to come and whether those so far match.
    off_t lead_at = 0;
    int pending = 0;
    bool matching = false;
    off_t offset = start;
    const unsigned char* bytes = nullptr;
    for (std::size_t length; found != required_rewrites && (length = next_block(bytes)) != 0;
         offset += static_cast<off_t>(length)) {
        const unsigned char* const end = bytes + length;
        for (const unsigned char* next = bytes;;) {
            while (pending != 0 && next != end) {
                const unsigned char byte = *next++;
                matching = matching && byte == original_name[1 + tail_length - pending];
                pending = byte == line_feed ? 0 : pending - 1;
                if (pending == 0 && matching) {
                    names[found++] = lead_at;
                }
            }
            if (found == required_rewrites || (next = next_lead_to_read(next, end)) == nullptr) {
                break;
            }
            lead_at = offset + (next - bytes);
            pending = tail_length;
            matching = true;
            ++next;
        }
    }
    return found;
}

} // namespace fogfix
