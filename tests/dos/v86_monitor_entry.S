# A small virtual-8086 monitor for the DOSBox tests: the machine as EMM386,
# JEMMEX or QEMM leave it, with DOS and every program after it running in
# virtual-8086 mode under a protected-mode monitor. Like them it
#   - reflects every interrupt, software or hardware, to the real-mode
#     handler in the interrupt vector table, as the processor would in real
#     mode (flags, CS and IP on the program's stack, IF and TF cleared);
#   - gives the programs IOPL 3 and an I/O permission map that allows every
#     port, so CLI, STI, PUSHF, POPF, IN and OUT run as in real mode;
#   - lets HLT pass (it stops nothing: the program goes on polling);
#   - ends a program that faults otherwise (a privileged instruction such as
#     a move to CR0 or LGDT, the way into flat real mode) with exit code 255,
#     as a memory manager would stop it with its error screen.
# The processor's own exception vectors 8-15 meet the hardware interrupts
# there (the BIOS maps IRQ 0-7 to them); only 13, the general protection
# fault, is taken as the exception: IRQ 5 is unused in the tests' DOSBox.
#
# velko_enter_virtual_8086() is called from real mode and returns in
# virtual-8086 mode; the program then stays resident with the monitor's
# tables and handlers.
        .code16

        .section .data.velko_v86, "aw"
        .balign 8
gdt:
        .quad   0
gdt_code:                               # 0x08: our segment, 32-bit code
        .word   0xFFFF, 0
        .byte   0, 0x9A, 0x40, 0
gdt_data:                               # 0x10: our segment, 32-bit data
        .word   0xFFFF, 0
        .byte   0, 0x92, 0x40, 0
gdt_flat:                               # 0x18: all memory
        .word   0xFFFF, 0
        .byte   0, 0x92, 0xCF, 0
gdt_tss:                                # 0x20: the task state segment
        .word   tss_end - tss - 1, 0
        .byte   0, 0x89, 0x00, 0
gdt_end:
gdt_pointer:
        .word   gdt_end - gdt - 1
        .long   0
idt_pointer:
        .word   256 * 8 - 1
        .long   0
real_segment:
        .word   0
virtual_esp:
        .long   0

        .section .bss.velko_v86, "aw", @nobits
        .balign 8
idt:
        .space  256 * 8
        .balign 16
ring0_stack:
        .space  2048
ring0_stack_top:
tss:
        .space  102
tss_io_map_base:
        .space  2
io_permissions:
        .space  8192 + 1                # every port allowed, then the 0xFF end
tss_end:

        .set    kCode, 0x08
        .set    kData, 0x10
        .set    kFlat, 0x18
        .set    kTask, 0x20
        .set    kTssEsp0, 4
        .set    kTssSs0, 8
        # Interrupt gate, 32-bit, present, DPL 3 (INT n from virtual-8086
        # mode at IOPL 3 needs it).
        .set    kGate, 0xEE00
        .set    kVirtualFlags, 0x23202  # VM, IOPL 3, IF
        .set    stub_size, 10           # each vector's entry below

        .section .text.velko_v86, "ax"
        .globl  velko_enter_virtual_8086
velko_enter_virtual_8086:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %ebp
        movw    %cs, %ax
        movw    %ax, real_segment
        movzwl  %ax, %ebx
        shll    $4, %ebx                # our segment's base
        movl    %ebx, %ecx
        movw    %cx, gdt_code + 2
        movw    %cx, gdt_data + 2
        shrl    $16, %ecx
        movb    %cl, gdt_code + 4
        movb    %cl, gdt_data + 4
        movb    %ch, gdt_code + 7
        movb    %ch, gdt_data + 7
        leal    tss(%ebx), %ecx
        movw    %cx, gdt_tss + 2
        shrl    $16, %ecx
        movb    %cl, gdt_tss + 4
        movb    %ch, gdt_tss + 7
        leal    gdt(%ebx), %ecx
        movl    %ecx, gdt_pointer + 2
        leal    idt(%ebx), %ecx
        movl    %ecx, idt_pointer + 2
        movl    $ring0_stack_top, tss + kTssEsp0
        movl    $kData, tss + kTssSs0
        movw    $io_permissions - tss, tss_io_map_base
        movb    $0xFF, io_permissions + 8192
        movl    $idt, %edi
        movw    $stubs, %dx
        movw    $256, %cx
