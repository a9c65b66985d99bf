# Interrupt entry points of the DOS machine.
#
# Ctrl-Break (INT 1Bh, raised by the keyboard BIOS) and Ctrl-C (INT 23h,
# raised by DOS during its own calls) only record the request; the console
# acts on it at the next key read.
#
# The timer (INT 8, IRQ 0) runs the handler that the program installed
# through Machine::SetInterruptVector. The C++ code needs DS = ES = SS = our
# segment and a stack in it, while an interrupt may arrive on any stack (DOS
# has its own), so the entry switches to a stack of its own. A tick that
# arrives while the handler still runs goes straight to the handler that was
# there before ours.
        .code16

        # Reached with 16-bit addresses (CS:), so kept in the first 64 KiB.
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
        movb    $1, %cs:velko_dos_break_requested
        iret

        .globl velko_dos_timer_entry
velko_dos_timer_entry:
        cmpb    $0, %cs:timer_busy
        jne     1f
        movb    $1, %cs:timer_busy
        pushal
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        movl    %esp, %cs:saved_esp
        movw    %ss, %cs:saved_ss
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %ss
        movl    $timer_stack_top, %esp
        cld
        calll   velko_dos_timer_dispatch
        movw    %cs:saved_ss, %ss
        movl    %cs:saved_esp, %esp
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popal
        movb    $0, %cs:timer_busy
        iret
1:      ljmpw   *%cs:velko_dos_timer_previous
