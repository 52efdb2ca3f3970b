// Where the link puts the payload, the image end, the globals block and the
// stack, for payloads of chosen lengths.
#include <gtest/gtest.h>

#include "image_fixture.h"

using namespace image_test;

namespace {

constexpr uint32_t link_address = 0x81800000;

// Links an image whose payload makes the image exactly image_size bytes.
std::map<std::string, uint32_t> link_image_of_size(const scratch_dir& dir, uint32_t image_size)
{
    write_file(dir.path() / "probe", bytes(13));
    link_image(dir.path() / "probe", dir.path() / "probe.elf");
    const uint32_t payload_offset = symbols(dir.path() / "probe.elf").at("payload_start") - link_address;

    write_file(dir.path() / "payload", bytes(image_size - payload_offset, 0xa5));
    link_image(dir.path() / "payload", dir.path() / "image.elf");
    return symbols(dir.path() / "image.elf");
}

}   // namespace

TEST(MemoryMap, ImageOfThisBuildsSize)
{
    scratch_dir dir;
    auto sym = link_image_of_size(dir, 4943405);

    EXPECT_EQ(sym.at("startup"), link_address);
    EXPECT_EQ(sym.at("payload_start") % 4, 0u);
    EXPECT_EQ(sym.at("image_end"), 0x81cb6e2du);
    EXPECT_EQ(sym.at("globals"), 0x81cb6e40u);
    EXPECT_EQ(sym.at("globals_end"), 0x81cb6e60u);
    EXPECT_EQ(sym.at("stack_top"), 0x81cb8e60u);
    EXPECT_EQ(sym.at("lzma_workspace"), sym.at("stack_top"));
}

TEST(MemoryMap, ImageEndOnALineLeavesNoGap)
{
    scratch_dir dir;
    auto sym = link_image_of_size(dir, 4943424);

    EXPECT_EQ(sym.at("image_end"), 0x81cb6e40u);
    EXPECT_EQ(sym.at("globals"), sym.at("image_end"));
    EXPECT_EQ(sym.at("stack_top"), 0x81cb8e60u);
}
