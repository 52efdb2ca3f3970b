/*
 * payload_fuzz's memory map: the target's kernel load address and link
 * address moved down by host_shift, so that kernel_room() is the target's,
 * and the workspace 1 MiB past the link address. The harness maps the
 * regions at these addresses (payload_fuzz.cpp says why they lie there).
 */
#include "boot/layout.h"

#define HOST_SHIFT		0x30000000
#define WORKSPACE_OFFSET	0x100000

kernel_load_address = KERNEL_LOAD_ADDRESS - HOST_SHIFT;
link_address        = LINK_ADDRESS - HOST_SHIFT;
lzma_workspace      = link_address + WORKSPACE_OFFSET;
