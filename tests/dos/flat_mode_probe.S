# FLATPROB.COM: what a program that needs flat real mode does at its start,
# and nothing else: a moment in protected mode to give DS a 4 GiB limit, then
# back to real mode, and the end with exit code 0. In virtual-8086 mode its
# privileged instructions (LGDT, the moves to and from CR0) fault, and a
# memory manager stops the program: the test of the monitor that the DOSBox
# checks of APPGEN.EXE run under.
        .code16
        .section .text.flat_mode_probe, "ax"
        .globl  main
main:
        cli
        xorl    %eax, %eax
        movw    %cs, %ax
        shll    $4, %eax
        addl    $gdt, %eax
        movl    %eax, gdt_pointer + 2
        movl    %cr0, %ebx
        lgdtl   gdt_pointer
        movl    %ebx, %eax
        orb     $1, %al
        movl    %eax, %cr0
        jmp     1f
1:      movw    $8, %bx
        movw    %bx, %ds
        andb    $0xFE, %al
        movl    %eax, %cr0
        jmp     2f
2:      movw    %cs, %ax
        movw    %ax, %ds
        sti
        movw    $0x4C00, %ax
        int     $0x21

        .section .data.flat_mode_probe, "aw"
        .balign 8
gdt:
        .quad   0
        .quad   0x008F92000000FFFF      # data, base 0, limit 4 GiB
gdt_pointer:
        .word   15
        .long   0
