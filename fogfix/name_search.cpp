#include "name_search.hpp"
#include "start_offset.hpp"

#if defined(__SSE2__)
#include "byte_masks.hpp"
#endif

// The real-mode build has one 64 KiB segment for code, data and stack. On
// the hosts, blocks of 128 KiB took the least time: fewer reads than smaller
// ones, while a block and the system's copy it comes from still fit a
// core's cache, which larger ones overflow.
#ifndef FOGFIX_BLOCK_SIZE
#if defined(__MSDOS__)
#define FOGFIX_BLOCK_SIZE 32768
#else
#define FOGFIX_BLOCK_SIZE 131072
#endif
#endif

namespace fogfix {

namespace {

constexpr std::size_t block_size = FOGFIX_BLOCK_SIZE;

// Aligned, so that the 64-byte chunks in which byte_masks.hpp looks for lead
// bytes lie at multiples of 64 in the file too.
alignas(64) unsigned char block[block_size];

} // namespace

#if defined(__SSE2__)

// A candidate passed here is taken as three bytes long, so `next` lies four
// bytes on from its lead byte, and a line feed among them is only looked
// for when a lead byte comes before `next`: one as the candidate's first
// byte ends it before any lead byte that follows, one as its second before
// a lead byte right after it. A name holds no line feed, so a candidate
// that is not a name stays one whether or not it has one. The first lead
// byte passed lies at or after `next`, so one before `next` always comes
// after a candidate taken whole.
const unsigned char* next_lead_to_read(const unsigned char* next, const unsigned char* end) {
    // Whether a lead byte is among the three bytes after the last lead
    // byte taken, four before `next`, and no line feed ends that
    // candidate before it.
    const auto consumed = [&](const unsigned char* lead) {
        return lead < next && next[-3] != line_feed && (next[-2] != line_feed || lead != next - 1);
    };
    // The lead bytes up to three before the end have their candidates whole
    // within the block.
    const unsigned char* const whole_before = end - next > tail_length ? end - tail_length : next;
    const unsigned char* to_read = nullptr;
    byte_masks::for_each(original_name[0], next, whole_before, [&](const unsigned char* lead) {
        if (consumed(lead)) {
            return false;
        }
        if (std::memcmp(lead, original_name, sizeof original_name) == 0) {
            to_read = lead;
            return true;
        }
        next = lead + 1 + tail_length;
        return false;
    });
    for (const unsigned char* lead = whole_before; to_read == nullptr && lead != end; ++lead) {
        if (*lead == original_name[0] && !consumed(lead)) {
            to_read = lead;
        }
    }
    return to_read;
}

#endif

// Each block covers the file offsets from a multiple of the block size, so
// that reads after the first are whole blocks and a block's edges lie at the
// same offsets in every run. The file ends where it ended when it was
// measured, so a file that grows, or a device that never ends, cannot keep
// the scan going.
int find_names(FILE* archive, off_t (&names)[required_rewrites]) {
    if (fseeko(archive, 0, SEEK_END) != 0) {
        return 0;
    }
    const off_t size = ftello(archive);
    if (size < 0) {
        return 0;
    }
    const off_t start = start_offset(size);
    if (fseeko(archive, start, SEEK_SET) != 0) {
        return 0;
    }
    off_t at = start;
    return search_names(start, names, [&](const unsigned char*& bytes) -> std::size_t {
        if (at >= size) {
            return 0;
        }
        const std::size_t into = static_cast<std::size_t>(at) % block_size;
        const off_t left = size - at;
        const std::size_t room = block_size - into;
        const std::size_t wanted =
            left < static_cast<off_t>(room) ? static_cast<std::size_t>(left) : room;
        bytes = block + into;
        const std::size_t length = std::fread(block + into, 1, wanted, archive);
        // A short block means an early end of the file or a failed read:
        // either way nothing after it can be examined.
        at = length < wanted ? size : at + static_cast<off_t>(length);
        return length;
    });
}

} // namespace fogfix
