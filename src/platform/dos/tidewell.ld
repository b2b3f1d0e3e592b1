/* Layout of TIDEWELL.EXE, a small-model MZ program: the code segment holds .text from
   offset 0; the data segment holds the constants, the static constructors' table, the
   initialised data, then bss, the heap and the stack, all from offset 0 of a segment of
   their own. The data's load address follows the code, rounded to a paragraph, so that
   the flat image that objcopy writes is the MZ load module. The data segment ends at the
   stack's top: the program takes no more conventional memory than it uses, and leaves
   the rest to the memory blocks of its tables. */
ENTRY(_start)

SECTIONS
{
  .text 0 : {
    KEEP(*(.text.dos_entry))
    *(.text .text.*)
  }

  .data 0 : AT(ALIGN(LOADADDR(.text) + SIZEOF(.text), 16)) {
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    *(.data .data.*)
    . = ALIGN(16);
  }
  __data_load_address = LOADADDR(.data);
  __data_image_size = SIZEOF(.data);

  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }
  /* The heap holds only the texts formed from the command tail (a few hundred bytes). */
  __heap_start = .;
  __heap_end = __heap_start + 0x1000;
  __stack_top = __heap_end + 0x2000;

  /DISCARD/ : {
    *(.eh_frame*)
    *(.comment)
    *(.note*)
  }
}
