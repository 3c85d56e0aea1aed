// The buffered streams of <stdio.h> on MS-DOS handles (see the header for
// the window each stream keeps on its file).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dos_int21.hpp>

namespace {

enum : unsigned short {
    in_use = 1,
    // Standard input and output: never positioned, and their window starts
    // over after every read or write.
    sequential = 2,
    dirty = 4,
    at_end = 8,
    failed = 16,
    // Standard output asks on first use whether it is a character device;
    // the console then sees every write at once.
    device_unknown = 32,
    unbuffered = 64,
};

constexpr unsigned short input_size = 128;
constexpr unsigned short output_size = 256;
// A program that reads in large blocks reads straight into them (see
// fread), so the disk file's own window can stay small.
constexpr unsigned short file_size = 4096;
constexpr unsigned short largest_transfer = 32768;
// Standard error hands every write to the system at once, a longer one in
// pieces of this size.
constexpr unsigned short error_size = 128;

unsigned char input_buffer[input_size];
unsigned char output_buffer[output_size];
unsigned char file_buffer[file_size];
unsigned char error_buffer[error_size];

FILE streams[] = {
    {input_buffer, input_size, 0, 0, 0, 0, 0, in_use | sequential, 0},
    {output_buffer, output_size, 0, 0, 0, 0, 1, in_use | sequential | device_unknown, 0},
    {file_buffer, file_size, 0, 0, 0, 0, 0, 0, 0},
    {error_buffer, error_size, 0, 0, 0, 0, 2, in_use | sequential | unbuffered, 0},
};
FILE& disk_file = streams[2];

bool fail(FILE* stream) {
    stream->flags |= failed;
    return false;
}

// Function 42h: moves the MS-DOS file position, method 0 from the start,
// 2 from the end, and gives the new position.
bool move_file_position(FILE* stream, off_t offset, std::uint8_t method, off_t& result) {
    auto raw = static_cast<std::uint32_t>(offset);
    dos::registers r{.ax = static_cast<std::uint16_t>(0x4200 | method),
                     .bx = stream->handle,
                     .cx = static_cast<std::uint16_t>(raw >> 16),
                     .dx = static_cast<std::uint16_t>(raw)};
    if (dos::int21(r) != 0) {
        return fail(stream);
    }
    result = static_cast<off_t>((static_cast<std::uint32_t>(r.dx) << 16) | r.ax);
    return true;
}

bool transfer(FILE* stream, std::uint8_t function, unsigned char* at, unsigned short count,
              unsigned short& done) {
    dos::registers r{.ax = static_cast<std::uint16_t>(function << 8),
                     .bx = stream->handle,
                     .cx = count,
                     .dx = dos::offset_of(at)};
    if (dos::int21(r) != 0) {
        return fail(stream);
    }
    done = r.ax;
    return true;
}

// Writes the changed bytes of the window; a short write is a failure.
bool write_back(FILE* stream) {
    if ((stream->flags & dirty) == 0) {
        return true;
    }
    stream->flags &= ~dirty;
    off_t ignored;
    if ((stream->flags & sequential) == 0 &&
        !move_file_position(stream, stream->window_start + stream->dirty_from, 0, ignored)) {
        return false;
    }
    unsigned short count = stream->dirty_to - stream->dirty_from;
    unsigned short done = 0;
    if (!transfer(stream, 0x40, stream->buffer + stream->dirty_from, count, done)) {
        return false;
    }
    if ((stream->flags & sequential) != 0) {
        stream->position = stream->filled = 0;
    }
    return done == count || fail(stream);
}

// Starts an empty window at the stream's place.
bool move_window(FILE* stream) {
    if (!write_back(stream)) {
        return false;
    }
    stream->window_start += stream->position;
    stream->position = stream->filled = 0;
    return true;
}

// A read of at least a window's worth skips the window: the bytes go
// straight from the file to the caller, and the empty window follows them.
size_t read_past_window(FILE* stream, unsigned char* to, size_t wanted) {
    off_t ignored;
    if (!move_window(stream) || !move_file_position(stream, stream->window_start, 0, ignored)) {
        return 0;
    }
    auto count = static_cast<unsigned short>(wanted < largest_transfer ? wanted : largest_transfer);
    unsigned short done = 0;
    if (!transfer(stream, 0x3F, to, count, done)) {
        return 0;
    }
    if (done == 0) {
        stream->flags |= at_end;
    }
    stream->window_start += done;
    return done;
}

bool is_character_device(unsigned short handle) {
    dos::registers r{.ax = 0x4400, .bx = handle};
    return dos::int21(r) == 0 && (r.dx & 0x80) != 0;
}

} // namespace

extern "C" {

FILE* stdin = &streams[0];
FILE* stdout = &streams[1];
FILE* stderr = &streams[3];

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
    disk_file.position = disk_file.filled = 0;
    disk_file.window_start = 0;
    return &disk_file;
}

