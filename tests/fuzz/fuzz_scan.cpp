// fogfix's scan_and_rewrite on a stream over an archive in memory, against
// the plain reference: the same count and the same bytes afterwards. The
// archive's examined part is then given to the rule over blocks in blocks of
// one length, laid anywhere about the 64-byte chunks of the x86-64 search:
// the same names as the reference's.
//
// Input: a pattern byte and two bytes whose low 12 bits are the length of a
// filler that stands in front, then the archive's last bytes. Most of those are mapped onto the
// bytes the scan cares about, so that names, near misses and line feeds are
// common; the filler length moves the start offset across them. The top
// four bits of the second byte choose the block length, and the pattern byte
// divided by 3 the place in memory.
#include "name_search.hpp"
#include "scan_and_rewrite.hpp"
#include "scan_reference.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

struct memory_file {
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
};

ssize_t read_memory(void* cookie, char* into, std::size_t count) {
    auto& file = *static_cast<memory_file*>(cookie);
    const std::size_t done =
        file.position >= file.bytes.size() ? 0 : std::min(count, file.bytes.size() - file.position);
    std::memcpy(into, file.bytes.data() + file.position, done);
    file.position += done;
    return static_cast<ssize_t>(done);
}

ssize_t write_memory(void* cookie, const char* from, std::size_t count) {
    auto& file = *static_cast<memory_file*>(cookie);
    if (file.position + count > file.bytes.size()) {
        file.bytes.resize(file.position + count);
    }
    std::memcpy(file.bytes.data() + file.position, from, count);
    file.position += count;
    return static_cast<ssize_t>(count);
}

int seek_memory(void* cookie, off64_t* offset, int whence) {
    auto& file = *static_cast<memory_file*>(cookie);
    const off64_t base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? static_cast<off64_t>(file.position)
                                              : static_cast<off64_t>(file.bytes.size());
    if (base + *offset < 0) {
        return -1;
    }
    file.position = static_cast<std::size_t>(base + *offset);
    *offset = static_cast<off64_t>(file.position);
    return 0;
}

constexpr std::uint8_t alphabet[] = {0x42, 0x41, 0x4C, 0x33, 0x0A, 0x00, 0x62, 0x49};

// The filler repeats zeros, names, or the archive's own last bytes.
std::vector<std::uint8_t> archive_from(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> tail;
    for (std::size_t i = 3; i < size; ++i) {
        tail.push_back(data[i] < 0xC0 ? alphabet[data[i] % sizeof alphabet] : data[i]);
    }
    constexpr std::uint8_t name[] = {0x42, 0x41, 0x4C, 0x33};
    const std::size_t filler = static_cast<std::size_t>(data[1] & 0x0F) << 8 | data[2];
    std::vector<std::uint8_t> archive;
    archive.reserve(filler + tail.size());
    for (std::size_t i = 0; i < filler; ++i) {
        switch (tail.empty() ? 0 : data[0] % 3) {
        case 0:
            archive.push_back(0);
            break;
        case 1:
            archive.push_back(name[i % 4]);
            break;
        default:
            archive.push_back(tail[i % tail.size()]);
        }
    }
    archive.insert(archive.end(), tail.begin(), tail.end());
    return archive;
}

constexpr std::size_t block_lengths[] = {1,  2,  3,  4,  5,   7,   31,  63,
                                         64, 65, 66, 67, 100, 127, 128, 2048};

// Each block in memory of its own, which ends where the block ends, so that
// a read past a block is caught.
std::vector<off_t> names_in_blocks(const std::vector<std::uint8_t>& part, off_t start,
                                   std::size_t length, std::size_t shift) {
    constexpr std::align_val_t chunk_alignment{64};
    std::size_t at = 0;
    void* memory = nullptr;
    off_t names[fogfix::required_rewrites];
    const int found = fogfix::search_names(start, names, [&](const unsigned char*& bytes) {
        ::operator delete(memory, chunk_alignment);
        memory = nullptr;
        const std::size_t taken = std::min(length, part.size() - at);
        if (taken != 0) {
            memory = ::operator new(shift + taken, chunk_alignment);
            bytes = static_cast<unsigned char*>(memory) + shift;
            std::memcpy(static_cast<unsigned char*>(memory) + shift, part.data() + at, taken);
        }
        at += taken;
        return taken;
    });
    ::operator delete(memory, chunk_alignment);
    return {names, names + found};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return -1;
    }
    const std::vector<std::uint8_t> archive = archive_from(data, size);
    memory_file file;
    file.bytes = archive;
    std::vector<std::uint8_t> expected = archive;
    const int expected_count = reference::scan_and_rewrite(expected);

    FILE* const stream =
        fopencookie(&file, "rb+", {read_memory, write_memory, seek_memory, nullptr});
    if (stream == nullptr) {
        std::abort();
    }
    const int count = scan_and_rewrite(stream);
    std::fclose(stream);
    if (count != expected_count || file.bytes != expected) {
        std::fprintf(stderr, "scan gave %d for %zu bytes, reference %d; bytes %s\n", count,
                     file.bytes.size(), expected_count,
                     file.bytes == expected ? "agree" : "differ");
        std::abort();
    }

    const auto start = static_cast<std::size_t>(
        reference::start_offset(static_cast<std::int32_t>(archive.size())));
    const std::vector<std::uint8_t> part(archive.begin() + std::min(start, archive.size()),
                                         archive.end());
    const std::size_t length = block_lengths[data[1] >> 4];
    const std::vector<off_t> names =
        names_in_blocks(part, static_cast<off_t>(start), length, data[0] / 3 % 64);
    std::vector<off_t> expected_names;
    for (const std::size_t name : reference::names_found(archive, start)) {
        expected_names.push_back(static_cast<off_t>(name));
    }
    if (names != expected_names) {
        std::fprintf(stderr, "the rule over blocks of %zu found %zu names, the reference %zu\n",
                     length, names.size(), expected_names.size());
        std::abort();
    }
    return 0;
}
