// The properties byte: every one of the 256 values, split or refused.
#include <gtest/gtest.h>

#include <cstring>

#include "boot/decompress.h"

namespace {

bool same_block(const globals_block& a, const globals_block& b) { return memcmp(&a, &b, sizeof a) == 0; }

} // namespace

TEST(DecodeLzmaProps, AllByteValues)
{
    // Built from the other side: byte = (pb * 5 + lp) * 9 + lc.
    struct { bool ok; lzma_props_t props; } expected[256] = {};
    for (int pb = 0; pb < 5; pb++)
        for (int lp = 0; lp < 5; lp++)
            for (int lc = 0; lc < 9; lc++)
                expected[(pb * 5 + lp) * 9 + lc] = {true, {lc, lp, pb}};
    // A few rows to hold the construction to.
    ASSERT_TRUE(expected[0x00].ok);
    EXPECT_EQ(expected[0x5D].props.lc * 100 + expected[0x5D].props.lp * 10 + expected[0x5D].props.pb, 302);
    EXPECT_EQ(expected[0x6D].props.lc * 100 + expected[0x6D].props.lp * 10 + expected[0x6D].props.pb, 122);
    EXPECT_EQ(expected[0xE0].props.lc * 100 + expected[0xE0].props.lp * 10 + expected[0xE0].props.pb, 844);
    EXPECT_FALSE(expected[0xE1].ok);

    const globals_block saved = globals;
    for (int byte = 0; byte < 256; byte++) {
        SCOPED_TRACE(testing::Message() << "properties byte " << byte);
        // Start from a block of marks, so that a stray write shows.
        globals_block before;
        memset(&before, 0x5A, sizeof before);
        globals = before;

        const bool ok = decode_lzma_props(byte);
        ASSERT_EQ(ok, expected[byte].ok);
        globals_block want = before;
        if (ok)
            want.lzma_props = expected[byte].props;
        EXPECT_TRUE(same_block(globals, want))
            << "lc " << globals.lzma_props.lc << " lp " << globals.lzma_props.lp << " pb " << globals.lzma_props.pb;
    }
    globals = saved;
}
