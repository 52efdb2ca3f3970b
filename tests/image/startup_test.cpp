// Start-up in the board simulator: the processor set-up, the move to the link
// address from wherever the boot monitor put the image, the globals block and
// the registers that reach boot_main.
#include <gtest/gtest.h>

#include "boot/layout.h"
#include "hw/cache.h"
#include "image_fixture.h"

using namespace image_test;

namespace {

constexpr uint32_t link_address = LINK_ADDRESS;
constexpr uint32_t kernel_load = KERNEL_LOAD_ADDRESS;
constexpr uint32_t globals_words = GLOBALS_SIZE / sizeof(uint32_t);
constexpr uint32_t this_builds_image_size = 4943405;

bytes some_kernel()
{
    bytes k(40000);
    for (size_t i = 0; i < k.size(); i++)
        k[i] = uint8_t((i % 251) ^ (i >> 9));
    return k;
}

// An image of this build's size: the payload of some_kernel() padded with
// input the decoder never reaches.
image_files image_of_this_builds_size(const scratch_dir& dir)
{
    bytes payload = pack(some_kernel());
    image_files probe = build_image(payload, dir.path());
    payload.resize(payload.size() + this_builds_image_size - probe.size(), 0x5a);
    image_files img = build_image(payload, dir.path());
    EXPECT_EQ(img.size(), this_builds_image_size);
    return img;
}

}   // namespace

TEST(Startup, MovesTheContainersImageToTheLinkAddress)
{
    scratch_dir dir;
    image_files img = image_of_this_builds_size(dir);
    // The move runs up to the globals block, so the bytes between the image
    // end and the block, where the monitor put them, travel with it.
    const uint32_t copy_end = img.sym.at("globals"), gap = copy_end - img.sym.at("image_end");
    ASSERT_GT(gap, 0u) << "this build's size no longer ends off a cache line";
    auto r = boot(img, "--fill " + hex(kernel_load + this_builds_image_size) + " " + std::to_string(gap) + " 0xc3",
                  {{link_address, this_builds_image_size}, {link_address + this_builds_image_size, gap}});

    ASSERT_EQ(r.str("stop"), "handoff");
    EXPECT_EQ(r.num("startup_copy_stores"), (copy_end - link_address) / 4);
    EXPECT_EQ(r.num("startup_cache_lines"), (copy_end - link_address) / cache_line_size);
    EXPECT_EQ(r.num("startup_cache_first"), link_address);
    EXPECT_EQ(r.num("startup_cache_last"), copy_end - cache_line_size);
    EXPECT_EQ(r.num("startup_cache_ordered"), 1u);
    EXPECT_EQ(r.num("startup_syncs"), 1u);
    EXPECT_EQ(r.num("startup_ehbs"), 2u);
    EXPECT_EQ(r.dumps.at(0), read_file(img.bin));
    EXPECT_EQ(r.dumps.at(1), bytes(gap, 0xc3));
    EXPECT_EQ(r.num("boot_main_sp"), img.sym.at("stack_top") - SP_RESERVE);
    EXPECT_EQ(r.num("handoff_sp"), img.sym.at("stack_top") - SP_RESERVE);
    printf("start-up: %u instructions, %u cache operations\n", r.num("startup_instructions"),
           r.num("startup_cache_ops"));
}

TEST(Startup, AtTheLinkAddressNothingMoves)
{
    scratch_dir dir;
    image_files img = build_image(pack(some_kernel()), dir.path());
    auto r = boot(img, "--raw " + quote(img.bin) + " --at " + hex(link_address), {{kernel_load, 40000}});

    ASSERT_EQ(r.str("stop"), "handoff");
    EXPECT_EQ(r.num("startup_copy_stores"), 0u);
    EXPECT_EQ(r.num("startup_cache_ops"), 0u);
    EXPECT_EQ(r.num("startup_syncs"), 0u);
    EXPECT_EQ(r.num("startup_ehbs"), 2u);
    EXPECT_EQ(r.num("boot_main_status"), 0x1040ff00u);
    EXPECT_EQ(r.dumps.at(0), some_kernel());
}

