# Start of a DOS program whose image sits at offset 0x100 of its segment:
# a .COM, or an MZ .EXE whose header puts CS and SS on the program segment
# prefix the same way. CS = DS = ES = SS on entry.
#
# The C++ code is 16-bit code with 32-bit operands and 32-bit addresses (gcc
# -m16): it expects flat addressing from the segment's base (DS = ES = SS),
# zero upper halves of ESP, and 32-bit near calls and returns. Code and
# stack stay in the first 64 KiB (IP and SP are 16-bit); data may lie beyond,
# reached with 32-bit offsets. For those the data segments get a 4 GiB limit
# ("flat real mode": a moment in protected mode loads the limit, which real
# mode keeps); the limit of a .COM's data never matters.
        .code16
        .section .startup, "ax"
        .globl _start
_start:
        jmp     begin
        # Read by the .EXE maker: where the memory the program needs ends,
        # and the top of the stack.
        .balign 4
        .ascii  "VLKX"
        .long   __memory_end
        .long   __stack_top
begin:
        cli
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %ss
        movl    $__stack_top, %esp
        cld
        smsw    %ax
        testb   $1, %al
        jnz     virtual_8086
        call    flat_limits
        jmp     zero_bss
virtual_8086:
        # Under a protected-mode memory manager (EMM386) the limits cannot
        # be raised; a program whose data fits 64 KiB does not need them.
        movl    $__memory_end, %eax
        cmpl    $0x10000, %eax
        jbe     zero_bss
        movw    $needs_real_mode, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C01, %ax
        int     $0x21
zero_bss:
        sti
        # Static storage without initial values starts as zeros.
        movl    $__bss_start, %edi
        movl    $__bss_end, %ecx
        subl    %edi, %ecx
        xorb    %al, %al
        addr32 rep stosb
        movl    $__farbss_start, %edi
        movl    $__farbss_end, %ecx
        subl    %edi, %ecx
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

# Loads DS, ES, FS and GS with a 4 GiB limit and returns to real mode with
# the program's segment in them again. Interrupts are off.
flat_limits:
        xorl    %eax, %eax
        movw    %cs, %ax
        shll    $4, %eax
        addl    $flat_gdt, %eax
        movl    %eax, flat_gdt_pointer + 2
        lgdtl   flat_gdt_pointer
        movl    %cr0, %eax
        orb     $1, %al
        movl    %eax, %cr0
        jmp     1f
1:      movw    $8, %bx
        movw    %bx, %ds
        movw    %bx, %es
        movw    %bx, %fs
        movw    %bx, %gs
        andb    $0xFE, %al
        movl    %eax, %cr0
        jmp     2f
2:      movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %fs
        movw    %ax, %gs
        ret

        .balign 8
flat_gdt:
        .quad   0
        # Data, base 0, limit 4 GiB (page granular), writable, present.
        .quad   0x008F92000000FFFF
flat_gdt_pointer:
        .word   15
        .long   0
needs_real_mode:
        .ascii  "This program needs the processor in real mode (no EMM386).\r\n$"
