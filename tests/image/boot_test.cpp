// The boot sequence of whole images in the board simulator: what goes out on
// the wire, what the loader leaves in memory and how it hands over.
#include <gtest/gtest.h>

#include "boot/layout.h"
#include "hw/cache.h"
#include "image_fixture.h"

using namespace image_test;

namespace {

constexpr uint32_t kernel_load = KERNEL_LOAD_ADDRESS;
constexpr uint32_t room = LINK_ADDRESS - kernel_load;

// A small kernel that compresses like code: runs of repeated words and noise.
bytes small_kernel(size_t size, uint32_t seed = 1)
{
    // Blocks of 64 bytes go by threes: one of noise, then two of the i * 7 pattern. The seed steps
    // on every byte, used or not, so the result depends only on size and seed, and a shorter
    // kernel is a prefix of a longer one with the same seed. Tests rely on this when they call it
    // again for the expected bytes.
    bytes k(size);
    for (size_t i = 0; i < size; i++) {
        seed = seed * 1103515245 + 12345;
        k[i] = (i / 64) % 3 ? uint8_t(i * 7) : uint8_t(seed >> 24);
    }
    return k;
}

// The header is one properties byte, four of dictionary size and eight of kernel size, all
// little-endian, so the size starts at byte 5 and the stream at byte 13. The payload needs at
// least 13 bytes, or put_le throws.
void set_size_field(bytes& payload, uint64_t size) { put_le(payload, 5, size, 8); }

// The range must lie within data; offset + len may equal its size.
bytes bytes_at(const bytes& data, size_t offset, size_t len)
{
    return bytes(data.begin() + offset, data.begin() + offset + len);
}

// The loader's globals block as eight big-endian words. The fields stand in memory order, because
// globals_of fills them by position.
struct globals_words {
    int32_t payload_remaining;
    uint32_t payload_cursor, lc, lp, pb, lzma_workspace_addr, kernel_size, kernel_load_addr;
};

// Needs a dump of at least 32 bytes; be32 throws on a shorter one.
globals_words globals_of(const bytes& dump)
{
    return {int32_t(be32(dump, 0)), be32(dump, 4),  be32(dump, 8),  be32(dump, 12),
            be32(dump, 16),         be32(dump, 20), be32(dump, 24), be32(dump, 28)};
}

struct booted {
    image_files image;
    boot_result run;
    globals_words globals;
};

booted boot_payload(const scratch_dir& dir, const bytes& payload, const std::string& options = "",
                    std::vector<memory_range> dumps = {})
{
    image_files image = build_image(payload, dir.path());
    dumps.insert(dumps.begin(), {image.sym.at("globals"), GLOBALS_SIZE});
    boot_result run = boot(image, options, dumps);
    return {image, run, globals_of(run.dumps.at(0))};
}

}   // namespace

TEST(Boot, GoodPayloadDecodesAndHandsOver)
{
    scratch_dir dir;
    const bytes kernel = small_kernel(100000);
    auto b = boot_payload(dir, pack(kernel), "--args 0x01234567 0x89abcdef 0xfffffffe 0", {{kernel_load, 100000}});

    EXPECT_EQ(b.run.console, banner + success);
    ASSERT_EQ(b.run.str("stop"), "handoff");
    EXPECT_EQ(b.run.num("handoff_pc"), kernel_load);
    EXPECT_EQ(b.run.dumps.at(1), kernel);
    EXPECT_EQ(b.run.num("handoff_a0"), 0x01234567u);
    EXPECT_EQ(b.run.num("handoff_a1"), 0x89abcdefu);
    EXPECT_EQ(b.run.num("handoff_a2"), 0xfffffffeu);
    EXPECT_EQ(b.run.num("handoff_a3"), 0u);
    EXPECT_EQ(b.run.num("handoff_sp"), b.image.sym.at("stack_top") - SP_RESERVE);

    const uint32_t payload = b.image.sym.at("payload_start");
    EXPECT_EQ(b.globals.kernel_load_addr, kernel_load);
    EXPECT_EQ(b.globals.payload_cursor, payload + 13);
    EXPECT_EQ(b.globals.payload_remaining, int32_t(b.image.sym.at("image_end") - payload - 13));
    EXPECT_EQ(b.globals.kernel_size, 100000u);
    EXPECT_EQ(b.globals.lc, 1u);
    EXPECT_EQ(b.globals.lp, 2u);
    EXPECT_EQ(b.globals.pb, 2u);
    EXPECT_EQ(b.globals.lzma_workspace_addr, b.image.sym.at("stack_top"));
}

