/* SCRAMBLE.COM, a helper for the tests: stays resident and, on every int
   21h call from then on, sets the upper halves of ESI, EDI and EBP to
   garbage before MS-DOS runs, as a BIOS or a driver that uses 32-bit
   registers without saving them may. A program that relies on those halves
   across a call then misbehaves: on a 386 an offset above FFFFh is a fault. */

#include "resident.inc"

        .code16
        .section .text.crt0, "ax"
        .globl  _start
_start:
        stay_resident_in_front_of_int21 scramble

scramble:
        push    %si
        mov     $0xdead0000, %esi
        pop     %si
        push    %di
        mov     $0xbeef0000, %edi
        pop     %di
        push    %bp
        mov     $0xfeed0000, %ebp
        pop     %bp
        ljmp    *%cs:previous
previous:
        .word   0, 0
resident_end:
