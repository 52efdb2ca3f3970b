/*
 * Layout of the loader image: code (startup first), the message region
 * (empty text first), the payload on the next word, then the image end.
 * The globals block, the stack and the decoder's workspace follow the
 * image end; none of them is part of the image.
 */
#include "hw/cache.h"
#include "image/memory_map.lds.h"

OUTPUT_FORMAT("elf32-tradbigmips")
OUTPUT_ARCH(mips)
ENTRY(startup)

SECTIONS
{
	. = link_address;

	.text : {
		KEEP(*(.startup))
		*(.text .text.*)
		. = ALIGN(4);	/* MIPS16e code may end on a half word */
	}

	.messages : {
		message_region = .;
		KEEP(*(.rodata.empty_text))
		*(.rodata .rodata.*)
	}

	.payload ALIGN(4) : {
		payload_start = .;
		KEEP(*(.payload))
	}
	image_end = .;
#include "image/past_image_end.lds.h"

	/* Writable or zero-filled data would have no place in the image. */
	.data (NOLOAD) : { *(.data .data.* .sdata .sdata.* .bss .bss.* .sbss .sbss.* COMMON) }

	/DISCARD/ : { *(.reginfo .MIPS.abiflags .MIPS.options .pdr .comment .gnu.attributes .note.*) }
}

ASSERT(SIZEOF(.data) == 0, "the loader must have no writable data")
ASSERT(startup == link_address, "startup must be the image's first instruction")
ASSERT(kernel_load_address < link_address, "the kernel region must lie below the image")
