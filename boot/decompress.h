// Turning the payload's raw LZMA data into the kernel.
#pragma once
#include <stdint.h>

#include "globals.h"

// Tests the properties byte and splits it into globals.lzma_props.
// False, with nothing written, for a byte of 225 or more.
bool decode_lzma_props(uint32_t props_byte);

// Decodes the raw LZMA data at payload_cursor into the kernel region.
// True on success, false on a data error.
bool decompress_kernel();