TEST(Boot, RefusedPropertiesHaltAfterTheWholeHeader)
{
    // Valid bytes stop at 224, because lc has 9 values and lp and pb have 5 each: 9 * 5 * 5 = 225.
    // These are the first refused value and the last one a byte can hold.
    for (uint8_t props : {225, 255}) {
        SCOPED_TRACE(int(props));
        scratch_dir dir;
        bytes payload = pack(small_kernel(1000));
        payload[0] = props;
        auto b = boot_payload(dir, payload, "", {{kernel_load, 1000}});

        EXPECT_EQ(b.run.console, banner + props_failure);
        EXPECT_EQ(b.run.str("stop"), "halt");
        EXPECT_EQ(b.run.num("boot_cache_ops"), 0u);
        // The whole header is consumed and the size stored before the properties are judged,
        // although the bad byte comes first.
        EXPECT_EQ(b.globals.payload_cursor, b.image.sym.at("payload_start") + 13);
        EXPECT_EQ(b.globals.kernel_size, 1000u);
        // The OR is zero only if all four are, so a refused byte leaves no part of the decoder's
        // setup behind.
        EXPECT_EQ(b.globals.lc | b.globals.lp | b.globals.pb | b.globals.lzma_workspace_addr, 0u);
        // Untouched: it still holds the image where the boot monitor put it.
        EXPECT_EQ(b.run.dumps.at(1), bytes_at(read_file(b.image.bin), 0, 1000));
    }
}

TEST(Boot, PropertiesByte224PassesTheTest)
{
    scratch_dir dir;
    // The largest settings the format allows: (4 * 5 + 4) * 9 + 8 = 224.
    bytes payload = pack(small_kernel(1000), "--lc 8 --lp 4 --pb 4");
    // Checks that the packer really made the boundary byte; otherwise the boot below would prove
    // nothing about it.
    ASSERT_EQ(payload[0], 224);
    auto b = boot_payload(dir, payload, "", {{kernel_load, 1000}});
    EXPECT_EQ(b.run.console, banner + success);
    EXPECT_EQ(b.run.dumps.at(1), small_kernel(1000));
    EXPECT_EQ(b.globals.lc, 8u);
}

