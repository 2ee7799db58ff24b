/* KDXCFG.COM: one segment for code, data and stack, loaded at offset 100h
   behind the PSP. The stack lies above the zeroed data; the program asks DOS
   for exactly as many paragraphs as it needs, counted from the PSP. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* A program may set its own with --defsym StackSize=... */
StackSize = DEFINED(StackSize) ? StackSize : 0x1800;

SECTIONS
{
  . = 0x100;
  .text : { KEEP(*(.text.start)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  .init_array : { *(.init_array .init_array.*) }
  __image_end = .;
  .bss (NOLOAD) : {
    . = ALIGN(4);
    __bss_start = .;
    *(.bss .bss.*) *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
  }
  __stack_top = __bss_end + StackSize;
  __memory_paragraphs = (__stack_top + 15) / 16;
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}

ASSERT(SIZEOF(.init_array) == 0, "the DOS program has no constructors to run")
ASSERT(__stack_top <= 0xFFFC, "KDXCFG does not fit in one 64 KiB segment")
