/*
 * A loader in miniature for the simulator's tests, laid out like the real
 * one: linked at the link address, start-up first, and what follows the image
 * end taken from the loader's own layout.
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
	}
	/* Three bytes of payload leave the image end off a line boundary: the move carries an alignment gap. */
	.tail : { payload_start = .; BYTE(1) BYTE(2) BYTE(3) }
	image_end = .;
#include "image/past_image_end.lds.h"
	/DISCARD/ : { *(.reginfo .MIPS.abiflags .MIPS.options .pdr .comment .gnu.attributes .note.*) }
}
