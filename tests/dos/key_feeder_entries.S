# The resident part of the key feeder: it answers the keyboard BIOS (INT 16h
# functions 00h, 01h, 10h and 11h) from a key script, copies the text screen
# at markers in the script, turns a break entry into what the BIOS does on
# Ctrl-Break (INT 1Bh, then a zero key), notes the exit code of every
# program that ends through INT 21h function 4Ch, the BIOS tick count at
# the program's first DOS call and at its end: how long it ran on the
# machine's own clock, whatever the host's load, and the machine status word
# at that first call (bit 0 set: the program ran in virtual-8086 mode).
#
# On request it also records the text screen over time (look): on the
# real-time clock's periodic interrupt, 1024 a second, and at each DOS call,
# while the program runs on its clock, each time the screen differs from
# the last look, the program's clock (the BIOS tick count and PIT channel
# 0, read as the program reads them) and the rows that changed, into an
# extended memory block.
#
# Script words: scan code in the high byte, character in the low byte;
# 0xFFFF copies the screen, 0xFFFE is Ctrl-Break.
        .code16

        .set    SCRIPT_WORDS, 2048
        .set    SNAPSHOT_BYTES, 4000
        .set    SNAPSHOT_LIMIT, 8
        .set    MARKER, 0xFFFF
        .set    BREAK, 0xFFFE
        .set    ROW_BYTES, 160
        .set    ROWS, 25
        # A record entry: tick count (4 bytes), PIT count (2), the PIC's
        # request register (1), channel 0's status (1), the mask of the rows
        # that follow (4), then those rows.
        .set    ENTRY_HEADER, 12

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
        .globl  feeder_previous_rtc, feeder_xms_entry, feeder_record_handle
        .globl  feeder_record_length, feeder_record_capacity, feeder_record_overflow
        .globl  feeder_looks, feeder_look_clocks
feeder_previous_rtc:      .long 0
feeder_xms_entry:         .long 0
feeder_record_length:     .long 0
feeder_record_capacity:   .long 0
feeder_looks:             .long 0   # looks at the screen
feeder_look_clocks:       .long 0   # PIT clocks spent looking, summed
feeder_record_handle:     .word 0   # 0: no record asked for
feeder_record_overflow:   .word 0   # 1: the block is full, 2: a move failed
feeder_exit_code:         .byte 0
break_raised:             .byte 0
program_called:           .byte 0
        .balign 2
feeder_script:            .space SCRIPT_WORDS * 2
feeder_snapshots:         .space SNAPSHOT_BYTES * SNAPSHOT_LIMIT
# The screen as the recorder last saw it, and one entry being put together:
# the tick count, the PIT count, the request register, channel 0's status
# as read back, the mask of the changed rows, the rows.
shadow:                   .space ROW_BYTES * ROWS
entry:
entry_ticks:              .long 0
entry_count:              .word 0
entry_requests:           .byte 0
entry_status:             .byte 0
entry_rows_mask:          .long 0
entry_rows:               .space ROW_BYTES * ROWS
# An XMS move: length, source handle and offset (0 and segment:offset for
# conventional memory), destination handle and offset.
move:
move_length:              .long 0
move_source_handle:       .word 0
move_source:              .long 0
move_destination_handle:  .word 0
move_destination:         .long 0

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
        # The screen as the program leaves it is there at its last calls.
1:      call    look
        cmpb    $0x4C, %ah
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

# The recorder, on IRQ 8 (the real-time clock's periodic interrupt); the
# previous handler acknowledges the clock and the interrupt controllers.
        .globl  feeder_rtc_entry
feeder_rtc_entry:
        call    look
        ljmpw   *%cs:feeder_previous_rtc

