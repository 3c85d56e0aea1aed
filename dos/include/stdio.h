// Buffered streams on MS-DOS handles: binary only, with no line-end or
// Ctrl-Z translation. A program that wants CR LF writes it, and one that
// reads text drops CR and stops at Ctrl-Z itself.
//
// One disk file can be open at a time. Its 4 KiB buffer is a window on the
// file: reads, writes and seeks inside it touch no disk, and changed bytes
// reach the file when the window moves, on fflush and on fclose. An fread of
// a window's worth or more goes straight into the caller's memory, so a
// program that reads in large blocks costs one MS-DOS call per block.
#pragma once

#include <stddef.h>
#include <sys/types.h>

#define EOF (-1)
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2

extern "C" {

struct FILE {
    unsigned char* buffer;
    unsigned short capacity;
    // The window holds the file's bytes from window_start on: filled of
    // them are valid, position is the stream's place among them.
    unsigned short position;
    unsigned short filled;
    // Bytes changed in the window and not yet written: [dirty_from, dirty_to).
    unsigned short dirty_from;
    unsigned short dirty_to;
    unsigned short handle;
    unsigned short flags;
    off_t window_start;
};

extern FILE* stdin;
extern FILE* stdout;
extern FILE* stderr;
#define stdin stdin
#define stdout stdout
#define stderr stderr

FILE* fopen(const char* path, const char* mode);
int fclose(FILE* stream);
int fflush(FILE* stream);
int fseeko(FILE* stream, off_t offset, int whence);
off_t ftello(FILE* stream);
size_t fread(void* destination, size_t size, size_t count, FILE* stream);
size_t fwrite(const void* source, size_t size, size_t count, FILE* stream);
int fputs(const char* text, FILE* stream);
int feof(FILE* stream);
int ferror(FILE* stream);
int fileno(FILE* stream);

// Refills the window and returns its first byte, or EOF.
int dos_refill_and_getc(FILE* stream);

// getc is inline because a scan calls it once per byte.
inline int getc(FILE* stream) {
    return stream->position < stream->filled ? stream->buffer[stream->position++]
                                             : dos_refill_and_getc(stream);
}
}
