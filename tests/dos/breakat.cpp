// BREAKAT.COM, a helper for the tests: runs a program and brings it Ctrl-C
// at a chosen MS-DOS call of its own.
//
//   BREAKAT n PROGRAM.COM [arguments]
//
// It hooks int 21h, runs the program (function 4Bh) with the given
// arguments and its own standard handles, and at the program's n-th int
// 21h call calls the Ctrl-C interrupt (23h) first, as MS-DOS does on
// Ctrl-C at the start of a call with BREAK ON: a handler that returns lets
// the call go on, one that ends the program ends it there. Where the
// program has no handler of its own, the one BREAKAT leaves in place ends
// it with return code 0, as the system's would. BREAKAT then ends with the
// program's return code, so a batch file sees that code.
#include <cstdint>
#include <cstring>
#include <dos_int21.hpp>
#include <dos_vectors.hpp>

extern "C" {
// Shared with the routines below, which reach them through CS.
std::uint16_t breakat_target;
std::uint16_t breakat_calls;
std::uint8_t breakat_armed;
dos::vector breakat_previous;
void breakat_hook();
void breakat_system_ctrl_c();
std::uint16_t breakat_exec(const char* path, const void* block);
extern char __com_paragraphs[];
}

// The hook counts the calls of the program while armed; the call that the
// program's exec itself is (BREAKAT's own 4Bh) comes first and is call 0.
//
// breakat_exec: MS-DOS may not keep SS:SP across function 4Bh, so they are
// saved in the code segment and put back. Its arguments come in EAX and EDX.
asm(R"(
        .pushsection .text.breakat, "ax"
        .code16
        .globl  breakat_hook
breakat_hook:
        cmpb    $0, %cs:breakat_armed
        je      chain
        push    %ax
        mov     %cs:breakat_calls, %ax
        incw    %cs:breakat_calls
        cmp     %cs:breakat_target, %ax
        pop     %ax
        jne     chain
        movb    $0, %cs:breakat_armed
        int     $0x23
chain:
        ljmp    *%cs:breakat_previous

        .globl  breakat_system_ctrl_c
breakat_system_ctrl_c:
        mov     $0x4c00, %ax
        int     $0x21

        .globl  breakat_exec
breakat_exec:
        pushl   %ebp
        pushl   %esi
        pushl   %edi
        pushl   %ebx
        movl    %edx, %ebx
        movl    %eax, %edx
        mov     %sp, %cs:saved_sp
        mov     %ss, %cs:saved_ss
        mov     $0x4b00, %ax
        int     $0x21
        cli
        mov     %cs:saved_ss, %ss
        mov     %cs:saved_sp, %sp
        sti
        movzwl  %sp, %esp
        push    %cs
        pop     %ds
        push    %cs
        pop     %es
        cld
        jc      exec_failed
        xor     %ax, %ax
exec_failed:
        movzwl  %ax, %eax
        popl    %ebx
        popl    %edi
        popl    %esi
        popl    %ebp
        retl
saved_sp:
        .word   0
saved_ss:
        .word   0
        .code16gcc
        .popsection
)");

namespace {

struct far_pointer {
    std::uint16_t offset;
    std::uint16_t segment;
};

struct exec_block {
    std::uint16_t environment;
    far_pointer command_tail;
    far_pointer first_fcb;
    far_pointer second_fcb;
};

char tail[128];

std::uint16_t segment() {
    std::uint16_t value;
    asm("mov %%cs, %0" : "=r"(value));
    return value;
}

void say(const char* text) {
    dos::registers r{.ax = 0x4000,
                     .bx = 1,
                     .cx = static_cast<std::uint16_t>(std::strlen(text)),
                     .dx = dos::offset_of(text)};
    dos::int21(r);
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3) {
        for (const char* digit = argv[1]; *digit >= '0' && *digit <= '9'; ++digit) {
            breakat_target = static_cast<std::uint16_t>(breakat_target * 10 + (*digit - '0'));
        }
    }
    if (breakat_target == 0) {
        say("usage: BREAKAT n PROGRAM.COM [arguments], n from 1\r\n");
        return 1;
    }
    // A command tail: its length, the text after the program's name, CR.
    std::uint8_t length = 0;
    for (int i = 3; i < argc && length < 125; ++i) {
        tail[1 + length++] = ' ';
        for (const char* c = argv[i]; *c != '\0' && length < 125; ++c) {
            tail[1 + length++] = *c;
        }
    }
    tail[0] = static_cast<char>(length);
    tail[1 + length] = '\r';

    // The program runs in the memory this one does not keep.
    dos::registers shrink{
        .ax = 0x4A00,
        .bx = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(__com_paragraphs))};
    dos::int21(shrink);

    const std::uint16_t here = segment();
    const exec_block block{0, {dos::offset_of(tail), here}, {0x5C, here}, {0x6C, here}};
    const dos::vector ctrl_c = dos::exchange_vector(0x23, dos::vector_to(breakat_system_ctrl_c));
    breakat_previous = dos::exchange_vector(0x21, dos::vector_to(breakat_hook));
    breakat_armed = 1;
    const std::uint16_t failed = breakat_exec(argv[2], &block);
    breakat_armed = 0;
    dos::exchange_vector(0x21, breakat_previous);
    dos::exchange_vector(0x23, ctrl_c);
    if (failed != 0) {
        say("BREAKAT: the program cannot be run\r\n");
        return 1;
    }
    dos::registers code{.ax = 0x4D00};
    dos::int21(code);
    return static_cast<std::uint8_t>(code.ax);
}
