/*
 * The demo kernel: linked at the kernel load address and entered at its
 * first byte, like any kernel the loader hands over to. Its stack lies just
 * past its image, in RAM the kernel owns.
 */
#include "image/memory_map.lds.h"

OUTPUT_FORMAT("elf32-tradbigmips")
OUTPUT_ARCH(mips)
ENTRY(demo_entry)

SECTIONS
{
	. = kernel_load_address;
	demo_image_start = .;
	.text : {
		KEEP(*(.text.entry))
		*(.text .text.*)
	}
	.rodata : { *(.rodata .rodata.*) }
	demo_image_end = .;

	demo_stack_top = ALIGN(demo_image_end, 16) + 4096;

	.data (NOLOAD) : { *(.data .data.* .sdata .sdata.* .bss .bss.* .sbss .sbss.* COMMON) }

	/DISCARD/ : { *(.reginfo .MIPS.abiflags .MIPS.options .pdr .comment .gnu.attributes .note.*) }
}

ASSERT(SIZEOF(.data) == 0, "the demo kernel's flat image carries no writable data")
ASSERT(demo_entry == kernel_load_address, "the demo kernel is entered at its first byte")
