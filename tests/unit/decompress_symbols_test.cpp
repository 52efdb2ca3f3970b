// The decoder's outcomes on streams built symbol by symbol: where decoding
// stops, what it leaves in the kernel region, and which streams are data
// errors.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "decode_fixture.h"
#include "lzma_symbols.h"

using namespace lzma_test;

namespace {

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = static_cast<uint8_t>(i * 7 + 3);
    return v;
}

struct symbol_case {
    const char* name;
    std::function<void(symbol_writer&)> symbols;
    uint32_t kernel_size;
    bool ok;
    std::vector<uint8_t> written;   // the region's first bytes; the rest stays untouched
};

const symbol_case symbol_cases[] = {
    {"end marker first", [](symbol_writer& w) { w.end_marker(); }, 10, true, {}},
    {"end marker after 300 bytes, size 400",
     [](symbol_writer& w) {
         for (uint8_t b : pattern(300))
             w.literal(b);
         w.end_marker();
     },
     400, true, pattern(300)},
    {"size smaller than the content, no end marker",
     [](symbol_writer& w) {
         for (char c : std::string("ABCDEFGH"))
             w.literal(c);
     },
     3, true, bytes_of("ABC")},
    {"match back 1 length 2, size 3",
     [](symbol_writer& w) {
         w.literal(0x41);
         w.match(1, 2);
     },
     3,
     true,
     {0x41, 0x41, 0x41}},
    {"match back 1 length 10 cut by size 5",
     [](symbol_writer& w) {
         w.literal(0x41);
         w.match(1, 10);
     },
     5,
     true,
     {0x41, 0x41, 0x41, 0x41, 0x41}},
    {"match reaching the first byte",
     [](symbol_writer& w) {
         w.literal('x');
         w.literal('y');
         w.match(2, 4);
     },
     6, true, bytes_of("xyxyxy")},
    {"literal then short repeat",
     [](symbol_writer& w) {
         w.literal(0x5A);
         w.short_rep();
     },
     2,
     true,
     {0x5A, 0x5A}},
    {"match, then literal steered by the match byte, then end marker",
     [](symbol_writer& w) {
         for (char c : std::string("abc"))
             w.literal(c);
         w.match(3, 3);
         w.literal('A');
         w.rep(0, 2);
         w.end_marker();
     },
     20, true, bytes_of("abcabcAbc")},
    {"repeats of the second to fourth distance",
     [](symbol_writer& w) {
         for (char c : std::string("0123456789"))
             w.literal(c);
         w.match(10, 2);   // 01, distances 10 1 1 1
         w.match(5, 2);    // 78, distances 5 10 1 1
         w.match(3, 2);    // 17, distances 3 5 10 1
         w.rep(2, 2);      // 67, distances 10 3 5 1
         w.rep(3, 3);      // 777, distances 1 10 3 5
         w.rep(1, 2);      // 17, distances 10 1 3 5
     },
     23, true, bytes_of("01234567890178176777717")},
    {"match back 2 after one byte",
     [](symbol_writer& w) {
         w.literal(0x41);
         w.match(2, 2);
     },
     10,
     false,
     {0x41}},
    {"match as first symbol", [](symbol_writer& w) { w.match(1, 2); }, 10, false, {}},
    {"match far beyond the bytes written",
     [](symbol_writer& w) {
         w.literal(1);
         w.literal(2);
         w.match(100000, 5);
     },
     10,
     false,
     {1, 2}},
    {"short repeat as first symbol", [](symbol_writer& w) { w.short_rep(); }, 10, false, {}},
    {"repeated match length 2 as first symbol", [](symbol_writer& w) { w.rep(0, 2); }, 10, false, {}},
    {"repeated match length 273 as first symbol", [](symbol_writer& w) { w.rep(0, 273); }, 300, false, {}},
    {"rep3 as first symbol", [](symbol_writer& w) { w.rep(3, 5); }, 10, false, {}},
};

}   // namespace

TEST(DecodeSymbols, OutcomeAndRegion)
{
    for (const symbol_case& c : symbol_cases) {
        SCOPED_TRACE(c.name);
        symbol_writer w;
        c.symbols(w);
        const decode_result r = decode(w.finish(), c.kernel_size);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.out, region(c.written, c.kernel_size));
    }
}

namespace {

// 'B', then gap bytes 'A': the 'B' then lies gap + 1 bytes back.
void b_then_a_run(symbol_writer& w, uint32_t gap)
{
    w.literal('B');
    w.literal('A');
    for (uint32_t left = gap - 1; left > 0;) {   // from back offset 1, the start value of rep0
        const uint32_t len = left > 273 ? 273 : left;
        if (len == 1)
            w.short_rep();
        else
            w.rep(0, len);
        left -= len;
    }
}

}   // namespace

// The kernel region is the whole dictionary: a match may reach any byte
// written so far, however small a dictionary the payload header states
// (the smallest the decoder would otherwise honour is 4 KiB), and not one
// byte further.
TEST(DecodeSymbols, MatchesReachAsFarAsTheBytesWritten)
{
    for (uint32_t gap : {4095u, 4096u, 4097u, 70000u, 1u << 20, (8u << 20) + 12345}) {
        SCOPED_TRACE(gap);
        const uint32_t size = gap + 1 + 3;

        symbol_writer w;
        b_then_a_run(w, gap);
        w.match(gap + 1, 3);
        const decode_result r = decode(w.finish(), size);
        ASSERT_TRUE(r.ok);
        std::vector<uint8_t> expected(size, 'A');
        expected[0] = expected[gap + 1] = 'B';
        EXPECT_EQ(r.out, region(expected, size));

        symbol_writer too_far;
        b_then_a_run(too_far, gap);
        too_far.match(gap + 2, 3);
        EXPECT_FALSE(decode(too_far.finish(), size).ok);
    }
}
