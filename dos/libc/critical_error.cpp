// Ways out of a critical-error handler (interrupt 24h) for a program that
// must not let the MS-DOS call in progress end in Abort, nor pass a write
// the disk refused for one that was made.
//
// A handler fails the call by answering Fail (AL = 3). Where MS-DOS does not
// allow that (bit 3 of AH clear) it would turn the answer into Abort, which
// ends the program with return code 0. Where it allows Ignore (bit 5), the
// handler answers that through dos_ignore_and_fail_call (ignore_and_fail.cpp),
// which lets MS-DOS drop what the disk refused and still fails the call.
// Where it allows neither, the handler leaves MS-DOS itself: it jumps here
// with AX = the error code the call is to fail with. MS-DOS pushed its own
// return frame, then the registers of the int 21h call in progress (AX BX
// CX DX SI DI BP DS ES) and that call's return frame. This drops the first,
// restores the caller's registers, makes one call of function 54h so that
// MS-DOS leaves its critical-error state, and returns to the caller with
// carry set and AX = the code. What the disk refused stays with MS-DOS, to
// be tried again at its next access of the disk.
#include <cstdint>

extern "C" {
std::uint16_t dos_failing_code;
}

asm(R"(
        .pushsection .text.dos_fail_call_in_progress, "ax"
        .code16
        .globl  dos_fail_call_in_progress
dos_fail_call_in_progress:
        mov     %ax, %cs:dos_failing_code
        add     $6, %sp
        pop     %ax
        pop     %bx
        pop     %cx
        pop     %dx
        pop     %si
        pop     %di
        pop     %bp
        pop     %ds
        pop     %es
        mov     $0x54, %ah
        int     $0x21
        mov     %cs:dos_failing_code, %ax
        push    %bp
        mov     %sp, %bp
        orb     $1, 6(%bp)
        pop     %bp
        iret
        .code16gcc
        .popsection
)");