TEST(Boot, DamagedPayloadsEndInTheDataError)
{
    const bytes good = pack(small_kernel(20000));
    struct damage {
        const char* name;
        bytes payload;
    };
    // The header still promises 20000 bytes, so the decoder runs out of input on the way.
    bytes cut = good;
    cut.resize(good.size() / 2);
    bytes bad_first_byte = good;
    // Byte 13 is the first after the header, and an LZMA range coder's stream must begin with
    // zero.
    bad_first_byte[13] = 0x80;
    bytes too_large = good;
    set_size_field(too_large, room + 1);
    bytes all_ones = good;
    // The format uses all ones for an unknown size. Here the low word, 0xffffffff, is taken as a
    // plain size and is over the room.
    set_size_field(all_ones, ~0ull);
    const damage cases[] = {
        {"stream cut in the middle", cut},
        {"range coder's first byte not zero", bad_first_byte},
        {"size one byte over the room below the loader", too_large},
        {"size field all ones", all_ones},
        {"payload shorter than its header", bytes(good.begin(), good.begin() + 12)},
        {"header alone", bytes(good.begin(), good.begin() + 13)},
    };
    for (const damage& d : cases) {
        SCOPED_TRACE(d.name);
        scratch_dir dir;
        auto b = boot_payload(dir, d.payload);
        EXPECT_EQ(b.run.console, banner + data_error);
        EXPECT_EQ(b.run.str("stop"), "halt");
        // The cache pass belongs to a successful decode, so no failure may reach it.
        EXPECT_EQ(b.run.num("boot_cache_ops"), 0u);
        // Thirteen bytes are enough to read the header even when no stream follows, so "header
        // alone" takes this branch and the 12-byte case the other.
        if (d.payload.size() >= 13) {
            EXPECT_EQ(b.globals.payload_cursor, b.image.sym.at("payload_start") + 13);
            EXPECT_EQ(b.globals.payload_remaining, int32_t(d.payload.size() - 13));
            // Takes the low word of the little-endian size by handing its bytes to be32 in
            // reverse. For 20000 = 0x4e20 the payload holds 20 4e 00 00, which turns into 00 00 4e
            // 20.
            EXPECT_EQ(b.globals.kernel_size, be32(bytes{d.payload[8], d.payload[7], d.payload[6], d.payload[5]}, 0));
            EXPECT_EQ(b.globals.lc, 1u);
            EXPECT_EQ(b.globals.lp, 2u);
            EXPECT_EQ(b.globals.pb, 2u);
            EXPECT_EQ(b.globals.lzma_workspace_addr, b.image.sym.at("stack_top"));
        } else {
            // Nothing read beyond the image: the header was never read.
            EXPECT_EQ(b.globals.payload_cursor, b.image.sym.at("payload_start"));
            EXPECT_EQ(b.globals.payload_remaining, int32_t(d.payload.size()));
        }
    }
}

TEST(Boot, CachePassCoversTheKernelsLines)
{
    struct row {
        uint32_t size;
        uint32_t lines, last;
    };
    const row rows[] = {{1, 1, kernel_load},           {31, 1, kernel_load},        {32, 1, kernel_load},
                        {33, 2, kernel_load + 0x20},   {64, 2, kernel_load + 0x20}, {65, 3, kernel_load + 0x40},
                        {300, 10, kernel_load + 0x120}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.size);
        scratch_dir dir;
        auto b = boot_payload(dir, pack(small_kernel(r.size)));
        ASSERT_EQ(b.run.str("stop"), "handoff");
        EXPECT_EQ(b.run.num("boot_cache_lines"), r.lines);
        EXPECT_EQ(b.run.num("boot_cache_first"), kernel_load);
        EXPECT_EQ(b.run.num("boot_cache_last"), r.last);
        EXPECT_EQ(b.run.num("boot_cache_ordered"), 1u);
        EXPECT_EQ(b.run.num("boot_syncs"), 0u);
    }
}

TEST(Boot, EndMarkerEndsEarlyAndTheHeaderSizeSetsTheCachePass)
{
    scratch_dir dir;
    bytes payload = pack(small_kernel(300), "--end-marker");
    set_size_field(payload, 400);
    auto b = boot_payload(dir, payload, "", {{kernel_load, 400}});

    EXPECT_EQ(b.run.console, banner + success);
    // The last 100 bytes still hold the image where the boot monitor put it.
    bytes expected = small_kernel(300);
    const bytes rest = bytes_at(read_file(b.image.bin), 300, 100);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(b.run.dumps.at(1), expected);
    EXPECT_EQ(b.run.num("boot_cache_lines"), 13u);
    EXPECT_EQ(b.run.num("boot_cache_last"), kernel_load + 0x180);
}

TEST(Boot, EmptyKernelTouchesNoLine)
{
    scratch_dir dir;
    bytes payload = pack(small_kernel(50), "--end-marker");
    // The stream still carries 50 bytes, but a size of zero counts as success and must give zero
    // lines, not one.
    set_size_field(payload, 0);
    auto b = boot_payload(dir, payload);
    EXPECT_EQ(b.run.console, banner + success);
    EXPECT_EQ(b.run.str("stop"), "handoff");
    EXPECT_EQ(b.run.num("boot_cache_ops"), 0u);
}

