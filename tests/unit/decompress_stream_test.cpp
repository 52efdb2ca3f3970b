// The decoder on real streams from the LZMA SDK's encoder: whole round
// trips, kernel sizes below the content, streams cut short or damaged, and
// the size of the workspace it sets up.
#include <gtest/gtest.h>

#include "decode_fixture.h"
#include "sdk_encode.h"

using namespace lzma_test;

namespace {

std::vector<uint8_t> prefix(const std::vector<uint8_t>& v, size_t n) { return {v.begin(), v.begin() + n}; }

}   // namespace

TEST(DecodeStream, RoundTrips)
{
    struct {
        lzma_props_t props;
        uint32_t dict_size;
        bool end_marker;
    } const cases[] = {
        {{1, 2, 2}, 8u << 20, false},                                 // as this loader's payloads are made
        {{1, 2, 2}, 8u << 20, true},  {{3, 0, 2}, 1u << 12, false},   // the smallest dictionary
        {{0, 0, 0}, 1u << 16, true},  {{8, 4, 4}, 1u << 20, false},   // the largest workspace
        {{4, 4, 0}, 1u << 20, true},
    };
    const std::vector<uint8_t> data = sample_data(300000);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "lc " << c.props.lc << " lp " << c.props.lp << " pb " << c.props.pb
                                        << " dictionary " << c.dict_size << " end marker " << c.end_marker);
        const std::vector<uint8_t> stream = sdk_encode(data, c.props, c.dict_size, c.end_marker);

        const decode_result exact = decode(stream, data.size(), c.props);
        EXPECT_TRUE(exact.ok);
        EXPECT_EQ(exact.out, region(data, data.size()));

        // Room to spare: only an end marker ends the stream early.
        const decode_result roomy = decode(stream, data.size() + 100, c.props);
        EXPECT_EQ(roomy.ok, c.end_marker);
        EXPECT_EQ(roomy.out, region(data, data.size() + 100));
    }
}

// A kernel size below the stream's content: exactly that many bytes, the
// rest of the stream ignored.
TEST(DecodeStream, SizeBelowTheContent)
{
    const std::vector<uint8_t> data = sample_data(100000, 7);
    const std::vector<uint8_t> stream = sdk_encode(data, {1, 2, 2}, 8u << 20, false);
    for (uint32_t size : {0u, 1u, 2u, 4096u, 50000u, 99999u}) {
        SCOPED_TRACE(size);
        const decode_result r = decode(stream, size);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.out, region(prefix(data, size), size));
    }
}

// Fewer than the five bytes that start the range decoder.
TEST(DecodeStream, ShortInputIsADataError)
{
    const std::vector<uint8_t> stream = sdk_encode(sample_data(1000), {1, 2, 2}, 8u << 20, false);
    for (size_t n = 0; n < 5; n++)
        for (uint32_t size : {1u, 1000u}) {
            SCOPED_TRACE(testing::Message() << n << " bytes, size " << size);
            const decode_result r = decode(prefix(stream, n), size);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.out, region({}, size));
        }
}

// Cut anywhere before its last byte, a stream that the kernel size or its
// end marker ends is a data error; what was decoded up to the cut is the
// data's start and the rest of the region is untouched. The input ends at
// an unreadable page, so a read past the cut would fault.
TEST(DecodeStream, CutStreamIsADataError)
{
    const std::vector<uint8_t> data = sample_data(3000, 3);
    for (bool end_marker : {false, true}) {
        SCOPED_TRACE(end_marker ? "with end marker" : "without end marker");
        const std::vector<uint8_t> stream = sdk_encode(data, {1, 2, 2}, 8u << 20, end_marker);
        const uint32_t size = data.size() + end_marker;   // with a marker, room for one more byte
        for (size_t cut = 0; cut < stream.size(); cut++) {
            SCOPED_TRACE(testing::Message() << "cut at " << cut << " of " << stream.size());
            const decode_result r = decode(prefix(stream, cut), size);
            EXPECT_FALSE(r.ok);
            size_t good = 0;   // the data's start, as far as it was decoded
            while (good < data.size() && r.out[good] == data[good])
                good++;
            EXPECT_EQ(std::vector<uint8_t>(r.out.begin() + good, r.out.end()),
                      std::vector<uint8_t>(r.out.size() - good, untouched));
            if (cut == stream.size() / 2) {
                EXPECT_GT(good, 0u);
            }
        }
        EXPECT_TRUE(decode(stream, size).ok);
    }
}

// Damaged streams may decode to anything or fail, but never read past the
// input nor write past the kernel region or the workspace (the fixture
// watches all three).
TEST(DecodeStream, DamagedStreamsStayInTheirRegions)
{
    const std::vector<uint8_t> data = sample_data(20000, 5);
    const std::vector<uint8_t> stream = sdk_encode(data, {1, 2, 2}, 8u << 20, false);
    uint32_t x = 99;
    for (int i = 0; i < 300; i++) {
        std::vector<uint8_t> damaged = stream;
        x = x * 1103515245 + 12345;
        const size_t at = 1 + (x >> 8) % (damaged.size() - 1);   // byte 0 must stay 0 to get going
        damaged[at] ^= 1 << (x % 8);
        decode(damaged, data.size() - (x % 3) * 1000);
    }
}

// The workspace holds 1846 + (768 << (lc + lp)) probabilities: every one is
// set, and nothing past them is touched (checked by the fixture).
TEST(DecodeStream, WorkspaceSize)
{
    struct {
        uint8_t props_byte;
        uint32_t probs;
    } const cases[] = {{0x00, 2614}, {0x6D, 7990}, {0xE0, 3147574}};
    const std::vector<uint8_t> data = sample_data(2000);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "properties byte " << int(c.props_byte));
        const lzma_props_split split = split_lzma_props(c.props_byte);
        ASSERT_TRUE(split.ok);
        const lzma_props_t props = split.props;
        const decode_result r = decode(sdk_encode(data, props, 1u << 16, true), data.size(), props);
        EXPECT_TRUE(r.ok);
        ASSERT_EQ(r.probs.size(), c.probs + guard_bytes / 4);
        for (uint32_t i = 0; i < c.probs; i++)
            if (r.probs[i] == untouched_prob) {
                ADD_FAILURE() << "probability " << i << " never set";
                break;
            }
    }
}
