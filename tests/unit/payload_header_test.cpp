// The payload header: thirteen bytes taken one at a time, or none at all
// from a payload too short to hold them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "boot/payload.h"
#include "boot/globals.h"

namespace {

struct header_case {
    const char* what;
    std::vector<uint8_t> payload;
    uint32_t props;          // or no_header
    uint32_t kernel_size;    // as stored; 0x5A5A5A5A where nothing is stored
};

const header_case cases[] = {
    {"empty payload", {}, no_header, 0x5A5A5A5A},
    {"one byte short", {0x6D, 0, 0, 0x80, 0, 0x35, 0x53, 0xEE, 0, 0, 0, 0}, no_header, 0x5A5A5A5A},
    {"this build's kernel", {0x6D, 0, 0, 0x80, 0, 0x35, 0x53, 0xEE, 0, 0, 0, 0, 0}, 0x6D, 15618869},
    {"size field all ones", {0x5D, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00},
     0x5D, 0xFFFFFFFF},
    {"high half ignored", {0xFF, 1, 2, 3, 4, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, 0xFF, 0x04030201},
};

} // namespace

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
