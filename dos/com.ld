/* A .COM image: flat binary, loaded at offset 100h of one 64 KiB segment.
   The code and data are the file; .bss and the stack follow it in memory
   and are not stored. crt0 comes first because MS-DOS starts at the first
   byte. The link gives an ELF file at these addresses, whose loaded
   sections objcopy writes out as the flat image. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_SIZE = 0x2000;

/* The PSP below the image: its command tail, a length byte and the text. */
__psp_command_tail = 0x80;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.crt0))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.* .data.rel.ro .data.rel.ro.*) }
    /* Nothing runs static constructors or destructors in this runtime. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    .fini_array : { *(.fini_array .fini_array.* .dtors .dtors.*) }
    __image_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }
    __stack_top = ALIGN(__bss_end, 4) + STACK_SIZE;
    __com_paragraphs = (__stack_top + 15) / 16;

    /* The linker's own tables for dynamic linking stay empty here. */
    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.group)
        *(.rel.*) *(.got .got.*) *(.iplt .igot.*)
    }
}

ASSERT(SIZEOF(.init_array) == 0 && SIZEOF(.fini_array) == 0,
       "a global object needs a constructor or destructor: the MS-DOS start-up runs none")
/* Each program of this project promises a file of at most 8 KiB; a program
   may set itself a smaller limit with --defsym=com_file_limit=BYTES, so that
   its size cannot creep back past it. */
ASSERT(__image_end - 0x100 <= (DEFINED(com_file_limit) ? com_file_limit : 8192),
       "the .COM file is larger than its limit (com_file_limit, or 8 KiB)")
ASSERT(__stack_top <= 0xFFFC,
       "the image, .bss and the stack do not fit one 64 KiB segment")
