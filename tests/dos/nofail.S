/* NOFAIL.COM, a helper for the tests: stays resident and, from then on,
   hands every critical error of one drive to the handler in place, a
   program's or the shell's, with Fail not allowed, as MS-DOS versions and
   drivers that do not offer Fail present it; and, unless I follows the
   drive, with Ignore not allowed either.

     NOFAIL d: [I]

   The error itself is the kernel's own, and so is what becomes of the
   answer: only bits 3 (Fail) and 5 (Ignore) of AH change on the way to
   the handler, which gets the very stack frame the kernel built, so that
   it may also leave the kernel and return to the program itself.

   Programs put their handler into the vector table themselves, so the
   int 21h hook looks at the vector on every call and puts a wrapper in
   front of any handler it finds there. There are two wrappers, each with
   a handler of its own: a program saves the vector it found, which is one
   wrapper, and puts it back at its end, so its own handler goes behind the
   other one. */

#include "resident.inc"

        .code16
        .section .text.crt0, "ax"
        .globl  _start
_start:
        mov     $0x81, %si
        call    skip_blanks
        and     $0xdf, %al
        sub     $'A', %al
        mov     %al, drive
        inc     %si
        cmpb    $':', (%si)
        jne     1f
        inc     %si
1:      call    skip_blanks
        and     $0xdf, %al
        cmp     $'I', %al
        jne     2f
        orb     $0x20, answers_kept
2:      stay_resident_in_front_of_int21 hook

skip_blanks:
        lodsb
        cmp     $' ', %al
        je      skip_blanks
        dec     %si
        ret

/* Interrupt 24h, through one of the two wrappers: the drive in AL, bit 7
   of AH set for an error that is not a disk's. */
        .macro  wrapper handler
        cmp     %cs:drive, %al
        jne     1f
        test    $0x80, %ah
        jnz     1f
        and     %cs:answers_kept, %ah
1:      ljmp    *%cs:\handler
        .endm

wrapper_a:
        wrapper handler_a
wrapper_b:
        wrapper handler_b

hook:
        push    %ax
        push    %ds
        xor     %ax, %ax
        mov     %ax, %ds
        mov     %cs, %ax
        cmp     %ax, 0x92
        jne     foreign
        mov     0x90, %ax
        cmp     $wrapper_a, %ax
        je      seen
        cmp     $wrapper_b, %ax
        je      seen
foreign:
        /* The wrapper the vector held before is the one the program saved. */
        push    %bx
        mov     0x90, %ax
        mov     0x92, %bx
        cmpw    $wrapper_a, %cs:last_seen
        je      use_b
        mov     %ax, %cs:handler_a
        mov     %bx, %cs:handler_a+2
        mov     $wrapper_a, %ax
        jmp     install
use_b:
        mov     %ax, %cs:handler_b
        mov     %bx, %cs:handler_b+2
        mov     $wrapper_b, %ax
install:
        pop     %bx
        cli
        mov     %ax, 0x90
        mov     %cs, 0x92
        sti
seen:
        mov     %ax, %cs:last_seen
        pop     %ds
        pop     %ax
        ljmp    *%cs:previous

previous:
        .word   0, 0
handler_a:
        .word   0, 0
handler_b:
        .word   0, 0
last_seen:
        .word   0
drive:
        .byte   0
/* The bits of AH that pass: all but Fail and Ignore, or all but Fail.
   Retry, bit 4, stays as the kernel gives it. */
answers_kept:
        .byte   0xd7
resident_end:
