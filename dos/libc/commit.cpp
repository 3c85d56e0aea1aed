// dos::commit_handle (see dos_commit.hpp), three MS-DOS calls in a row
// with carry as the test, in fewer bytes than the compiler makes of them.
// The handle comes in EAX, the build's first argument register. ESI, EDI
// and EBP are kept whole across the calls, as dos::int21 keeps them; EBX is
// the caller's too.
asm(R"(
        .pushsection .text.dos_commit_handle, "ax"
        .code16
        .globl  dos_commit_handle
dos_commit_handle:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %ebp
        mov     %ax, %bx
        mov     $0x68, %ah
        int     $0x21
        jnc     committed
        cmp     $1, %ax
        jne     failed
        mov     $0x45, %ah
        int     $0x21
        jc      failed
        xchg    %ax, %bx
        mov     $0x3e, %ah
        int     $0x21
        jc      failed
committed:
        xor     %ax, %ax
failed:
        movzwl  %ax, %eax
        popl    %ebp
        popl    %edi
        popl    %esi
        popl    %ebx
        retl
        .code16gcc
        .popsection
)");
