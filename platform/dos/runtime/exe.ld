/* A program larger than one segment, for an MZ .EXE. The image starts at
   offset 0x100 as in a .COM. The first 64 KiB hold the code, the stack
   (IP and SP are 16-bit) and all small data, which the compiler may reach
   with 16-bit addresses; beyond lie the big blocks, reached only through
   32-bit pointers: the compiled-in pictures and what a program puts in
   .farbss. A 16-bit address that does not reach fails the link. */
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
  .rodata : { *(EXCLUDE_FILE(*/screen_images/*) .rodata EXCLUDE_FILE(*/screen_images/*) .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.lowbss .lowbss.*)
    *(.bss .bss.* COMMON)
    __bss_end = .;
    . = ALIGN(16);
    . += __stack_size;
    __stack_top = .;
  }
  .farrodata ALIGN(16) : { *(.rodata .rodata.*) }
  __image_end = .;
  .farbss (NOLOAD) : ALIGN(16) {
    __farbss_start = .;
    *(.farbss .farbss.*)
    __farbss_end = .;
  }
  . = ALIGN(16);
  _end = .;
  __heap_start = .;
  __heap_end = __heap_start + __heap_size;
  __memory_end = __heap_end;

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) *(.fini_array*) *(.dtors) }
}

ASSERT(__stack_top <= 0xFFF0, "the code, small data and stack do not fit the first 64 KiB")