TEST(Boot, SizeFieldsHighHalfIsDropped)
{
    scratch_dir dir;
    bytes payload = pack(small_kernel(300));
    // Bytes 5 to 8 hold 300 and byte 9 holds 1; only the low word reaches kernel_size.
    set_size_field(payload, (1ull << 32) + 300);
    auto b = boot_payload(dir, payload, "", {{kernel_load, 300}});
    EXPECT_EQ(b.run.console, banner + success);
    EXPECT_EQ(b.globals.kernel_size, 300u);
    EXPECT_EQ(b.run.dumps.at(1), small_kernel(300));
    EXPECT_EQ(b.run.num("boot_cache_lines"), 10u);
}

TEST(Boot, DictionarySizeBytesPlayNoPart)
{
    const bytes kernel = small_kernel(70000);
    // The kernel is longer than the 65536-byte dictionary it is packed with, and the header values
    // below include ones far smaller than that, so a decoder that went by the field could not be
    // relied on to give the kernel back.
    const bytes packed = pack(kernel, "--dict 65536");
    for (uint32_t dict : {0u, 1u, 4096u, 0xffffffffu}) {
        SCOPED_TRACE(dict);
        scratch_dir dir;
        bytes payload = packed;
        for (int i = 0; i < 4; i++)
            payload[1 + i] = uint8_t(dict >> (8 * i));
        auto b = boot_payload(dir, payload, "", {{kernel_load, 70000}});
        EXPECT_EQ(b.run.console, banner + success);
        EXPECT_EQ(b.run.dumps.at(1), kernel);
    }
}

TEST(Boot, KernelLikePayloadBootsAndLessItsLastByteDoesNot)
{
    const bytes& kernel = kernel_like();
    bytes payload = kernel_like_payload();
    {
        scratch_dir dir;
        auto b = boot_payload(dir, payload, "", {{kernel_load, uint32_t(kernel.size())}});
        EXPECT_EQ(b.run.console, banner + success);
        EXPECT_TRUE(b.run.dumps.at(1) == kernel);
        EXPECT_EQ(b.run.num("boot_cache_lines"), (kernel.size() + cache_line_size - 1) / cache_line_size);
        const double instructions = b.run.num("instructions");
        const double decoder = b.run.num("decoder_instructions");
        RecordProperty("instructions_per_kernel_byte", std::to_string(instructions / kernel.size()));
        RecordProperty("outside_decoder_percent", std::to_string(100 * (1 - decoder / instructions)));
        printf("kernel-like boot: %.0f instructions, %.2f per kernel byte, %.3f%% outside the decoder\n", instructions,
               instructions / kernel.size(), 100 * (1 - decoder / instructions));
    }
    payload.pop_back();
    scratch_dir dir;
    auto b = boot_payload(dir, payload);
    EXPECT_EQ(b.run.console, banner + data_error);
}

TEST(Boot, KernelFillingTheRoomBelowTheLoaderIsAccepted)
{
    scratch_dir dir;
    bytes payload = pack(small_kernel(300), "--end-marker");
    set_size_field(payload, room);
    auto b = boot_payload(dir, payload);
    EXPECT_EQ(b.run.console, banner + success);
    EXPECT_EQ(b.run.num("boot_cache_lines"), room / cache_line_size);
    EXPECT_EQ(b.run.num("boot_cache_last"), LINK_ADDRESS - cache_line_size) << "the pass must stop below the loader";
}

TEST(Boot, BusyUartLosesNoCharacter)
{
    // The numeric pattern has every bit but 0x20 set, then that bit alone, so a wait that tested
    // another bit, or just for nonzero, would go wrong.
    for (const char* pattern : {"br", "bbbr", "rb", "0xffffffdf,0x20"}) {
        SCOPED_TRACE(pattern);
        scratch_dir dir;
        auto b = boot_payload(dir, pack(small_kernel(1000)), std::string("--lsr ") + pattern);
        EXPECT_EQ(b.run.console, banner + success);
        EXPECT_EQ(b.run.num("uart_overruns"), 0u);
    }
}
