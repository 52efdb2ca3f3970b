// Reads a big-endian MIPS ELF32 file, checking every offset against its size.
#include "elf_file.h"

#include "input_file.h"

namespace {

constexpr uint32_t pt_load = 1;
constexpr uint8_t stt_file = 4;
constexpr uint16_t em_mips = 8;

struct reader {
    const std::vector<uint8_t>& b;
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

} // namespace

bool read_elf(const std::string& path, uint64_t max_bytes, elf_file& elf, std::string& error)
{
    if (!read_input(path, max_bytes, elf.bytes, error))
        return false;
    const reader r{elf.bytes};
    if (!r.fits(0, 52) || r.u32(0) != 0x7f454c46 || elf.bytes[4] != 1 || elf.bytes[5] != 2 || r.u16(18) != em_mips) {
        error = path + ": not a 32-bit big-endian MIPS ELF file";
        return false;
    }
    elf.entry = r.u32(24);
    const uint32_t phoff = r.u32(28), shoff = r.u32(32);
    const uint16_t phentsize = r.u16(42), phnum = r.u16(44), shentsize = r.u16(46), shnum = r.u16(48),
                   shstrndx = r.u16(50);
    if ((phnum && (phentsize < 32 || !r.fits(phoff, uint64_t(phentsize) * phnum))) ||
        (shnum && (shentsize < 40 || !r.fits(shoff, uint64_t(shentsize) * shnum)))) {
        error = path + ": header tables lie outside the file";
        return false;
    }
    for (uint32_t i = 0; i < phnum; i++) {
        const uint32_t p = phoff + i * phentsize;
        if (r.u32(p) != pt_load)
            continue;
        elf_segment s{r.u32(p + 4), r.u32(p + 8), r.u32(p + 16), r.u32(p + 20)};
        if (!r.fits(s.offset, s.filesz) || s.filesz > s.memsz) {
            error = path + ": a loadable segment lies outside the file";
            return false;
        }
        elf.loads.push_back(s);
    }
    for (uint32_t i = 0; i < shnum; i++) {
        const uint32_t h = shoff + i * shentsize;
        elf.sections.push_back({"", r.u32(h + 4), r.u32(h + 8), r.u32(h + 12), r.u32(h + 16), r.u32(h + 20)});
    }
    if (shstrndx < elf.sections.size()) {
        const elf_section& names = elf.sections[shstrndx];
        if (r.fits(names.offset, names.size))
            for (uint32_t i = 0; i < shnum; i++)
                elf.sections[i].name = r.str(names.offset, names.size, r.u32(shoff + i * shentsize));
    }
    for (const elf_section& st : elf.sections) {
        if (st.type != elf_sht_symtab)
            continue;
        const uint32_t link = r.u32(shoff + uint32_t(&st - elf.sections.data()) * shentsize + 24);
        if (link >= elf.sections.size() || !r.fits(st.offset, st.size)) {
            error = path + ": damaged symbol table";
            return false;
        }
        const elf_section& strtab = elf.sections[link];
        if (!r.fits(strtab.offset, strtab.size)) {
            error = path + ": damaged string table";
            return false;
        }
        std::string file;
        for (uint32_t o = st.offset; o + 16 <= st.offset + st.size; o += 16) {
            const uint8_t info = elf.bytes[o + 12];
            elf_symbol s{r.str(strtab.offset, strtab.size, r.u32(o)), r.u32(o + 4), r.u32(o + 8),
                         uint8_t(info & 0xf), (info >> 4) == 0, ""};
            if (s.type == stt_file)
                file = s.name;
            else if (s.local)
                s.file = file;
            elf.symbols.push_back(s);
        }
    }
    return true;
}

const elf_symbol* find_symbol(const elf_file& elf, const std::string& name)
{
    const elf_symbol* local = nullptr;
    for (const elf_symbol& s : elf.symbols)
        if (s.name == name && s.type != stt_file) {
            if (!s.local)
                return &s;
            local = local ? local : &s;
        }
    return local;
}
