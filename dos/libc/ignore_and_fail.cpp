// The way out of a critical-error handler (interrupt 24h) where MS-DOS
// allows Ignore but not Fail (see critical_error.cpp): the handler jumps to
// dos_ignore_and_fail_call with AX = the error code the call in progress is
// to fail with, on the stack MS-DOS called it with (its own return frame,
// the registers of the int 21h call, and that call's return frame).
//
// Ignore lets MS-DOS go on and drop what the disk refused, so nothing of it
// is tried again later; but the call would then succeed, and the system's
// buffers would keep what the disk refused as if it were on the disk, for
// this program and the next to read. So the call's return frame is pointed
// at a stop of this routine's, which resets the disk (function 0Dh: MS-DOS
// then reads it again rather than its buffers), sets carry and AX = the
// code and goes on to where the call returns. A call that meets several
// critical errors keeps the first redirection.
#include <cstdint>

extern "C" {
std::uint16_t dos_ignored_call_code;
// Where the call returns to: offset, then segment.
std::uint16_t dos_ignored_call_return[2];
}

asm(R"(
        .pushsection .text.dos_ignore_and_fail_call, "ax"
        .code16
        .globl  dos_ignore_and_fail_call
dos_ignore_and_fail_call:
        mov     %ax, %cs:dos_ignored_call_code
        push    %bp
        mov     %sp, %bp
        mov     %cs, %ax
        cmpw    $ignored_call_fails, 26(%bp)
        jne     redirect
        cmp     %ax, 28(%bp)
        je      redirected
redirect:
        xchg    %ax, 28(%bp)
        mov     %ax, %cs:dos_ignored_call_return+2
        mov     $ignored_call_fails, %ax
        xchg    %ax, 26(%bp)
        mov     %ax, %cs:dos_ignored_call_return
redirected:
        pop     %bp
        mov     $0, %al
        iret
ignored_call_fails:
        mov     $0x0d, %ah
        int     $0x21
        mov     %cs:dos_ignored_call_code, %ax
        stc
        ljmp    *%cs:dos_ignored_call_return
        .code16gcc
        .popsection
)");
