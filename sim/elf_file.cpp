// Reads a big-endian MIPS ELF32 file, checking every offset against its size.
// Fields are read at <elf.h>'s offsets, byte by byte, whatever the host's order.
#include "elf_file.h"

#include <elf.h>
#include <stddef.h>

#include "input_file.h"

namespace {

struct reader {
    const std::vector<uint8_t>& b;
    // Adds in 64 bits, so a 32-bit offset near 4 GiB plus a length cannot wrap round to a small
    // sum. u32 and u16 index without a check, so a test like this has to come before them.
    bool fits(uint64_t offset, uint64_t len) const { return offset + len <= b.size(); }
    uint32_t u32(uint32_t o) const { return uint32_t(b[o]) << 24 | b[o + 1] << 16 | b[o + 2] << 8 | b[o + 3]; }
    uint16_t u16(uint32_t o) const { return uint16_t(b[o] << 8 | b[o + 1]); }
    std::string str(uint32_t table, uint32_t table_size, uint32_t at) const
    {
        std::string s;
        for (uint32_t i = at; i < table_size && b[table + i]; i++)
            s += char(b[table + i]);
        return s;
    }
};

#define EHDR(field) offsetof(Elf32_Ehdr, field)
#define PHDR(field) offsetof(Elf32_Phdr, field)
#define SHDR(field) offsetof(Elf32_Shdr, field)
#define SYM(field)  offsetof(Elf32_Sym, field)

bool is_mips32_msb(const reader& r)
{
    const uint8_t* id = r.b.data();
    return r.fits(0, sizeof(Elf32_Ehdr)) && id[EI_MAG0] == ELFMAG0 && id[EI_MAG1] == ELFMAG1 &&
        id[EI_MAG2] == ELFMAG2 && id[EI_MAG3] == ELFMAG3 && id[EI_CLASS] == ELFCLASS32 && id[EI_DATA] == ELFDATA2MSB &&
        r.u16(EHDR(e_machine)) == EM_MIPS;
}

// Empty if every loadable segment lies in the file and in its own memory size.
std::string read_segments(const reader& r, uint32_t phoff, uint16_t phentsize, uint16_t phnum, elf_file& elf)
{
    for (uint32_t i = 0; i < phnum; i++) {
        const uint32_t p = phoff + i * phentsize;
        if (r.u32(p + PHDR(p_type)) != PT_LOAD)
            continue;
        elf_segment s{r.u32(p + PHDR(p_offset)), r.u32(p + PHDR(p_vaddr)), r.u32(p + PHDR(p_filesz)),
                      r.u32(p + PHDR(p_memsz))};
        if (!r.fits(s.offset, s.filesz))
            return "a loadable segment lies outside the file";
        if (s.filesz > s.memsz)
            return "a loadable segment holds more bytes in the file than in memory";
        elf.loads.push_back(s);
    }
    return "";
}

void read_sections(const reader& r, uint32_t shoff, uint16_t shentsize, uint16_t shnum, uint16_t shstrndx,
                   elf_file& elf)
{
    for (uint32_t i = 0; i < shnum; i++) {
        const uint32_t h = shoff + i * shentsize;
        elf.sections.push_back({"", r.u32(h + SHDR(sh_type)), r.u32(h + SHDR(sh_flags)), r.u32(h + SHDR(sh_addr)),
                                r.u32(h + SHDR(sh_offset)), r.u32(h + SHDR(sh_size))});
    }
    if (shstrndx >= elf.sections.size())
        return;
    const elf_section& names = elf.sections[shstrndx];
    if (r.fits(names.offset, names.size))
        for (uint32_t i = 0; i < shnum; i++)
            elf.sections[i].name = r.str(names.offset, names.size, r.u32(shoff + i * shentsize + SHDR(sh_name)));
}

// The symbols of one symbol table, each local one with the file it follows.
void read_symbols(const reader& r, const elf_section& table, const elf_section& strtab, elf_file& elf)
{
    std::string file;
    for (uint32_t o = table.offset; o + sizeof(Elf32_Sym) <= table.offset + table.size; o += sizeof(Elf32_Sym)) {
        const uint8_t info = r.b[o + SYM(st_info)];
        elf_symbol s{r.str(strtab.offset, strtab.size, r.u32(o + SYM(st_name))),
                     r.u32(o + SYM(st_value)),
                     r.u32(o + SYM(st_size)),
                     uint8_t(ELF32_ST_TYPE(info)),
                     ELF32_ST_BIND(info) == STB_LOCAL,
                     ""};
        if (s.type == STT_FILE)
            file = s.name;
        else if (s.local)
            s.file = file;
        elf.symbols.push_back(s);
    }
}

}   // namespace

bool read_elf(const std::string& path, uint64_t max_bytes, elf_file& elf, std::string& error)
{
    if (!read_input(path, max_bytes, elf.bytes, error))
        return false;
    const reader r{elf.bytes};
    if (!is_mips32_msb(r)) {
        error = path + ": not a 32-bit big-endian MIPS ELF file";
        return false;
    }
    elf.entry = r.u32(EHDR(e_entry));
    const uint32_t phoff = r.u32(EHDR(e_phoff)), shoff = r.u32(EHDR(e_shoff));
    const uint16_t phentsize = r.u16(EHDR(e_phentsize)), phnum = r.u16(EHDR(e_phnum)),
                   shentsize = r.u16(EHDR(e_shentsize)), shnum = r.u16(EHDR(e_shnum)),
                   shstrndx = r.u16(EHDR(e_shstrndx));
    if ((phnum && (phentsize < sizeof(Elf32_Phdr) || !r.fits(phoff, uint64_t(phentsize) * phnum))) ||
        (shnum && (shentsize < sizeof(Elf32_Shdr) || !r.fits(shoff, uint64_t(shentsize) * shnum)))) {
        error = path + ": header tables lie outside the file";
        return false;
    }
    if (const std::string why = read_segments(r, phoff, phentsize, phnum, elf); !why.empty()) {
        error = path + ": " + why;
        return false;
    }
    read_sections(r, shoff, shentsize, shnum, shstrndx, elf);
    for (const elf_section& st : elf.sections) {
        if (st.type != SHT_SYMTAB)
            continue;
        const uint32_t link = r.u32(shoff + uint32_t(&st - elf.sections.data()) * shentsize + SHDR(sh_link));
        if (link >= elf.sections.size() || !r.fits(st.offset, st.size)) {
            error = path + ": damaged symbol table";
            return false;
        }
        const elf_section& strtab = elf.sections[link];
        if (!r.fits(strtab.offset, strtab.size)) {
            error = path + ": damaged string table";
            return false;
        }
        read_symbols(r, st, strtab, elf);
    }
    return true;
}

const elf_symbol* find_symbol(const elf_file& elf, const std::string& name)
{
    const elf_symbol* local = nullptr;
    for (const elf_symbol& s : elf.symbols)
        if (s.name == name && s.type != STT_FILE) {
            if (!s.local)
                return &s;
            local = local ? local : &s;
        }
    return local;
}
