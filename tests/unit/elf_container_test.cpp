// The ELF container, read back field by field: every header word, every
// symbol, both string tables and every fill byte, for images whose sizes
// give each amount of padding after .text.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "image/elf_container.h"

namespace {

struct container_case {
    const char* name;
    uint32_t image_size;
    uint32_t load_address;
    // Where the parts lie, worked out by hand.
    uint32_t symtab, strtab, shstrtab, section_headers, file_size;
};

const container_case cases[] = {
    // This build's image: three fill bytes after .text.
    {"this_build", 0x4B6E2D, 0x80060000, 0x4B7E30, 0x4B7E90, 0x4B7EE1, 0x4B7F04, 4947916},
    // A size already on a word boundary: .symtab follows .text directly.
    {"word_multiple", 0x4B6E2C, 0x80060000, 0x4B7E2C, 0x4B7E8C, 0x4B7EDD, 0x4B7F00, 0x4B7FC8},
    // A single byte.
    {"one_byte", 1, 0x80060000, 0x1004, 0x1064, 0x10B5, 0x10D8, 0x11A0},
    // Two fill bytes, and another load address: every address moves with it.
    {"other_address", 0x102, 0x80100000, 0x1104, 0x1164, 0x11B5, 0x11D8, 0x12A0},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const container_case& c, std::ostream* os) { *os << c.name; }

uint32_t be16(const std::vector<uint8_t>& f, uint32_t at) { return f.at(at) << 8 | f.at(at + 1); }
uint32_t be32(const std::vector<uint8_t>& f, uint32_t at) { return be16(f, at) << 16 | be16(f, at + 2); }

std::string_view bytes_at(const std::vector<uint8_t>& f, uint32_t at, size_t n)
{
    return {reinterpret_cast<const char*>(f.data()) + at, n};
}

bool all_zero(const std::vector<uint8_t>& f, uint32_t from, uint32_t to)
{
    for (uint32_t i = from; i < to; ++i)
        if (f.at(i) != 0)
            return false;
    return true;
}

class ElfContainer : public testing::TestWithParam<container_case> {
protected:
    void SetUp() override
    {
        image.resize(GetParam().image_size);
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<uint8_t>(i * 7 + 1);   // never a long run of zeros
        file = elf_container::make(image, GetParam().load_address);
    }
    std::vector<uint8_t> image;
    std::vector<uint8_t> file;
};

TEST_P(ElfContainer, LayoutFollowsFromTheImageSize)
{
    const container_case& c = GetParam();
    const elf_container::layout l = elf_container::layout_for(c.image_size);
    EXPECT_EQ(l.symtab_offset, c.symtab);
    EXPECT_EQ(l.strtab_offset, c.strtab);
    EXPECT_EQ(l.shstrtab_offset, c.shstrtab);
    EXPECT_EQ(l.section_headers_offset, c.section_headers);
    EXPECT_EQ(l.file_size, c.file_size);
    EXPECT_EQ(file.size(), c.file_size);
}

TEST_P(ElfContainer, ElfHeader)
{
    const container_case& c = GetParam();
    const uint8_t ident[16] = {0x7F, 'E', 'L', 'F', 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(bytes_at(file, 0, 16), std::string_view(reinterpret_cast<const char*>(ident), 16));
    const struct {
        uint32_t offset, size, value;
    } fields[] = {
        {16, 2, 2},                   // ET_EXEC
        {18, 2, 8},                   // EM_MIPS
        {20, 4, 1},                   // version
        {24, 4, c.load_address},      // entry: the image's first byte
        {28, 4, 52},                  // program headers
        {32, 4, c.section_headers},   // section headers
        {36, 4, 0},                   // flags
        {40, 2, 52},
        {42, 2, 32},
        {44, 2, 1},
        {46, 2, 40},
        {48, 2, 5},
        {50, 2, 4},
    };
    for (const auto& f : fields)
        EXPECT_EQ(f.size == 2 ? be16(file, f.offset) : be32(file, f.offset), f.value) << "offset " << f.offset;
}

TEST_P(ElfContainer, ProgramHeader)
{
    const container_case& c = GetParam();
    const uint32_t words[] = {1, 0x1000, c.load_address, c.load_address, c.image_size, c.image_size, 5, 0x1000};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(be32(file, 52 + 4 * i), words[i]) << "word " << i;
}

TEST_P(ElfContainer, ImageAtItsPageAndZeroFillAroundIt)
{
    const container_case& c = GetParam();
    EXPECT_TRUE(all_zero(file, 0x54, 0x1000));
    EXPECT_EQ(bytes_at(file, 0x1000, c.image_size),
              std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
    EXPECT_EQ(file.at(0x1000 + c.image_size - 1), image.back());
    EXPECT_TRUE(all_zero(file, 0x1000 + c.image_size, c.symtab));
    EXPECT_TRUE(all_zero(file, c.shstrtab + 33, c.section_headers));
}

TEST_P(ElfContainer, SymbolTable)
{
    const container_case& c = GetParam();
    const struct {
        uint32_t name, value, size;
        uint8_t info, other;
        uint16_t section;
    } symbols[] = {
        {0, 0, 0, 0x00, 0, 0},
        {0, c.load_address, 0, 0x03, 0, 1},                   // section symbol of .text
        {1, c.load_address, 0, 0x10, 0, 1},                   // startup
        {9, c.image_size, 0, 0x10, 0, 0xFFF1},                // _binary_loader_bin_size
        {33, c.load_address, 0, 0x10, 0, 1},                  // _binary_loader_bin_start
        {58, c.load_address + c.image_size, 0, 0x10, 0, 1},   // _binary_loader_bin_end
    };
    for (uint32_t i = 0; i < 6; ++i) {
        const uint32_t at = c.symtab + 16 * i;
        SCOPED_TRACE(testing::Message() << "symbol " << i);
        EXPECT_EQ(be32(file, at), symbols[i].name);
        EXPECT_EQ(be32(file, at + 4), symbols[i].value);
        EXPECT_EQ(be32(file, at + 8), symbols[i].size);
        EXPECT_EQ(file.at(at + 12), symbols[i].info);
        EXPECT_EQ(file.at(at + 13), symbols[i].other);
        EXPECT_EQ(be16(file, at + 14), symbols[i].section);
    }
}

TEST_P(ElfContainer, StringTables)
{
    const container_case& c = GetParam();
    constexpr char strtab[] = "\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0_binary_loader_bin_end";
    constexpr char shstrtab[] = "\0.symtab\0.strtab\0.shstrtab\0.text";
    static_assert(sizeof strtab == 81 && sizeof shstrtab == 33);
    EXPECT_EQ(bytes_at(file, c.strtab, 81), std::string_view(strtab, 81));
    EXPECT_EQ(bytes_at(file, c.shstrtab, 33), std::string_view(shstrtab, 33));
}

TEST_P(ElfContainer, SectionHeaders)
{
    const container_case& c = GetParam();
    const uint32_t sections[5][10] = {
        // name type flags address offset size link info alignment entry size
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {27, 1, 6, c.load_address, 0x1000, c.image_size, 0, 0, 1, 0},   // .text
        {1, 2, 0, 0, c.symtab, 96, 3, 2, 4, 16},                        // .symtab
        {9, 3, 0, 0, c.strtab, 81, 0, 0, 1, 0},                         // .strtab
        {17, 3, 0, 0, c.shstrtab, 33, 0, 0, 1, 0},                      // .shstrtab
    };
    for (uint32_t s = 0; s < 5; ++s)
        for (uint32_t w = 0; w < 10; ++w)
            EXPECT_EQ(be32(file, c.section_headers + 40 * s + 4 * w), sections[s][w])
                << "section " << s << " word " << w;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ElfContainer, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<container_case>& p) { return p.param.name; });

// What can be wrapped: a non-empty image on a page boundary whose end
// address and file offsets stay within 32 bits.
TEST(ElfContainerFits, Limits)
{
    const struct {
        uint32_t load_address;
        uint64_t image_size;
        bool fits;
    } limits[] = {
        {0x80060000, 0, false},        {0x80060000, 1, true}, {0x80060004, 1, false},   // not a page boundary
        {0xFFFFF000, 0xFFF, true},                                                      // ends at the last address
        {0xFFFFF000, 0x1000, false},                                                    // its end would wrap to 0
        {0, 0xFFFFEE60, true},                                                          // the file ends at 0xFFFFFFFC
        {0, 0xFFFFEE61, false},                                                         // the file would pass 4 GiB
        {0, uint64_t{1} << 32, false},
    };
    for (const auto& l : limits)
        EXPECT_EQ(elf_container::fits(l.load_address, l.image_size), l.fits)
            << std::hex << l.load_address << " " << l.image_size;
}

}   // namespace
