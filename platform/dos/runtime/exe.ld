/* A program larger than one segment, for an MZ .EXE, laid out so that it
   runs in real mode and under a virtual-8086 memory manager alike (EMM386,
   JEMMEX, QEMM), where no segment reaches beyond 64 KiB:

     program segment prefix
     code          CS = the prefix's segment, offsets 0x100 up (as in a .COM)
     pictures      reached only through a segment register (Machine::
                   CopyToMemory), never by the compiled code
     data          DS = ES = SS, offsets from 0: constants, variables, the
                   program's state, heap and stack, all within 64 KiB

   A pointer is an offset from DS, and the pictures lie below the data
   segment: their addresses are negative offsets (0xFFFFxxxx), which the
   platform turns into a segment and a 16-bit offset. Compiled code that
   read them, or a 16-bit address of one, could not reach: such a
   relocation fails the link, like one of a variable beyond the segment. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

__stack_size = 0x3000;
__heap_size = 0x1000;

PHDRS
{
  code PT_LOAD;
  pictures PT_LOAD;
  data PT_LOAD;
}

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.startup))
    *(.text .text.*)
  } :code
  __code_end = .;

  /* Each at its own alignment, which the linker gives its load address too. */
  __pictures_image = ALIGN(MAX(16, ALIGNOF(.pictures)));
  __data_image = ALIGN(__pictures_image + SIZEOF(.pictures), MAX(16, ALIGNOF(.rodata)));
  /* Paragraphs from the program segment prefix to the data segment. */
  __data_paragraph = __data_image >> 4;
  .pictures (__pictures_image - __data_image) : AT(__pictures_image) {
    */screen_images/*(.rodata .rodata.*)
  } :pictures

  .rodata 0 : AT(__data_image) { *(.rodata .rodata.*) } :data
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
  } :data
  .data : { *(.data .data.*) } :data
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.lowbss .lowbss.*)
    *(.bss .bss.* COMMON)
    __bss_end = .;
  } :data
  . = ALIGN(16);
  _end = .;
  __heap_start = .;
  __heap_end = __heap_start + __heap_size;
  __stack_top = ALIGN(__heap_end + __stack_size, 16);
  /* Where the program's memory ends, from the program segment prefix. */
  __memory_end = __data_image + __stack_top;

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) *(.fini_array*) *(.dtors) }
}

ASSERT(LOADADDR(.pictures) == __pictures_image && LOADADDR(.rodata) == __data_image,
       "the pictures or the data segment do not begin where their addresses say")
ASSERT(__code_end <= 0x10000, "the code does not fit its 64 KiB segment")
ASSERT(__stack_top <= 0xFFF0,
       "the data, the program's state, heap and stack do not fit their 64 KiB segment")
