# Start of a .COM program. DOS loads the image at offset 0x100 of one segment
# and sets CS = DS = ES = SS to it, SP near the top of the segment. The C++
# code is 16-bit code with 32-bit operands (gcc -m16): it expects flat
# addressing inside the segment (DS = ES = SS), zero upper halves of ESP and
# of every pointer, and returns with 32-bit near returns (calll/retl).
        .code16
        .section .startup, "ax"
        .globl _start
_start:
        cli
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %ss
        movl    $__stack_top, %esp
        sti
        cld
        # Static storage without initial values starts as zeros.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        # Static constructors, in order.
        movw    $__init_array_start, %si
1:      cmpw    $__init_array_end, %si
        jae     2f
        movl    (%si), %eax
        calll   *%eax
        addw    $4, %si
        jmp     1b
2:      calll   main
        movb    $0x4C, %ah
        int     $0x21