1:      addr32 movw %dx, (%edi)
        addr32 movw $kCode, 2(%edi)
        addr32 movw $kGate, 4(%edi)
        addr32 movw $0, 6(%edi)
        addl    $8, %edi
        addw    $stub_size, %dx
        loop    1b
        movl    %esp, virtual_esp
        cli
        lgdtl   gdt_pointer
        lidtl   idt_pointer
        movl    %cr0, %eax
        orb     $1, %al
        movl    %eax, %cr0
        ljmpl   $kCode, $protected

        .code32
protected:
        movw    $kData, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %ss
        movl    $ring0_stack_top, %esp
        movw    $kTask, %ax
        ltr     %ax
        # A nested-task flag left from real mode would make IRET a task
        # return.
        pushfl
        andl    $0xFFFFBFFF, (%esp)
        popfl
        movzwl  real_segment, %eax
        pushl   %eax                    # GS
        pushl   %eax                    # FS
        pushl   %eax                    # DS
        pushl   %eax                    # ES
        pushl   %eax                    # SS
        pushl   virtual_esp             # ESP
        pushl   $kVirtualFlags
        pushl   %eax                    # CS
        pushl   $virtual_8086           # EIP
        iretl

        .code16
virtual_8086:
        popl    %ebp
        popl    %edi
        popl    %esi
        popl    %ebx
        retl

        .code32
# Every vector's entry pushes its number and comes here, on the ring-0
# stack, above the interrupted task's frame: [error code for 13,] EIP, CS,
# EFLAGS, ESP, SS, ES, DS, FS, GS.
common:
        pushal
        movw    $kFlat, %ax
        movw    %ax, %ds
        movl    32(%esp), %ecx          # the vector
        cmpl    $13, %ecx
        je      general_protection
        leal    36(%esp), %ebp
        call    reflect
        popal
        addl    $4, %esp
        iretl
general_protection:
        leal    40(%esp), %ebp
        movzwl  4(%ebp), %eax
        shll    $4, %eax
        movzwl  0(%ebp), %ebx
        addl    %ebx, %eax
        cmpb    $0xF4, (%eax)           # HLT
        jne     fault
        incw    0(%ebp)
        popal
        addl    $8, %esp
        iretl
fault:
        # INT 21h with AX = 4CFFh in the program's place.
        movw    $0x4CFF, 28(%esp)
        movl    $0x21, %ecx
        call    reflect
        popal
        addl    $8, %esp
        iretl

# Reflects interrupt ECX to the virtual-8086 task whose frame is at EBP, as
# the processor delivers an interrupt in real mode.
reflect:
        movzwl  16(%ebp), %eax          # SS
        shll    $4, %eax
        movzwl  12(%ebp), %ebx          # SP
        subw    $6, %bx
        movw    %bx, 12(%ebp)
        addl    %ebx, %eax
        movw    0(%ebp), %dx            # IP
        movw    %dx, (%eax)
        movw    4(%ebp), %dx            # CS
        movw    %dx, 2(%eax)
        movw    8(%ebp), %dx            # FLAGS
        movw    %dx, 4(%eax)
        andl    $0xFFFFFCFF, 8(%ebp)    # IF and TF off
        movl    (,%ecx,4), %eax         # the vector table's entry
        movzwl  %ax, %edx
        movl    %edx, 0(%ebp)
        shrl    $16, %eax
        movl    %eax, 4(%ebp)
        ret

stubs:
        .set    vector, 0
        .rept   256
        .byte   0x68                    # pushl $vector
        .long   vector
        .byte   0xE9                    # jmp common
        .long   common - (. + 4)
        .set    vector, vector + 1
        .endr
