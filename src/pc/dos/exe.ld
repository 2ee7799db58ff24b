/* An MZ executable in the small model, with no relocations: a 32-byte
   header, the code segment (code at offset 0, CS:IP = 0:_start), then the
   data segment (DS = ES = SS), which holds the constants and data from
   offset StartStackTop on, the zeroed data behind them, and the stack above
   those. Offsets 0 to StartStackTop - 1 of the data segment are the stack of
   the first instructions (they lie in the file, so they exist whatever DOS
   could give), and keep every object off offset 0, the null pointer. DOS
   gives the program all it has (the most it may add is FFFFh paragraphs);
   start.S checks that the data segment fits and gives the rest back. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

HeaderSize = 0x20;
StartStackTop = 0x100;
StackSize = 0x2000;

SECTIONS
{
  .header 0 : AT(0) {
    SHORT(0x5A4D)                                /* "MZ" */
    SHORT(__file_size % 512)                     /* bytes in the last page */
    SHORT((__file_size + 511) / 512)             /* pages of 512 bytes */
    SHORT(0)                                     /* relocations */
    SHORT(HeaderSize / 16)                       /* header paragraphs */
    SHORT(0)                                     /* fewest paragraphs added */
    SHORT(0xFFFF)                                /* most paragraphs added */
    SHORT(__code_paragraphs)                     /* SS, from the load segment */
    SHORT(StartStackTop)                         /* SP */
    SHORT(0)                                     /* checksum, unused */
    SHORT(_start)                                /* IP */
    SHORT(0)                                     /* CS, from the load segment */
    SHORT(0x1C)                                  /* relocation table, empty */
    SHORT(0)                                     /* overlay number */
    . = HeaderSize;
  }

  .text 0 : AT(HeaderSize) {
    KEEP(*(.text.start)) *(.text .text.*)
    . = ALIGN(16);
  }
  __code_paragraphs = SIZEOF(.text) / 16;
  __data_file_offset = HeaderSize + SIZEOF(.text);

  .data StartStackTop : AT(__data_file_offset + StartStackTop) {
    *(.rodata .rodata.*) *(.data .data.*)
  }
  .init_array : { *(.init_array .init_array.*) }
  __image_end = .;
  __file_size = __data_file_offset + __image_end;
  /* The editor's record, which the program clears itself but for the
     table's slots that its load writes: outside the data start.S zeroes. */
  .editor (NOLOAD) : ALIGN(4) { *(.bss.editor) }
  .bss (NOLOAD) : {
    . = ALIGN(4);
    __bss_start = .;
    *(.bss .bss.*) *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
  }
  __stack_top = __bss_end + StackSize;
  __data_paragraphs = (__stack_top + 15) / 16;
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}

ASSERT(SIZEOF(.init_array) == 0, "the DOS program has no constructors to run")
ASSERT(SIZEOF(.text) <= 0x10000, "the code does not fit in its 64 KiB segment")
ASSERT(__stack_top <= 0xFFF0, "data and stack do not fit in their 64 KiB segment")
