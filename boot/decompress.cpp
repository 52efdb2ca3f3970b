// The properties test bound to the globals block, and the decoding core
// around the LZMA SDK's decoder. The core takes its buffers as arguments, so
// the host tests run it just as the loader does; decompress_kernel binds it
// to the globals block.
#include "decompress.h"

#include <LzmaDec.h>

static_assert(sizeof(CLzmaProb) == sizeof(uint32_t), "the workspace holds 32-bit probabilities");

namespace {

// A dictionary size the decoder never reaches: it then checks every match
// against the bytes written so far and never against a window of its own.
constexpr UInt32 no_window = 0xFFFFFFFF;

}   // namespace

bool decode_lzma_props(uint32_t props_byte)
{
    const lzma_props_split split = split_lzma_props(props_byte);
    if (!split.ok)
        return false;
    globals.lzma_props = split.props;
    return true;
}

bool decode_lzma_data(const lzma_props_t* props, const uint8_t* in, uint32_t in_size, uint8_t* out, uint32_t out_size,
                      uint32_t* probs)
{
    CLzmaDec dec;
    dec.prop.lc = props->lc;
    dec.prop.lp = props->lp;
    dec.prop.pb = props->pb;
    dec.prop.dicSize = no_window;
    dec.probs = reinterpret_cast<CLzmaProb*>(probs);
    dec.dic = out;
    dec.dicBufSize = out_size;
    LzmaDec_Init(&dec);

    SizeT in_len = in_size;
    ELzmaStatus status;
    // FINISH_ANY: reaching out_size is success, whatever the stream holds
    // beyond it. The decoder answers SZ_OK with NEEDS_MORE_INPUT when the
    // input runs out, the five bytes that start it included.
    const SRes res = LzmaDec_DecodeToDic(&dec, out_size, in, &in_len, LZMA_FINISH_ANY, &status);
    return res == SZ_OK && status != LZMA_STATUS_NEEDS_MORE_INPUT;
}
