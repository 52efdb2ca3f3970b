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

// The probabilities the decoder keeps for lc and lp, one 32-bit word each.
constexpr uint32_t lzma_prob_count(const lzma_props_t& p) { return 1846 + (768u << (p.lc + p.lp)); }

// The decoding itself, over explicit buffers: one raw LZMA stream of in_size
// bytes at in, decoded into the out_size bytes at out, which are also the
// decoder's only dictionary. probs holds the probability array,
// lzma_prob_count(*props) words. True once out_size bytes are written or an
// end marker is met; false on a data error (input running out, a match
// reaching before out, any stream the decoder refuses). Reads no input byte
// at or past in + in_size and writes no byte at or past out + out_size.
bool decode_lzma_data(const lzma_props_t* props, const uint8_t* in, uint32_t in_size,
                      uint8_t* out, uint32_t out_size, uint32_t* probs);
