// Writes the ELF container field by field, big-endian, in file order: ELF
// header, program header, zero fill, .text, .symtab, .strtab, .shstrtab,
// section header table. No linker is involved, so no byte is left to chance.
#include "image/elf_container.h"

#include <elf.h>

#include <cassert>
#include <string_view>

namespace elf_container {
namespace {

constexpr uint32_t elf_header_size = sizeof(Elf32_Ehdr);
constexpr uint32_t program_header_size = sizeof(Elf32_Phdr);
constexpr uint32_t section_header_size = sizeof(Elf32_Shdr);
constexpr uint32_t symbol_size = sizeof(Elf32_Sym);
static_assert(elf_header_size == 52 && program_header_size == 32 && section_header_size == 40 && symbol_size == 16);

constexpr uint32_t page_size = 0x1000;

enum section_index : uint16_t {
    no_section,
    text_section,
    symtab_section,
    strtab_section,
    shstrtab_section,
    section_count
};

// String tables: a NUL, then each name with its own NUL.
constexpr char section_names_table[] = "\0.symtab\0.strtab\0.shstrtab\0.text";
constexpr char symbol_names_table[] =
    "\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0_binary_loader_bin_end";
// The length is given outright because a view built from the bare pointer would end at the leading
// NUL. sizeof also counts the literal's own final NUL, which terminates the last name.
constexpr std::string_view section_names{section_names_table, sizeof section_names_table};
constexpr std::string_view symbol_names{symbol_names_table, sizeof symbol_names_table};

// Offset of a whole name in a string table.
constexpr uint32_t name_offset(std::string_view table, std::string_view name)
{
    for (size_t at = 1; at < table.size(); at = table.find('\0', at) + 1)
        if (table.substr(at, table.find('\0', at) - at) == name)
            return static_cast<uint32_t>(at);
    throw "name not in table";   // only ever evaluated at compile time
}

// A name that is missing from its table reaches the throw, which is no constant expression, so a
// misspelling stops the build.
constexpr uint32_t startup_name = name_offset(symbol_names, "startup");
constexpr uint32_t size_name = name_offset(symbol_names, "_binary_loader_bin_size");
constexpr uint32_t start_name = name_offset(symbol_names, "_binary_loader_bin_start");
constexpr uint32_t end_name = name_offset(symbol_names, "_binary_loader_bin_end");
constexpr uint32_t text_name = name_offset(section_names, ".text");
constexpr uint32_t symtab_name = name_offset(section_names, ".symtab");
constexpr uint32_t strtab_name = name_offset(section_names, ".strtab");
constexpr uint32_t shstrtab_name = name_offset(section_names, ".shstrtab");

// Must equal the number of put_symbol() calls in make(): the offsets of both string tables are
// computed from it, while the strings are simply appended after the last symbol.
constexpr uint32_t symbol_count = 6;
// Symbols 0 and 1 (the null symbol and the section symbol of .text) are local.
constexpr uint32_t first_global_symbol = 2;

constexpr uint64_t align4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// The layout in 64 bits, so that fits() can see a file too large for ELF32.
struct wide_layout {
    uint64_t symtab, strtab, shstrtab, section_headers, file_size;
};

constexpr wide_layout wide_layout_for(uint64_t image_size)
{
    wide_layout l{};
    l.symtab = align4(text_offset + image_size);
    l.strtab = l.symtab + symbol_count * symbol_size;
    l.shstrtab = l.strtab + symbol_names.size();
    l.section_headers = align4(l.shstrtab + section_names.size());
    l.file_size = l.section_headers + section_count * section_header_size;
    return l;
}

void put8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, static_cast<uint16_t>(v >> 16));
    put16(out, static_cast<uint16_t>(v));
}

void put_bytes(std::vector<uint8_t>& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

void pad_to(std::vector<uint8_t>& out, uint32_t offset)
{
    assert(out.size() <= offset);
    out.resize(offset, 0);
}

void put_symbol(std::vector<uint8_t>& out, uint32_t name, uint32_t value, uint8_t info, uint16_t section)
{
    put32(out, name);
    put32(out, value);
    put32(out, 0);   // size
    put8(out, info);
    put8(out, STV_DEFAULT);
    put16(out, section);
}

struct section_header {
    uint32_t name, type, flags, address, offset, size, link, info, alignment, entry_size;
};

void put_section(std::vector<uint8_t>& out, const section_header& s)
{
    for (uint32_t word :
         {s.name, s.type, s.flags, s.address, s.offset, s.size, s.link, s.info, s.alignment, s.entry_size})
        put32(out, word);
}

}   // namespace

