/* A .COM program: code, data, heap and stack in one 64 KiB segment, image
   at offset 0x100 behind the program segment prefix. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* Room kept for the stack at the top of the segment, and the least heap. */
__stack_size = 0x2000;
__stack_top = 0xFFFC;
__min_heap = 0x0800;
/* Code and data share the segment. */
__data_paragraph = 0;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.startup))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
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
    *(.lowbss .lowbss.*)
    *(.bss .bss.* COMMON)
    __bss_end = .;
  }
  . = ALIGN(4);
  _end = .;
  __heap_start = .;
  __heap_end = __stack_top - __stack_size;
  __memory_end = 0x10000;

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) *(.fini_array*) *(.dtors) }
}

ASSERT(__heap_end >= __heap_start + __min_heap,
       "the program does not fit in one 64 KiB segment with its heap and stack")