int fclose(FILE* stream) {
    bool written = write_back(stream);
    dos::registers r{.ax = 0x3E00, .bx = stream->handle};
    bool closed = dos::int21(r) == 0;
    stream->flags = 0;
    return written && closed ? 0 : EOF;
}

int fflush(FILE* stream) {
    if (stream != nullptr) {
        return write_back(stream) ? 0 : EOF;
    }
    int result = 0;
    for (FILE& each : streams) {
        if ((each.flags & in_use) != 0 && fflush(&each) != 0) {
            result = EOF;
        }
    }
    return result;
}

int fseeko(FILE* stream, off_t offset, int whence) {
    if ((stream->flags & sequential) != 0) {
        return -1;
    }
    off_t target = offset;
    if (whence == SEEK_CUR) {
        target += stream->window_start + stream->position;
    } else if (whence == SEEK_END) {
        off_t length;
        if (!write_back(stream) || !move_file_position(stream, 0, 2, length)) {
            return -1;
        }
        target += length;
    }
    if (target < 0) {
        return -1;
    }
    stream->flags &= ~at_end;
    off_t into_window = target - stream->window_start;
    if (into_window >= 0 && into_window <= stream->filled) {
        stream->position = static_cast<unsigned short>(into_window);
        return 0;
    }
    if (!write_back(stream)) {
        return -1;
    }
    stream->window_start = target;
    stream->position = stream->filled = 0;
    return 0;
}

off_t ftello(FILE* stream) {
    if ((stream->flags & sequential) != 0) {
        return -1;
    }
    return stream->window_start + stream->position;
}

int dos_refill_and_getc(FILE* stream) {
    if (!move_window(stream)) {
        return EOF;
    }
    off_t ignored;
    if ((stream->flags & sequential) == 0 &&
        !move_file_position(stream, stream->window_start, 0, ignored)) {
        return EOF;
    }
    unsigned short done = 0;
    if (!transfer(stream, 0x3F, stream->buffer, stream->capacity, done)) {
        return EOF;
    }
    if (done == 0) {
        stream->flags |= at_end;
        return EOF;
    }
    stream->filled = done;
    return stream->buffer[stream->position++];
}

size_t fread(void* destination, size_t size, size_t count, FILE* stream) {
    auto* to = static_cast<unsigned char*>(destination);
    size_t wanted = size * count;
    size_t got = 0;
    while (got < wanted) {
        if (stream->position == stream->filled) {
            if (wanted - got >= stream->capacity && (stream->flags & sequential) == 0) {
                size_t direct = read_past_window(stream, to + got, wanted - got);
                got += direct;
                if (direct == 0) {
                    break;
                }
                continue;
            }
            int first = dos_refill_and_getc(stream);
            if (first == EOF) {
                break;
            }
            to[got++] = static_cast<unsigned char>(first);
            continue;
        }
        size_t piece = stream->filled - stream->position;
        if (piece > wanted - got) {
            piece = wanted - got;
        }
        std::memcpy(to + got, stream->buffer + stream->position, piece);
        stream->position += static_cast<unsigned short>(piece);
        got += piece;
    }
    return size == 0 ? 0 : got / size;
}

size_t fwrite(const void* source, size_t size, size_t count, FILE* stream) {
    if ((stream->flags & device_unknown) != 0) {
        stream->flags &= ~device_unknown;
        if (is_character_device(stream->handle)) {
            stream->flags |= unbuffered;
        }
    }
    auto* from = static_cast<const unsigned char*>(source);
    size_t wanted = size * count;
    size_t put = 0;
    while (put < wanted) {
        if (stream->position == stream->capacity && !move_window(stream)) {
            break;
        }
        size_t piece = stream->capacity - stream->position;
        if (piece > wanted - put) {
            piece = wanted - put;
        }
        auto from_here = stream->position;
        auto to_here = static_cast<unsigned short>(from_here + piece);
        if ((stream->flags & dirty) == 0) {
            stream->flags |= dirty;
            stream->dirty_from = from_here;
            stream->dirty_to = to_here;
        } else {
            if (from_here < stream->dirty_from) {
                stream->dirty_from = from_here;
            }
            if (to_here > stream->dirty_to) {
                stream->dirty_to = to_here;
            }
        }
        std::memcpy(stream->buffer + from_here, from + put, piece);
        stream->position = to_here;
        if (to_here > stream->filled) {
            stream->filled = to_here;
        }
        put += piece;
    }
    if ((stream->flags & unbuffered) != 0 && !write_back(stream)) {
        return 0;
    }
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

// Called by the process end: what a program left in its streams still
// reaches the file or the console, and a disk file is closed.
void dos_close_streams() {
    fflush(nullptr);
    if ((disk_file.flags & in_use) != 0) {
        fclose(&disk_file);
    }
}
}
