// The memory and string functions of this runtime. GCC may call the first
// four itself, even in freestanding code.
#pragma once

#include <stddef.h>

extern "C" {
void* memcpy(void* destination, const void* source, size_t count);
void* memmove(void* destination, const void* source, size_t count);
void* memset(void* destination, int value, size_t count);
int memcmp(const void* a, const void* b, size_t count);
void* memchr(const void* where, int value, size_t count);
size_t strlen(const char* text);
int strcmp(const char* a, const char* b);
}
