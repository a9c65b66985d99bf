# Interrupt entry points of the DOS machine.
#
# Ctrl-Break (INT 1Bh, raised by the keyboard BIOS) and Ctrl-C (INT 23h,
# raised by DOS during its own calls) only record the request; the console
# acts on it at the next key read.
#
# The timer (INT 8, IRQ 0) runs the handler that the program installed
# through Machine::SetInterruptVector. The C++ code needs DS = ES = SS = our
# data segment and a stack in it, while an interrupt may arrive on any stack
# (DOS has its own), so the entry switches to a stack of its own. A tick
# that arrives while the handler still runs goes straight to the handler
# that was there before ours.
#
# An entry knows only CS: the data segment lies __data_paragraph paragraphs
# beyond it (none in a .COM).
        .code16

        .section .lowbss.velko_dos_interrupts, "aw", @nobits
        .globl velko_dos_break_requested
velko_dos_break_requested:
        .byte   0
        .globl velko_dos_timer_previous
velko_dos_timer_previous:
        .long   0
timer_busy:
        .byte   0
        .balign 4
saved_esp:
        .long   0
saved_ss:
        .word   0
        .balign 16
timer_stack:
        .space  1024
timer_stack_top:

        .section .text.velko_dos_interrupts, "ax"

        .globl velko_dos_break_entry
velko_dos_break_entry:
        pushw   %ds
        pushw   %ax
        movw    %cs, %ax
        addw    $__data_paragraph, %ax
        movw    %ax, %ds
        movb    $1, velko_dos_break_requested
        popw    %ax
        popw    %ds
        iret

        .globl velko_dos_timer_entry
velko_dos_timer_entry:
        pushw   %ds
        pushw   %ax
        movw    %cs, %ax
        addw    $__data_paragraph, %ax
        movw    %ax, %ds
        cmpb    $0, timer_busy
        jne     chain
        movb    $1, timer_busy
        popw    %ax
        pushal
        pushw   %es
        pushw   %fs
        pushw   %gs
        movl    %esp, saved_esp
        movw    %ss, saved_ss
        movw    %ds, %ax
        movw    %ax, %es
        movw    %ax, %ss
        movl    $timer_stack_top, %esp
        cld
        calll   velko_dos_timer_dispatch
        movw    saved_ss, %ss
        movl    saved_esp, %esp
        popw    %gs
        popw    %fs
        popw    %es
        popal
        movb    $0, timer_busy
        popw    %ds
        iret
chain:
        # On to the previous handler as if it had been interrupted: the
        # saved AX and DS make way for its address, for a far return into
        # it that leaves the interrupt's frame for its IRET.
        pushw   %bp
        movw    %sp, %bp
        movw    velko_dos_timer_previous, %ax
        xchgw   %ax, 2(%bp)
        pushw   %ax
        movw    velko_dos_timer_previous + 2, %ax
        xchgw   %ax, 4(%bp)
        movw    %ax, %ds
        popw    %ax
        popw    %bp
        lret
