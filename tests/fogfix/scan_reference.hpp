// fogfix's scan written once more, plainly, over bytes in memory: from the
// start offset, a lead byte 0x42 takes up to three more bytes (fewer when a
// line feed or the end comes first) and matches when they are "AL3"; the
// first five matches are rewritten to "IFOG", and only when there are five.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace reference {

// The quotient plus the remainder of 19 x size / 20, in the 32-bit signed
// arithmetic the rule was made for.
inline std::int32_t start_offset(std::int32_t size) {
    const std::int32_t product = 19 * size;
    return product / 20 + product % 20;
}

// Where the first five names from `from` on begin, fewer if there are fewer.
inline std::vector<std::size_t> names_found(const std::vector<std::uint8_t>& archive,
                                            std::size_t from) {
    std::size_t next = from;
    std::vector<std::size_t> names;
    while (names.size() < 5 && next < archive.size()) {
        const std::size_t lead = next++;
        if (archive[lead] != 0x42) {
            continue;
        }
        std::vector<std::uint8_t> candidate;
        while (candidate.size() < 3 && next < archive.size()) {
            candidate.push_back(archive[next++]);
            if (candidate.back() == 0x0A) {
                break;
            }
        }
        if (candidate == std::vector<std::uint8_t>{0x41, 0x4C, 0x33}) {
            names.push_back(lead);
        }
    }
    return names;
}

// Rewrites the archive in place and returns the number of rewrites: 5 or 0.
inline int scan_and_rewrite(std::vector<std::uint8_t>& archive) {
    const auto size = static_cast<std::int32_t>(archive.size());
    const std::vector<std::size_t> names =
        names_found(archive, static_cast<std::size_t>(start_offset(size)));
    if (names.size() < 5) {
        return 0;
    }
    for (const std::size_t at : names) {
        archive[at] = 0x49;
        archive[at + 1] = 0x46;
        archive[at + 2] = 0x4F;
        archive[at + 3] = 0x47;
    }
    return 5;
}

} // namespace reference
