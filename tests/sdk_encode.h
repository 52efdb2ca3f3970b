// Real LZMA streams for the tests, from the LZMA SDK's own encoder, and
// sample data with matches near and far.
#pragma once
#include <LzmaEnc.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "boot/globals.h"

namespace lzma_test {

// The raw stream (no 13-byte header) for data.
inline std::vector<uint8_t> sdk_encode(const std::vector<uint8_t>& data, lzma_props_t p, uint32_t dict_size,
                                       bool end_marker)
{
    static ISzAlloc alloc = {[](void*, size_t n) { return malloc(n); }, [](void*, void* a) { free(a); }};
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = 5;
    props.dictSize = dict_size;
    props.lc = p.lc;
    props.lp = p.lp;
    props.pb = p.pb;
    props.numThreads = 1;

    std::vector<uint8_t> out(data.size() + data.size() / 2 + 1024);
    SizeT out_len = out.size();
    Byte header[LZMA_PROPS_SIZE];
    SizeT header_len = sizeof header;
    if (LzmaEncode(out.data(), &out_len, data.data(), data.size(), &props, header, &header_len, end_marker, nullptr,
                   &alloc, &alloc) != SZ_OK)
        throw std::runtime_error("LzmaEncode failed");
    out.resize(out_len);
    return out;
}

// Text-like data: words from a small vocabulary, numbers, now and then a
// run of one byte, so that the stream holds literals, short and long
// matches, repeats and far distances.
inline std::vector<uint8_t> sample_data(size_t size, uint32_t seed = 1)
{
    static const char* const words[] = {"load",  "kernel", "address", "0x80060000", "probability",
                                        "range", "lzma",   "decoder", "literal",    "match",
                                        "\n",    " ",      "mips",    "cache",      "stack"};
    std::vector<uint8_t> v;
    uint32_t x = seed;
    auto next = [&x] { return x = x * 1103515245 + 12345, x >> 16; };
    while (v.size() < size) {
        const uint32_t r = next();
        if (r % 97 == 0) {
            v.insert(v.end(), next() % 300, static_cast<uint8_t>(next()));
        } else if (r % 5 == 0) {
            v.push_back(static_cast<uint8_t>(next()));
        } else {
            for (const char* w = words[r % (sizeof words / sizeof *words)]; *w; w++)
                v.push_back(*w);
        }
    }
    v.resize(size);
    return v;
}

}   // namespace lzma_test
