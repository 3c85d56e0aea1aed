// The string instructions of the 386 do these jobs in one instruction
// each: small code, and fast under emulation, where a byte loop costs a
// handful of emulated instructions per byte. addr32 makes them count in ECX
// and address through EDI/ESI, so a count needs no 16-bit limit. The
// direction flag is clear everywhere (crt0 clears it, the ABI keeps it so).
#include <cstring>

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
    void* to = destination;
    asm volatile("addr32 rep movsb" : "+D"(to), "+S"(source), "+c"(count) : : "memory");
    return destination;
}

// Overlapping with the source behind it, the copy runs from the last byte
// down.
void* memmove(void* destination, const void* source, size_t count) {
    if (destination <= source || count == 0) {
        return memcpy(destination, source, count);
    }
    auto* to = static_cast<unsigned char*>(destination) + count - 1;
    auto* from = static_cast<const unsigned char*>(source) + count - 1;
    asm volatile("std\n\t"
                 "addr32 rep movsb\n\t"
                 "cld"
                 : "+D"(to), "+S"(from), "+c"(count)
                 :
                 : "memory");
    return destination;
}

void* memset(void* destination, int value, size_t count) {
    void* to = destination;
    asm volatile("addr32 rep stosb" : "+D"(to), "+c"(count) : "a"(value) : "memory");
    return destination;
}

int memcmp(const void* a, const void* b, size_t count) {
    if (count == 0) {
        return 0;
    }
    auto* left = static_cast<const unsigned char*>(a);
    auto* right = static_cast<const unsigned char*>(b);
    bool same;
    asm volatile("addr32 repe cmpsb"
                 : "+S"(left), "+D"(right), "+c"(count), "=@ccz"(same)
                 :
                 : "memory");
    return same ? 0 : left[-1] - right[-1];
}

void* memchr(const void* where, int value, size_t count) {
    if (count == 0) {
        return nullptr;
    }
    auto* at = static_cast<const unsigned char*>(where);
    bool found;
    asm volatile("addr32 repne scasb"
                 : "+D"(at), "+c"(count), "=@ccz"(found)
                 : "a"(value)
                 : "memory");
    return found ? const_cast<unsigned char*>(at - 1) : nullptr;
}

size_t strlen(const char* text) {
    auto* end = static_cast<const char*>(memchr(text, 0, ~size_t{0}));
    return static_cast<size_t>(end - text);
}

int strcmp(const char* a, const char* b) {
    for (; *a != '\0' && *a == *b; ++a, ++b) {
    }
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}
}
