// The bytes of a linked image: code, then the message region with the empty
// text first and every text on a word, then the payload on the next word.
#include <gtest/gtest.h>

#include <algorithm>

#include "image_fixture.h"

using namespace image_test;

TEST(ImageLayout, MessageRegionHoldsTheTextsAndThePayloadFollowsOnTheNextWord)
{
    scratch_dir dir;
    const bytes payload(1001, 0x77);
    image_files img = build_image(payload, dir.path());
    const bytes bin = read_file(img.bin);
    const uint32_t link = img.sym.at("link_address");
    const size_t region = img.sym.at("message_region") - link;
    const size_t payload_at = img.sym.at("payload_start") - link;

    ASSERT_EQ(region % 4, 0u);
    EXPECT_EQ(be32(bin, region), 0u) << "the region's first word is the empty text";

    // Walk the texts: each starts on a word, zeros fill up to the next one.
    std::vector<std::string> texts{""};
    size_t end = region + 1;   // one past the last text's NUL
    for (size_t at = region + 4; at < payload_at; at = (end + 3) & ~size_t(3)) {
        ASSERT_EQ(at % 4, 0u);
        auto nul = std::find(bin.begin() + at, bin.begin() + payload_at, 0);
        ASSERT_NE(nul, bin.begin() + payload_at) << "text at " << at << " runs into the payload";
        texts.emplace_back(bin.begin() + at, nul);
        ASSERT_FALSE(texts.back().empty()) << "no other empty text, no word of padding";
        end = nul - bin.begin() + 1;
        for (size_t i = end; i < ((end + 3) & ~size_t(3)) && i < bin.size(); i++)
            EXPECT_EQ(bin[i], 0) << "byte " << i << " between texts";
    }
    EXPECT_EQ(payload_at, (end + 3) & ~size_t(3)) << "the payload starts on the first word after the last NUL";
    EXPECT_EQ(bytes(bin.begin() + payload_at, bin.end()), payload) << "the payload ends the image";

    std::vector<std::string> expected{"",
                                      "fatal error in lp_Print!",
                                      "\n\nTarnvel kernel loader for AR7XXX/AR9XXX\n",
                                      "LZMA kernel image decoder, serial console on UART0\n",
                                      "Incorrect LZMA stream properties!\n",
                                      "\nSystem halted!\n",
                                      "Decompressing kernel... ",
                                      "failed, ",
                                      "data error!\n",
                                      "done!\n",
                                      "Starting kernel at %08x...\n\n"};
    std::sort(texts.begin() + 1, texts.end());
    std::sort(expected.begin() + 1, expected.end());
    EXPECT_EQ(texts, expected) << "the region holds the loader's texts and nothing else";
}
