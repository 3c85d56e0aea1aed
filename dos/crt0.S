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

        /* Everything after this test needs a 386, so the test itself uses
           only 8086 instructions. With 7000h put into FLAGS, bits 12 to 15
           read back all set on an 8086 or 80186, which cannot clear them,
           and all clear on a 286 in real mode, which cannot set them; a 386
           keeps bit 15 clear and lets some of the others be set. */
        pushf
        mov     $0x7000, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        popf
        and     $0xf0, %ah
        jz      not_a_386
        cmp     $0xf0, %ah
        je      not_a_386
        mov     %cs, %ax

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

        /* main(argc, argv), from the command tail in the PSP. The C++ code
           takes its first arguments in EAX, EDX and ECX, and
           dos_end_process never returns. */
        calll   dos_split_command_tail
        mov     $dos_arguments, %edx
        calll   main
        jmp     dos_end_process

not_enough_memory:
        mov     $memory_message, %dx
        mov     $0x09, %ah
        int     $0x21
        /* 8 is MS-DOS's own code for insufficient memory. */
        mov     $0x4c08, %ax
        int     $0x21

not_a_386:
        mov     $processor_message, %dx
        mov     $0x09, %ah
        int     $0x21
        /* The programs' status for a run that changed nothing. */
        mov     $0x4cff, %ax
        int     $0x21

memory_message:
        .ascii  "Not enough memory.\r\n$"
processor_message:
        .ascii  "This program needs a 386 or later.\r\n$"
