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
           keeps bit 15 clear and lets some of the others be set. The
           assembler holds the test to the 8086's instructions, and its
           jumps to the 8086's forms. */
        .arch   i8086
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
        jne     a_386
not_a_386:
        mov     $processor_message, %dx
        mov     $0x09, %ah
        int     $0x21
        /* The programs' status for a run that changed nothing. */
        mov     $0x4cff, %ax
        int     $0x21
        .arch   default
a_386:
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

        /* main(argc, argv), from the command tail that the shell leaves in
           the PSP: a length byte, then the text and a carriage return. The
           text is split in place: each blank or tab, and the byte after the
           text, becomes a NUL, and argv points at each word. MS-DOS keeps no
           program name there, so argv[0] is the empty name at the text's
           end. The pointers are 32 bits wide with the upper half left 0 from
           .bss, as is the null pointer after the last. The words live in the
           PSP's default transfer area, so a program lets MS-DOS use that
           area only after it has read them. */
        movzbw  __psp_command_tail, %bx
        cmp     $tail_room, %bx
        jbe     tail_fits
        mov     $tail_room, %bx
tail_fits:
        mov     $__psp_command_tail + 1, %si
        movb    $0, (%bx,%si)
        mov     $dos_arguments, %di
        lea     (%bx,%si), %ax
        mov     $1, %cx
        mov     %cl, %dl
        jmp     store_argument
next_byte:
        lodsb
        cmp     $' ', %al
        je      blank
        cmp     $'\t', %al
        je      blank
        test    %al, %al
        jz      split
        test    %dl, %dl
        jz      next_byte
        lea     -1(%si), %ax
        inc     %cx
        xor     %dl, %dl
store_argument:
        stosw
        inc     %di
        inc     %di
        jmp     next_byte
blank:
        movb    $0, -1(%si)
        mov     $1, %dl
        jmp     next_byte
split:
        /* The C++ code takes its first arguments in EAX, EDX and ECX, and
           dos_end_process never returns. */
        movzwl  %cx, %eax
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

memory_message:
        .ascii  "Not enough memory.\r\n$"
processor_message:
        .ascii  "This program needs a 386 or later.\r\n$"

        /* The text of the command tail, from 81h to the end of the PSP at
           FFh, holds at most 126 bytes and the carriage return; as many
           blanks as words, so at most 63 words and argv[0]. */
        .set    tail_room, 126
        .section .bss.dos_arguments, "aw", @nobits
        .balign 4
dos_arguments:
        .skip   4 * (64 + 1)
