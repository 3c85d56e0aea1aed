#include "name_search.hpp"
#include "start_offset.hpp"

#include <cstddef>
#include <cstring>

// The real-mode build has one 64 KiB segment for code, data and stack and
// may choose a smaller block.
#ifndef FOGFIX_BLOCK_SIZE
#define FOGFIX_BLOCK_SIZE 32768
#endif

namespace fogfix {

namespace {

constexpr unsigned char lead_byte = original_name[0];
constexpr int tail_length = 3;
constexpr const unsigned char* name_tail = original_name + 1;
constexpr unsigned char line_feed = 0x0A;
constexpr std::size_t block_size = FOGFIX_BLOCK_SIZE;

unsigned char block[block_size];

} // namespace

// Reads the examined part once, front to back, and notes where the first
// five names begin. The result is the same as reading one byte at a time:
// after each lead byte up to three bytes are consumed, fewer when a line feed
// or the end of the file comes first, and those bytes never start a
// candidate of their own, even when the candidate runs on into the next block.
// The file ends where it ended when it was measured, so a file that grows,
// or a device that never ends, cannot keep the scan going.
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
    int found = 0;
    int pending = 0;
    bool matching = false;
    off_t lead_at = 0;
    off_t block_offset = start;
    while (block_offset < size) {
        const off_t left = size - block_offset;
        const std::size_t wanted =
            left < static_cast<off_t>(block_size) ? static_cast<std::size_t>(left) : block_size;
        const std::size_t length = std::fread(block, 1, wanted, archive);
        const unsigned char* next = block;
        const unsigned char* const end = block + length;
        while (next != end) {
            if (pending == 0) {
                next = static_cast<const unsigned char*>(std::memchr(next, lead_byte, end - next));
                if (next == nullptr) {
                    break;
                }
                lead_at = block_offset + (next - block);
                ++next;
                pending = tail_length;
                matching = true;
                continue;
            }
            const unsigned char byte = *next++;
            matching = matching && byte == name_tail[tail_length - pending];
            pending = byte == line_feed ? 0 : pending - 1;
            if (pending == 0 && matching) {
                names[found++] = lead_at;
                if (found == required_rewrites) {
                    return found;
                }
            }
        }
        // A short block means an early end of the file or a failed read:
        // either way nothing more can be examined.
        if (length < wanted) {
            break;
        }
        block_offset += static_cast<off_t>(length);
    }
    return found;
}

} // namespace fogfix
