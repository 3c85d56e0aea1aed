// The streams of <stdio.h> on MS-DOS handles (see the header: only
// standard input is buffered).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dos_int21.hpp>

namespace {

enum : unsigned short {
    in_use = 1,
    at_end = 2,
    failed = 4,
};

constexpr unsigned short input_size = 128;
// The most one read or write asks of the system, so that a count always
// fits CX.
constexpr unsigned short largest_transfer = 32768;

unsigned char input_buffer[input_size];

FILE streams[] = {
    {input_buffer, input_size, 0, 0, 0, in_use},
    {nullptr, 0, 0, 0, 1, in_use},
    {nullptr, 0, 0, 0, 2, in_use},
    {nullptr, 0, 0, 0, 0, 0},
};
FILE& disk_file = streams[3];

// Function 42h: moves the MS-DOS file position, by method 0 from the start,
// 1 from the current position, 2 from the end, and gives the new position.
bool move_file_position(FILE* stream, off_t offset, int method, off_t& result) {
    auto raw = static_cast<std::uint32_t>(offset);
    dos::registers r{.ax = static_cast<std::uint16_t>(0x4200 | method),
                     .bx = stream->handle,
                     .cx = static_cast<std::uint16_t>(raw >> 16),
                     .dx = static_cast<std::uint16_t>(raw)};
    if (dos::int21(r) != 0) {
        stream->flags |= failed;
        return false;
    }
    result = static_cast<off_t>((static_cast<std::uint32_t>(r.dx) << 16) | r.ax);
    return true;
}

// Function 3Fh or 40h, as many times as it takes to move count bytes, until
// the system moves fewer than asked: the end of a file or of a typed line,
// or a full disk, which sets the flag short_means. A refused call marks the
// stream failed. Gives the number of bytes moved.
size_t transfer(FILE* stream, std::uint8_t function, const unsigned char* at, size_t count,
                unsigned short short_means) {
    size_t moved = 0;
    while (moved < count) {
        const size_t left = count - moved;
        const auto asked =
            static_cast<std::uint16_t>(left < largest_transfer ? left : largest_transfer);
        dos::registers r{.ax = static_cast<std::uint16_t>(function << 8),
                         .bx = stream->handle,
                         .cx = asked,
                         .dx = dos::offset_of(at + moved)};
        if (dos::int21(r) != 0) {
            stream->flags |= failed;
            break;
        }
        moved += r.ax;
        if (r.ax < asked) {
            stream->flags |= short_means;
            break;
        }
    }
    return moved;
}

} // namespace

extern "C" {

FILE* stdin = &streams[0];
FILE* stdout = &streams[1];
FILE* stderr = &streams[2];

// Only existing files are opened: "r" for reading, "r+" (with or without
// "b") for reading and writing. Neither creates nor truncates.
FILE* fopen(const char* path, const char* mode) {
    if (mode[0] != 'r' || (disk_file.flags & in_use) != 0) {
        return nullptr;
    }
    std::uint8_t access = std::memchr(mode, '+', std::strlen(mode)) != nullptr ? 2 : 0;
    dos::registers r{.ax = static_cast<std::uint16_t>(0x3D00 | access), .dx = dos::offset_of(path)};
    if (dos::int21(r) != 0) {
        return nullptr;
    }
    disk_file.handle = r.ax;
    disk_file.flags = in_use;
    return &disk_file;
}

int fclose(FILE* stream) {
    dos::registers r{.ax = 0x3E00, .bx = stream->handle};
    stream->flags = 0;
    return dos::int21(r) == 0 ? 0 : EOF;
}

int fflush(FILE*) {
    return 0;
}

int fseeko(FILE* stream, off_t offset, int whence) {
    off_t ignored;
    if (!move_file_position(stream, offset, whence, ignored)) {
        return -1;
    }
    stream->flags &= ~at_end;
    return 0;
}

off_t ftello(FILE* stream) {
    off_t position;
    return move_file_position(stream, 0, SEEK_CUR, position) ? position : -1;
}

int dos_refill_and_getc(FILE* stream) {
    stream->position = 0;
    stream->filled =
        static_cast<unsigned short>(transfer(stream, 0x3F, stream->buffer, stream->capacity, 0));
    if (stream->filled == 0) {
        stream->flags |= at_end;
        return EOF;
    }
    return stream->buffer[stream->position++];
}

size_t fread(void* destination, size_t size, size_t count, FILE* stream) {
    const size_t got =
        transfer(stream, 0x3F, static_cast<unsigned char*>(destination), size * count, at_end);
    return size == 0 ? 0 : got / size;
}

size_t fwrite(const void* source, size_t size, size_t count, FILE* stream) {
    const size_t put =
        transfer(stream, 0x40, static_cast<const unsigned char*>(source), size * count, failed);
    return size == 0 ? 0 : put / size;
}

int fputs(const char* text, FILE* stream) {
    size_t length = std::strlen(text);
    return fwrite(text, 1, length, stream) == length ? 0 : EOF;
}

int feof(FILE* stream) {
    return (stream->flags & at_end) != 0;
}

int ferror(FILE* stream) {
    return (stream->flags & failed) != 0;
}

int fileno(FILE* stream) {
    return stream->handle;
}
}
