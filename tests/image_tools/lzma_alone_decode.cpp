// Test helper: decodes an LZMA-alone file with the SDK's decoder, to the
// size its header states, and says whether the stream ended with an end
// marker. Fails unless the stream decodes to that size and uses every byte.
//   lzma_alone_decode IN OUT   prints "end marker: yes" or "end marker: no"
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "image/tool_io.h"

extern "C" {
#include "LzmaDec.h"
}

namespace {

constexpr const char* tool = "lzma_alone_decode";
constexpr size_t header_size = LZMA_PROPS_SIZE + 8;

void* big_alloc(void*, size_t size) { return malloc(size); }
void big_free(void*, void* p) { free(p); }

}   // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s IN OUT\n", tool);
        return 2;
    }
    std::vector<uint8_t> in;
    if (!tool_io::read_file(tool, argv[1], in))
        return 1;
    if (in.size() < header_size) {
        tool_io::fail(tool, "shorter than the header");
        return 1;
    }
    uint64_t size = 0;
    for (size_t i = 0; i < 8; ++i)
        size |= uint64_t{in[LZMA_PROPS_SIZE + i]} << (8 * i);
    if (size > (uint64_t{1} << 32)) {
        tool_io::fail(tool, "size field " + std::to_string(size) + " is no exact size");
        return 1;
    }

    std::vector<uint8_t> out(size);
    SizeT out_len = out.size();
    SizeT in_len = in.size() - header_size;
    ISzAlloc alloc{big_alloc, big_free};
    ELzmaStatus status;
    const SRes res = LzmaDecode(out.data(), &out_len, in.data() + header_size, &in_len, in.data(), LZMA_PROPS_SIZE,
                                LZMA_FINISH_END, &status, &alloc);
    if (res != SZ_OK || out_len != size) {
        tool_io::fail(tool,
                      "decoding failed: result " + std::to_string(res) + ", " + std::to_string(out_len) + " of " +
                          std::to_string(size) + " bytes");
        return 1;
    }
    if (in_len != in.size() - header_size) {
        tool_io::fail(tool, std::to_string(in.size() - header_size - in_len) + " bytes left after the stream");
        return 1;
    }
    if (!tool_io::write_file(tool, argv[2], {{out.data(), out.size()}}))
        return 1;
    printf("end marker: %s\n", status == LZMA_STATUS_FINISHED_WITH_MARK ? "yes" : "no");
    return 0;
}
