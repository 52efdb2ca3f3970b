// The properties byte: every one of the 256 values, split or refused, and
// the binding that puts the split into the globals block.
#include <gtest/gtest.h>

#include <cstring>

#include "boot/decompress.h"

namespace {

bool same_block(const globals_block& a, const globals_block& b) { return memcmp(&a, &b, sizeof a) == 0; }

// lc, lp and pb as the three digits of one number, so that a row reads as 302.
int digits(const lzma_props_t& p) { return p.lc * 100 + p.lp * 10 + p.pb; }

}   // namespace

TEST(SplitLzmaProps, AllByteValues)
{
    // Built from the other side: byte = (pb * 5 + lp) * 9 + lc.
    lzma_props_split expected[256] = {};
    for (int pb = 0; pb < 5; pb++)
        for (int lp = 0; lp < 5; lp++)
            for (int lc = 0; lc < 9; lc++)
                expected[(pb * 5 + lp) * 9 + lc] = {true, {lc, lp, pb}};
    // A few rows to hold the construction to.
    ASSERT_TRUE(expected[0x00].ok);
    EXPECT_EQ(digits(expected[0x5D].props), 302);
    EXPECT_EQ(digits(expected[0x6D].props), 122);
    EXPECT_EQ(digits(expected[0xE0].props), 844);
    EXPECT_FALSE(expected[0xE1].ok);

    for (int byte = 0; byte < 256; byte++) {
        SCOPED_TRACE(testing::Message() << "properties byte " << byte);
        const lzma_props_split split = split_lzma_props(byte);
        ASSERT_EQ(split.ok, expected[byte].ok);
        // A refused byte leaves the properties at 0.
        EXPECT_EQ(split.props.lc, expected[byte].props.lc);
        EXPECT_EQ(split.props.lp, expected[byte].props.lp);
        EXPECT_EQ(split.props.pb, expected[byte].props.pb);
    }
}

TEST(DecodeLzmaProps, WritesTheSplitAndNothingElse)
{
    const globals_block saved = globals;
    for (int byte = 0; byte < 256; byte++) {
        SCOPED_TRACE(testing::Message() << "properties byte " << byte);
        // Start from a block of marks, so that a stray write shows.
        globals_block before;
        memset(&before, 0x5A, sizeof before);
        globals = before;

        const lzma_props_split split = split_lzma_props(byte);
        ASSERT_EQ(decode_lzma_props(byte), split.ok);
        globals_block want = before;
        if (split.ok)
            want.lzma_props = split.props;
        EXPECT_TRUE(same_block(globals, want))
            << "lc " << globals.lzma_props.lc << " lp " << globals.lzma_props.lp << " pb " << globals.lzma_props.pb;
    }
    globals = saved;
}
