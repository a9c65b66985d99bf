# Start of a DOS program whose code sits at offset 0x100 of its segment, the
# program segment prefix: a .COM, or an MZ .EXE whose header puts CS there
# the same way. The data segment begins __data_paragraph paragraphs further
# on (0 in a .COM, where code and data share one segment).
#
# The C++ code is 16-bit code with 32-bit operands (gcc -m16): it expects
# DS = ES = SS (a pointer is an offset from any of them), zero upper halves
# of ESP, and 32-bit near calls and returns. Every offset stays below
# 64 KiB, as real mode and a virtual-8086 memory manager (EMM386) both need:
# the code in its segment, the data, heap and stack in theirs.
        .code16
        .section .startup, "ax"
        .globl _start
_start:
        jmp     begin
        # Read by the .EXE maker: where the memory the program needs ends
        # (from the program segment prefix), the top of the stack, and the
        # data segment's paragraph (from the prefix too).
        .balign 4
        .ascii  "VLKX"
        .long   __memory_end
        .long   __stack_top
        .long   __data_paragraph
begin:
        cli
        movw    %cs, %ax
        addw    $__data_paragraph, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %ss
        movl    $__stack_top, %esp
        sti
        cld
        # Static storage without initial values starts as zeros.
        movl    $__bss_start, %edi
        movl    $__bss_end, %ecx
        subl    %edi, %ecx
        xorb    %al, %al
        addr32 rep stosb
        # Static constructors, in order.
        movl    $__init_array_start, %esi
1:      cmpl    $__init_array_end, %esi
        jae     2f
        addr32 movl (%esi), %eax
        pushl   %esi
        calll   *%eax
        popl    %esi
        addl    $4, %esi
        jmp     1b
2:      calll   main
        movb    $0x4C, %ah
        int     $0x21
