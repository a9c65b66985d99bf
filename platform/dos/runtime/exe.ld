/* A program larger than one segment, for an MZ .EXE: code and stack in the
   first 64 KiB of the segment (IP and SP are 16-bit), then the constant
   data, the data, the zero-filled data and the heap, reached with 32-bit
   offsets. The image starts at offset 0x100 as in a .COM. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

__stack_size = 0x3000;
__heap_size = 0x4000;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.startup))
    *(.text .text.*)
  }
  /* What interrupt entries reach with 16-bit addresses, and the stack. */
  .lowbss (NOLOAD) : ALIGN(16) {
    *(.lowbss .lowbss.*)
    . = ALIGN(16);
    . += __stack_size;
    __stack_top = .;
  }
  .rodata ALIGN(16) : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  __image_end = .;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    __bss_end = .;
  }
  . = ALIGN(16);
  _end = .;
  __heap_start = .;
  __heap_end = __heap_start + __heap_size;
  __memory_end = __heap_end;

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) *(.fini_array*) *(.dtors) }
}

ASSERT(__stack_top <= 0xFFF0, "the code and the stack do not fit the first 64 KiB")
