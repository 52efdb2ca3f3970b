// Turning the payload's raw LZMA data into the kernel.
#pragma once
#include <stdint.h>

#include "globals.h"

// A properties byte split into lc, lp and pb, or refused: ok false and
// props all 0 for a byte of 225 or more.
struct lzma_props_split {
    bool ok;
    lzma_props_t props;
};

constexpr uint32_t lzma_props_limit = 9 * 5 * 5;   // lc < 9, lp < 5, pb < 5

// Defined here, so that the binding below takes it in whole instead of
// calling a copy of its own.
constexpr lzma_props_split split_lzma_props(uint32_t props_byte)
{
    if (props_byte >= lzma_props_limit)
        return {false, {}};
    const uint32_t q = props_byte / 9;   // pb * 5 + lp
    const uint32_t lc = props_byte % 9, lp = q % 5, pb = q / 5;
    return {true, {static_cast<int32_t>(lc), static_cast<int32_t>(lp), static_cast<int32_t>(pb)}};
}

// split_lzma_props bound to the globals block: a split byte goes to
// globals.lzma_props, a refused one writes nothing.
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
bool decode_lzma_data(const lzma_props_t* props, const uint8_t* in, uint32_t in_size, uint8_t* out, uint32_t out_size,
                      uint32_t* probs);
