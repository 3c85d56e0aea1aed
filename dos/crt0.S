/* Start-up of every .COM program of this project.

   MS-DOS loads a .COM image at offset 100h of one segment, right after the
   program segment prefix (PSP), with CS = DS = ES = SS. The C++ code is
   compiled for that tiny model (-m16): it expects all four segment
   registers equal, the upper half of ESP zero and the direction flag clear.
   MS-DOS leaves old memory contents in place, so .bss is zeroed here.
   No static constructors run: the linker script refuses any. */

        .code16
        .section .text.crt0, "ax"
        .globl  _start
_start:
        cld
        mov     %cs, %ax
        mov     %ax, %ds
        mov     %ax, %es

        /* PSP:0002 is the first segment beyond the memory MS-DOS gave us. */
        mov     0x2, %dx
        sub     %ax, %dx
        cmp     $__com_paragraphs, %dx
        jb      not_enough_memory

        cli
        mov     %ax, %ss
        movl    $__stack_top, %esp
        sti

        mov     $__bss_start, %di
        mov     $__bss_end, %cx
        sub     %di, %cx
        xor     %al, %al
        rep stosb

        /* main(0, {NULL}): the programs take no arguments. */
        pushl   $no_arguments
        pushl   $0
        calll   main
        pushl   %eax
        calll   dos_end_process

not_enough_memory:
        mov     $memory_message, %dx
        mov     $0x09, %ah
        int     $0x21
        /* 8 is MS-DOS's own code for insufficient memory. */
        mov     $0x4c08, %ax
        int     $0x21

no_arguments:
        .long   0
memory_message:
        .ascii  "Not enough memory.\r\n$"
