// lzma_pack: compresses a kernel into the LZMA-alone payload that the loader
// decodes: properties byte, dictionary size, the exact 64-bit uncompressed
// size (never the "unknown size" marker), then the complete raw stream.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "image/tool_io.h"

extern "C" {
#include "LzmaEnc.h"
}

namespace {

constexpr const char* tool = "lzma_pack";

// Five properties bytes, which include the dictionary size, and eight bytes of uncompressed size:
// 13 in all.
constexpr size_t header_size = LZMA_PROPS_SIZE + 8;

// The encoder's limits, and the format's: lc + 9 lp + 45 pb must stay below 225.
constexpr uint64_t lc_max = 8, lp_max = 4, pb_max = 4;
constexpr uint64_t dict_min = uint64_t{1} << 12, dict_max = uint64_t{1} << 30;

struct options {
    uint64_t lc = 1, lp = 2, pb = 2;
    uint64_t dict = uint64_t{8} << 20;
    bool end_marker = false;
    const char* input = nullptr;
    const char* output = nullptr;
};

int usage()
{
    fprintf(stderr,
            "usage: lzma_pack [--lc N] [--lp N] [--pb N] [--dict BYTES] [--end-marker] INPUT OUTPUT\n"
            "  Writes INPUT as an LZMA-alone file: 13-byte header with the exact size, then the stream.\n"
            "  --lc N          literal context bits, 0 to 8 (default 1)\n"
            "  --lp N          literal position bits, 0 to 4 (default 2)\n"
            "  --pb N          position bits, 0 to 4 (default 2)\n"
            "  --dict BYTES    dictionary size, 4096 to 1073741824 (default 8388608); the header\n"
            "                  stores it rounded up to the next 2^n or 3*2^n, as the format does\n"
            "  --end-marker    end the stream with an end marker (default: none)\n");
    return 2;
}

bool number_option(const char* name, const char* text, uint64_t min, uint64_t max, uint64_t& value)
{
    if (tool_io::parse_number(text, max, value) && value >= min)
        return true;
    return tool_io::fail(tool,
                         std::string(name) + " " + text + ": must be a number from " + std::to_string(min) + " to " +
                             std::to_string(max));
}

// 0: parsed; otherwise the exit status.
int parse(int argc, char** argv, options& o)
{
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool has_value = i + 1 < argc;
        bool ok = true;
        if (strcmp(a, "--lc") == 0 && has_value)
            ok = number_option(a, argv[++i], 0, lc_max, o.lc);
        else if (strcmp(a, "--lp") == 0 && has_value)
            ok = number_option(a, argv[++i], 0, lp_max, o.lp);
        else if (strcmp(a, "--pb") == 0 && has_value)
            ok = number_option(a, argv[++i], 0, pb_max, o.pb);
        else if (strcmp(a, "--dict") == 0 && has_value)
            ok = number_option(a, argv[++i], dict_min, dict_max, o.dict);
        else if (strcmp(a, "--end-marker") == 0)
            o.end_marker = true;
        else if (a[0] == '-' || o.output)
            return usage();
        else if (!o.input)
            o.input = a;
        else
            o.output = a;
        if (!ok)
            return 2;
    }
    return o.output ? 0 : usage();
}

void* big_alloc(void*, size_t size) { return malloc(size); }
void big_free(void*, void* p) { free(p); }

// The SDK's streams are C structs with the function first; ours extend them.
struct memory_in {
    ISeqInStream vt;
    const uint8_t* next;
    size_t left;
};

SRes read_memory(void* s, void* buf, size_t* size)
{
    auto* in = static_cast<memory_in*>(s);
    const size_t n = *size < in->left ? *size : in->left;
    if (n != 0)   // an empty kernel has no bytes to point at
        memcpy(buf, in->next, n);
    in->next += n;
    in->left -= n;
    *size = n;
    return SZ_OK;
}

struct vector_out {
    ISeqOutStream vt;
    std::vector<uint8_t>* data;
};

size_t write_vector(void* s, const void* buf, size_t size)
{
    auto* out = static_cast<vector_out*>(s);
    const auto* b = static_cast<const uint8_t*>(buf);
    out->data->insert(out->data->end(), b, b + size);
    return size;
}

// The header and the raw stream of the payload.
bool encode(const options& o, const std::vector<uint8_t>& input, uint8_t (&header)[header_size],
            std::vector<uint8_t>& stream)
{
    ISzAlloc alloc{big_alloc, big_free};
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = 9;
    props.lc = static_cast<int>(o.lc);
    props.lp = static_cast<int>(o.lp);
    props.pb = static_cast<int>(o.pb);
    props.dictSize = static_cast<UInt32>(o.dict);
    props.writeEndMark = o.end_marker;

    CLzmaEncHandle enc = LzmaEnc_Create(&alloc);
    if (!enc)
        return tool_io::fail(tool, "out of memory");
    SizeT props_size = LZMA_PROPS_SIZE;
    SRes res = LzmaEnc_SetProps(enc, &props);
    if (res == SZ_OK)
        res = LzmaEnc_WriteProperties(enc, header, &props_size);
    memory_in in{{read_memory}, input.data(), input.size()};
    vector_out out{{write_vector}, &stream};
    if (res == SZ_OK)
        res = LzmaEnc_Encode(enc, &out.vt, &in.vt, nullptr, &alloc, &alloc);
    LzmaEnc_Destroy(enc, &alloc, &alloc);
    if (res != SZ_OK)
        return tool_io::fail(tool,
                             res == SZ_ERROR_MEM ? "out of memory (try a smaller --dict)"
                                                 : "the encoder failed, error " + std::to_string(res));

    // The exact size, little-endian, as the format has it.
    const uint64_t size = input.size();
    for (size_t i = 0; i < 8; ++i)
        header[LZMA_PROPS_SIZE + i] = static_cast<uint8_t>(size >> (8 * i));
    return true;
}

}   // namespace

int main(int argc, char** argv)
{
    options o;
    if (int status = parse(argc, argv, o))
        return status;
    std::vector<uint8_t> input;
    if (!tool_io::read_file(tool, o.input, input))
        return 1;
    uint8_t header[header_size];
    std::vector<uint8_t> stream;
    if (!encode(o, input, header, stream))
        return 1;
    return tool_io::write_file(tool, o.output, {{header, header_size}, {stream.data(), stream.size()}}) ? 0 : 1;
}