bool fits(uint32_t load_address, uint64_t image_size)
{
    return image_size > 0 && image_size <= UINT32_MAX && load_address % page_size == 0 &&
        load_address + image_size <= UINT32_MAX && wide_layout_for(image_size).file_size <= UINT32_MAX;
}

layout layout_for(uint32_t image_size)
{
    const wide_layout w = wide_layout_for(image_size);
    return {static_cast<uint32_t>(w.symtab), static_cast<uint32_t>(w.strtab), static_cast<uint32_t>(w.shstrtab),
            static_cast<uint32_t>(w.section_headers), static_cast<uint32_t>(w.file_size)};
}

std::vector<uint8_t> make(std::span<const uint8_t> image, uint32_t load_address)
{
    assert(fits(load_address, image.size()));
    const auto size = static_cast<uint32_t>(image.size());
    const layout l = layout_for(size);

    // ELF header
    const uint8_t ident[EI_NIDENT] = {ELFMAG0,     ELFMAG1,    ELFMAG2,       ELFMAG3, ELFCLASS32,
                                      ELFDATA2MSB, EV_CURRENT, ELFOSABI_SYSV, 0 /* ABI version; the rest is zero */};
    std::vector<uint8_t> out(ident, ident + EI_NIDENT);
    out.reserve(l.file_size);
    put16(out, ET_EXEC);
    put16(out, EM_MIPS);
    put32(out, EV_CURRENT);
    put32(out, load_address);   // entry: the image's first byte, startup
    put32(out, elf_header_size);
    put32(out, l.section_headers_offset);
    put32(out, 0);   // flags: no architecture level, no ABI
    put16(out, elf_header_size);
    put16(out, program_header_size);
    put16(out, 1);
    put16(out, section_header_size);
    put16(out, section_count);
    put16(out, shstrtab_section);

    // The one segment: the image, read-only and executable.
    put32(out, PT_LOAD);
    put32(out, text_offset);
    put32(out, load_address);
    put32(out, load_address);
    put32(out, size);
    put32(out, size);
    put32(out, PF_R | PF_X);
    put32(out, page_size);

    pad_to(out, text_offset);
    out.insert(out.end(), image.begin(), image.end());

    pad_to(out, l.symtab_offset);
    const uint8_t global = ELF32_ST_INFO(STB_GLOBAL, STT_NOTYPE);
    put_symbol(out, 0, 0, ELF32_ST_INFO(STB_LOCAL, STT_NOTYPE), SHN_UNDEF);
    put_symbol(out, 0, load_address, ELF32_ST_INFO(STB_LOCAL, STT_SECTION), text_section);
    put_symbol(out, startup_name, load_address, global, text_section);
    put_symbol(out, size_name, size, global, SHN_ABS);
    put_symbol(out, start_name, load_address, global, text_section);
    put_symbol(out, end_name, load_address + size, global, text_section);

    put_bytes(out, symbol_names);
    put_bytes(out, section_names);

    pad_to(out, l.section_headers_offset);
    put_section(out, {});
    put_section(out, {text_name, SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, load_address, text_offset, size, 0, 0, 1, 0});
    put_section(out,
                {symtab_name, SHT_SYMTAB, 0, 0, l.symtab_offset, symbol_count * symbol_size, strtab_section,
                 first_global_symbol, 4, symbol_size});
    put_section(
        out, {strtab_name, SHT_STRTAB, 0, 0, l.strtab_offset, static_cast<uint32_t>(symbol_names.size()), 0, 0, 1, 0});
    put_section(
        out,
        {shstrtab_name, SHT_STRTAB, 0, 0, l.shstrtab_offset, static_cast<uint32_t>(section_names.size()), 0, 0, 1, 0});

    assert(out.size() == l.file_size);
    return out;
}

}   // namespace elf_container
