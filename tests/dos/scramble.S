/* SCRAMBLE.COM, a helper for the tests: stays resident and, on every int
   21h call from then on, sets the upper halves of ESI, EDI and EBP to
   garbage before MS-DOS runs, as a BIOS or a driver that uses 32-bit
   registers without saving them may. A program that relies on those halves
   across a call then misbehaves: on a 386 an offset above FFFFh is a fault. */

        .code16
        .section .text.crt0, "ax"
        .globl  _start
_start:
        mov     $0x3521, %ax
        int     $0x21
        mov     %bx, previous
        mov     %es, previous+2
        mov     $scramble, %dx
        mov     $0x2521, %ax
        int     $0x21
        /* Keep the PSP and everything up to resident_end. */
        mov     $((resident_end - _start + 0x100 + 15) / 16), %dx
        mov     $0x3100, %ax
        int     $0x21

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