# A look at the screen, while the program runs with its clock: from its
# first DOS call to its end, while channel 0 counts in mode 2 (the program
# sets it so once it has begun, and back to mode 3 just before it ends).
# Called with interrupts masked.
look:
        cmpw    $0, %cs:feeder_record_handle
        je      9f
        cmpb    $0, %cs:program_called
        je      9f
        cmpw    $0, %cs:feeder_exits
        jne     9f
        cmpw    $0, %cs:feeder_record_overflow
        jne     9f
        pushal
        pushw   %ds
        pushw   %es
        cld
        movb    $0xE2, %al          # read back channel 0's status
        outb    %al, $0x43
        inb     $0x40, %al
        movb    %al, %cs:entry_status
        andb    $0x06, %al          # the mode, bits 1-3: x10 is mode 2
        cmpb    $0x04, %al
        jne     7f
        # The program's clock first, as close to the interrupt as can be:
        # interrupts are masked, so a tick that fell due meanwhile shows as
        # a pending IRQ 0 in the request register.
        movw    $0x40, %ax
        movw    %ax, %ds
        movw    0x6C, %ax
        movw    %ax, %cs:entry_ticks
        movw    0x6E, %ax
        movw    %ax, %cs:entry_ticks + 2
        xorb    %al, %al            # latch channel 0
        outb    %al, $0x43
        inb     $0x40, %al
        movb    %al, %cs:entry_count
        inb     $0x40, %al
        movb    %al, %cs:entry_count + 1
        movb    $0x0A, %al          # read the request register
        outb    %al, $0x20
        inb     $0x20, %al
        movb    %al, %cs:entry_requests
        # Each row that differs from the last look goes into the entry and
        # the shadow, compared and copied in double words (half the steps).
        movw    %cs, %ax
        movw    %ax, %es
        movw    $0xB800, %ax
        movw    %ax, %ds
        xorl    %edx, %edx          # rows changed
        xorl    %eax, %eax          # row number
        xorw    %bp, %bp            # its offset
        movw    $entry_rows, %bx    # where the next changed row goes
1:      movw    %bp, %si
        leaw    shadow(%bp), %di
        movw    $ROW_BYTES / 4, %cx
        repe cmpsl
        je      2f
        movw    %bp, %si
        leaw    shadow(%bp), %di
        movw    $ROW_BYTES / 4, %cx
        rep movsl
        movw    %bp, %si
        movw    %bx, %di
        movw    $ROW_BYTES / 4, %cx
        rep movsl
        movw    %di, %bx
        btsl    %eax, %edx
2:      addw    $ROW_BYTES, %bp
        incw    %ax
        cmpw    $ROWS, %ax
        jb      1b
        orl     %edx, %edx
        jz      8f
        # Append the entry to the block.
        movw    %cs, %ax
        movw    %ax, %ds
        movl    %edx, entry_rows_mask
        subw    $entry, %bx
        movzwl  %bx, %ebx
        movl    feeder_record_length, %eax
        addl    %ebx, %eax
        cmpl    feeder_record_capacity, %eax
        jbe     3f
        movw    $1, feeder_record_overflow
        jmp     8f
3:      movl    %ebx, move_length
        movw    $0, move_source_handle
        movw    $entry, move_source
        movw    %cs, move_source + 2
        movw    feeder_record_handle, %ax
        movw    %ax, move_destination_handle
        movl    feeder_record_length, %eax
        movl    %eax, move_destination
        movw    $move, %si
        movb    $0x0B, %ah
        lcallw  *feeder_xms_entry
        cmpw    $1, %ax
        je      4f
        movw    $2, feeder_record_overflow
        jmp     8f
4:      addl    %ebx, feeder_record_length
        # What the look cost: the PIT's count again (it counts down, one
        # period a tick).
8:      xorb    %al, %al
        outb    %al, $0x43
        inb     $0x40, %al
        movb    %al, %bl
        inb     $0x40, %al
        movb    %al, %bh
        movw    %cs:entry_count, %ax
        subw    %bx, %ax
        movzwl  %ax, %eax
        addl    %eax, %cs:feeder_look_clocks
        incl    %cs:feeder_looks
7:      popw    %es
        popw    %ds
        popal
9:      ret
