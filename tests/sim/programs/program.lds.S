/* A test program for the board simulator: one piece of code at the kernel load address. */
#include "image/memory_map.lds.h"

OUTPUT_FORMAT("elf32-tradbigmips")
OUTPUT_ARCH(mips)
ENTRY(start)

SECTIONS
{
	. = kernel_load_address;
	.text : { *(.text .text.*) }
	/DISCARD/ : { *(.reginfo .MIPS.abiflags .MIPS.options .pdr .comment .gnu.attributes .note.*) }
}