// Run addresses the move can take: the container's, far below in kseg1, and
// above the link address clear of the destination.
TEST(Startup, AnyClearRunAddressGivesTheSameImage)
{
    scratch_dir dir;
    image_files img = build_image(pack(some_kernel()), dir.path());
    const uint32_t copy_end = img.sym.at("globals");
    // ra reaches boot_main holding the run address of the instruction after
    // start-up's branch-and-link to it (bal 1f, then its delay slot).
    const bytes bin = read_file(img.bin);
    size_t bal = 0;
    while (be32(bin, bal) != 0x04110001)
        bal += 4;
    for (uint32_t at : {kernel_load, 0xa0100000u, copy_end, 0x82000000u}) {
        SCOPED_TRACE(hex(at));
        auto r = boot(img, "--raw " + quote(img.bin) + " --at " + hex(at),
                      {{link_address, img.size()}, {kernel_load, 40000}});
        ASSERT_EQ(r.str("stop"), "handoff");
        EXPECT_EQ(r.num("boot_main_ra"), at + bal + 8);
        EXPECT_EQ(r.num("startup_copy_stores"), (copy_end - link_address) / 4);
        EXPECT_EQ(r.num("startup_syncs"), 1u);
        EXPECT_EQ(r.dumps.at(0), read_file(img.bin));
        EXPECT_EQ(r.dumps.at(1), some_kernel());
    }
}

TEST(Startup, GlobalsBlockIsZeroWhenBootMainStarts)
{
    scratch_dir dir;
    image_files img = build_image(pack(some_kernel()), dir.path());
    const std::string dirty = " --fill " + hex(img.sym.at("globals")) + " " + std::to_string(GLOBALS_SIZE) + " 0xa5";
    for (std::string entry : {std::string(""), "--raw " + quote(img.bin) + " --at " + hex(link_address)}) {
        SCOPED_TRACE(entry.empty() ? "moved" : "in place");
        auto r = boot(img, entry + dirty);
        ASSERT_EQ(r.num("boot_main"), 1u);
        for (unsigned i = 0; i < globals_words; i++)
            EXPECT_EQ(r.num("boot_main_global" + std::to_string(i)), 0u) << i;
        EXPECT_EQ(r.num("startup_globals_stores"), globals_words) << "the move must not write the block";
    }
}

TEST(Startup, ProcessorStateAndRegistersReachBootMain)
{
    scratch_dir dir;
    image_files img = build_image(pack(some_kernel()), dir.path());
    auto r = boot(img, "--args 0x80000001 0x7fffffff 0x00000000 0xdeadbeef --status 0x0040ff17 --config 0x80008082");

    // Status: CU0 set, KSU, ERL, EXL and IE cleared, all else as the monitor left it.
    EXPECT_EQ(r.num("entry_status"), 0x0040ff17u);
    EXPECT_EQ(r.num("boot_main_status"), 0x1040ff00u);
    // Config: K0 cacheable write-back, every other bit as it read.
    EXPECT_EQ(r.num("config"), (r.num("entry_config") & ~7u) | 3u);

    const uint32_t args[] = {0x80000001, 0x7fffffff, 0x00000000, 0xdeadbeef};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(r.num("boot_main_a" + std::to_string(i)), args[i]);
        EXPECT_EQ(r.num("handoff_a" + std::to_string(i)), args[i]);
    }
    EXPECT_EQ(r.num("boot_main_sp"), img.sym.at("stack_top") - SP_RESERVE);
    // The boot monitor's registers: each 0x5eed then its number twice.
    const std::pair<const char*, uint32_t> kept[] = {{"s0", 0x5eed1010}, {"s1", 0x5eed1111}, {"s2", 0x5eed1212},
                                                     {"s3", 0x5eed1313}, {"s4", 0x5eed1414}, {"s5", 0x5eed1515},
                                                     {"s6", 0x5eed1616}, {"s7", 0x5eed1717}, {"fp", 0x5eed1e1e},
                                                     {"gp", 0x5eed1c1c}, {"k0", 0x5eed1a1a}, {"k1", 0x5eed1b1b}};
    for (auto [reg, value] : kept)
        EXPECT_EQ(r.num(std::string("boot_main_") + reg), value) << reg;
}
