// ERRLVL.COM, a helper for the tests: prints the return code of the
// program that ran before it (function 4Dh) in decimal and a line end. The
// MS-DOS shell keeps that code until the next program ends.
#include <cstdint>
#include <dos_int21.hpp>

int main() {
    dos::registers r{.ax = 0x4D00};
    dos::int21(r);
    std::uint8_t code = static_cast<std::uint8_t>(r.ax);
    char text[5];
    char* end = text + sizeof text;
    char* at = end;
    *--at = '\n';
    *--at = '\r';
    do {
        *--at = static_cast<char>('0' + code % 10);
        code /= 10;
    } while (code != 0);
    dos::registers out{.ax = 0x4000,
                       .bx = 1,
                       .cx = static_cast<std::uint16_t>(end - at),
                       .dx = dos::offset_of(at)};
    dos::int21(out);
    return 0;
}
