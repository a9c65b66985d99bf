# The resident part of the key feeder: it answers the keyboard BIOS (INT 16h
# functions 00h, 01h, 10h and 11h) from a key script, copies the text screen
# at markers in the script, turns a break entry into what the BIOS does on
# Ctrl-Break (INT 1Bh, then a zero key), notes the exit code of every
# program that ends through INT 21h function 4Ch, the BIOS tick count at
# the program's first DOS call and at its end: how long it ran on the
# machine's own clock, whatever the host's load, and the machine status word
# at that first call (bit 0 set: the program ran in virtual-8086 mode).
#
# Script words: scan code in the high byte, character in the low byte;
# 0xFFFF copies the screen, 0xFFFE is Ctrl-Break.
        .code16

        .set    SCRIPT_WORDS, 2048
        .set    SNAPSHOT_BYTES, 4000
        .set    SNAPSHOT_LIMIT, 8
        .set    MARKER, 0xFFFF
        .set    BREAK, 0xFFFE

        .section .bss.feeder, "aw", @nobits
        .balign 4
        .globl  feeder_previous_keyboard, feeder_previous_dos
        .globl  feeder_script, feeder_length, feeder_position
        .globl  feeder_snapshots, feeder_snapshot_count
        .globl  feeder_exit_code, feeder_exits, feeder_starved
        .globl  feeder_vectors_at_install
        .globl  feeder_first_call_ticks, feeder_end_ticks, feeder_first_call_status
feeder_previous_keyboard: .long 0
feeder_previous_dos:      .long 0
feeder_vectors_at_install: .long 0, 0, 0
feeder_first_call_ticks:  .long 0
feeder_end_ticks:         .long 0
feeder_length:            .word 0
feeder_position:          .word 0
feeder_snapshot_count:    .word 0
feeder_exits:             .word 0
feeder_starved:           .word 0
feeder_first_call_status: .word 0
feeder_exit_code:         .byte 0
break_raised:             .byte 0
program_called:           .byte 0
        .balign 2
feeder_script:            .space SCRIPT_WORDS * 2
feeder_snapshots:         .space SNAPSHOT_BYTES * SNAPSHOT_LIMIT

        .section .text.feeder, "ax"

        .globl  feeder_keyboard_entry
feeder_keyboard_entry:
        cmpb    $0xE7, %ah
        je      query
        cmpb    $0x00, %ah
        je      read
        cmpb    $0x10, %ah
        je      read
        cmpb    $0x01, %ah
        je      peek
        cmpb    $0x11, %ah
        je      peek
        ljmpw   *%cs:feeder_previous_keyboard

# Installation check: AX = 'VK' and BX = the resident segment.
query:
        movw    $0x564B, %ax
        movw    %cs, %bx
        iret

peek:
        call    take_markers
        pushw   %si
        movw    %cs:feeder_position, %si
        cmpw    %cs:feeder_length, %si
        jae     1f
        shlw    $1, %si
        movw    %cs:feeder_script(%si), %ax
        popw    %si
        cmpw    $BREAK, %ax
        jne     2f
        xorw    %ax, %ax
2:      pushw   %bx
        movw    $1, %bx
        orw     %bx, %bx            # ZF = 0: a key is there
        popw    %bx
        sti
        lret    $2
1:      popw    %si
        cmpw    %ax, %ax            # ZF = 1: no key
        sti
        lret    $2

read:
        call    take_markers
        pushw   %si
        movw    %cs:feeder_position, %si
        cmpw    %cs:feeder_length, %si
        jae     1f
        incw    %cs:feeder_position
        shlw    $1, %si
        movw    %cs:feeder_script(%si), %ax
        popw    %si
        cmpw    $BREAK, %ax
        jne     2f
        movb    $0, %cs:break_raised
        xorw    %ax, %ax
2:      iret
# The script is used up: the program wants more keys than the test gave.
1:      popw    %si
        incw    %cs:feeder_starved
        ljmpw   *%cs:feeder_previous_keyboard

# Takes the markers at the front of the script, and raises Ctrl-Break once
# when a break entry is next.
take_markers:
        pushw   %ax
        pushw   %si
1:      movw    %cs:feeder_position, %si
        cmpw    %cs:feeder_length, %si
        jae     3f
        shlw    $1, %si
        movw    %cs:feeder_script(%si), %ax
        cmpw    $MARKER, %ax
        jne     2f
        call    snapshot
        incw    %cs:feeder_position
        jmp     1b
2:      cmpw    $BREAK, %ax
        jne     3f
        cmpb    $0, %cs:break_raised
        jne     3f
        movb    $1, %cs:break_raised
        int     $0x1B
3:      popw    %si
        popw    %ax
        ret

snapshot:
        pushw   %ds
        pushw   %es
        pushw   %si
        pushw   %di
        pushw   %cx
        pushw   %ax
        movw    %cs:feeder_snapshot_count, %ax
        cmpw    $SNAPSHOT_LIMIT, %ax
        jae     1f
        imulw   $SNAPSHOT_BYTES, %ax, %di
        addw    $feeder_snapshots, %di
        movw    %cs, %ax
        movw    %ax, %es
        movw    $0xB800, %ax
        movw    %ax, %ds
        xorw    %si, %si
        movw    $SNAPSHOT_BYTES / 2, %cx
        cld
        rep movsw
        incw    %cs:feeder_snapshot_count
1:      popw    %ax
        popw    %cx
        popw    %di
        popw    %si
        popw    %es
        popw    %ds
        ret

        .globl  feeder_dos_entry
feeder_dos_entry:
        # Function 31h is the feeder's own call that makes it resident; the
        # next call is the program's first.
        cmpb    $0x31, %ah
        je      2f
        cmpb    $0, %cs:program_called
        jne     1f
        movb    $1, %cs:program_called
        pushw   %di
        movw    $feeder_first_call_ticks, %di
        call    note_ticks
        popw    %di
        smsw    %cs:feeder_first_call_status
1:      cmpb    $0x4C, %ah
        jne     2f
        movb    %al, %cs:feeder_exit_code
        incw    %cs:feeder_exits
        cmpw    $1, %cs:feeder_exits
        jne     2f
        pushw   %di
        movw    $feeder_end_ticks, %di
        call    note_ticks
        popw    %di
2:      ljmpw   *%cs:feeder_previous_dos

# Copies the BIOS tick count (0040:006C, a double word) to CS:DI. Called
# from the DOS entry, where INT has masked interrupts: the two words belong
# together.
note_ticks:
        pushw   %ds
        pushw   %ax
        movw    $0x40, %ax
        movw    %ax, %ds
        movw    0x6C, %ax
        movw    %ax, %cs:(%di)
        movw    0x6E, %ax
        movw    %ax, %cs:2(%di)
        popw    %ax
        popw    %ds
        ret
