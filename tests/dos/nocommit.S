/* NOCOMMIT.COM, a helper for the tests: stays resident and answers every
   call of function 68h (commit a file) as MS-DOS before 3.3 and network
   redirectors without commit do: carry set, AX = 1, no such function. The
   written data then stays in the system's buffers until the file's handle
   is closed. */

#include "resident.inc"

        .code16
        .section .text.crt0, "ax"
        .globl  _start
_start:
        stay_resident_in_front_of_int21 no_commit

no_commit:
        cmp     $0x68, %ah
        je      no_such_function
        ljmp    *%cs:previous
no_such_function:
        mov     $1, %ax
        push    %bp
        mov     %sp, %bp
        orb     $1, 6(%bp)
        pop     %bp
        iret
previous:
        .word   0, 0
resident_end:
