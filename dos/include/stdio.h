// Streams on MS-DOS handles: binary only, with no line-end or Ctrl-Z
// translation. A program that wants CR LF writes it, and one that reads text
// drops CR and stops at Ctrl-Z itself.
//
// Only standard input keeps a buffer, for getc. Everything else goes
// straight to the system: fread and fwrite are MS-DOS reads and writes
// into and out of the caller's memory, fseeko and ftello the system's own
// file position. So nothing is ever held back, a write the system refuses
// fails at that fwrite, and fflush has nothing to do. One disk file can be
// open at a time.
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
    // Of the bytes the last read put into the buffer, filled are valid and
    // position is the next to take.
    unsigned short position;
    unsigned short filled;
    unsigned short handle;
    unsigned short flags;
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

// Refills the buffer of standard input and returns its first byte, or EOF.
int dos_refill_and_getc(FILE* stream);

// getc is inline because a reader calls it once per byte.
inline int getc(FILE* stream) {
    return stream->position < stream->filled ? stream->buffer[stream->position++]
                                             : dos_refill_and_getc(stream);
}
}
