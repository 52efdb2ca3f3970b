// The payload header: thirteen bytes taken one at a time, or none at all
// from a payload too short to hold them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "boot/payload.h"
#include "boot/globals.h"
#include "support/kernel_like.h"

namespace {

// The header of this build's kernel, as mkimage packs it (lc 1, lp 2, pb 2,
// an 8 MiB dictionary); without its last byte if cut.
std::vector<uint8_t> this_builds_header(bool cut = false)
{
    std::vector<uint8_t> h = {0x6D, 0, 0, 0x80, 0};
    for (int i = 0; i < 8; i++)
        h.push_back(uint8_t(uint64_t(support::kernel_like_size) >> (8 * i)));
    if (cut)
        h.pop_back();
    return h;
}

struct header_case {
    const char* what;
    std::vector<uint8_t> payload;
    uint32_t props;         // or no_header
    uint32_t kernel_size;   // as stored; 0x5A5A5A5A where nothing is stored
};

const header_case cases[] = {
    {"empty payload", {}, no_header, 0x5A5A5A5A},
    {"one byte short", this_builds_header(true), no_header, 0x5A5A5A5A},
    {"this build's kernel", this_builds_header(), 0x6D, support::kernel_like_size},
    {"size field all ones", {0x5D, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, 0x5D, 0xFFFFFFFF},
    {"high half ignored", {0xFF, 1, 2, 3, 4, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, 0xFF, 0x04030201},
};

}   // namespace

TEST(PayloadHeader, ReadsThirteenBytesOrNone)
{
    const globals_block saved = globals;
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.what);
        memset(&globals, 0x5A, sizeof globals);
        std::vector<uint8_t> bytes = c.payload;
        bytes.push_back(0xEE);   // a byte past the header, where the raw LZMA data begin
        globals.payload_cursor = bytes.data();
        globals.payload_remaining = static_cast<int32_t>(c.payload.size());

        EXPECT_EQ(payload_read_header(), c.props);
        EXPECT_EQ(globals.kernel_size, c.kernel_size);
        const int32_t taken = c.props == no_header ? 0 : payload_header_size;
        EXPECT_EQ(globals.payload_cursor, bytes.data() + taken);
        EXPECT_EQ(globals.payload_remaining, static_cast<int32_t>(c.payload.size()) - taken);
        // The rest of the block stays as it was.
        EXPECT_EQ(globals.lzma_props.lc, 0x5A5A5A5A);
        EXPECT_EQ(globals.kernel_load_addr, 0x5A5A5A5Au);
    }
    globals = saved;
}
