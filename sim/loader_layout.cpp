// Reading the layout out of the linked image's symbol table and sections.
#include "loader_layout.h"

#include <elf.h>

#include <algorithm>

#include "hw/mips32.h"
#include "options.h"

namespace {

uint32_t symbol(const elf_file& elf, const char* name, const std::string& path)
{
    const elf_symbol* s = find_symbol(elf, name);
    if (!s)
        fail(path + ": no symbol " + name);
    return s->value;
}

// The LZMA SDK's decoder: its exported functions and LzmaDec.c's statics.
bool is_decoder(const elf_symbol& s)
{
    const bool sdk =
        s.name.rfind("LzmaDec", 0) == 0 || s.name.rfind("LzmaProps_", 0) == 0 || (s.local && s.file == "LzmaDec.c");
    return s.type == STT_FUNC && s.size && sdk;
}

}   // namespace

bool in_kseg01(uint32_t addr) { return addr >= KSEG0 && addr < KSEG2; }

loader_layout read_layout(const elf_file& elf, const std::string& path)
{
    loader_layout l;
    l.known = true;
    l.link_address = symbol(elf, "link_address", path);
    l.kernel_load_address = symbol(elf, "kernel_load_address", path);
    l.payload_start = symbol(elf, "payload_start", path);
    l.image_end = symbol(elf, "image_end", path);
    l.globals = symbol(elf, "globals", path);
    l.globals_end = symbol(elf, "globals_end", path);
    l.initial_sp = symbol(elf, "initial_sp", path);
    l.boot_main = symbol(elf, "boot_main", path);
    for (const elf_section& s : elf.sections)
        if ((s.flags & SHF_EXECINSTR) && s.size && in_kseg01(s.addr))
            l.code.push_back({s.addr, s.addr + s.size});
    for (const elf_symbol& s : elf.symbols)
        if (is_decoder(s))
            l.decoder.push_back({s.value, s.value + s.size});
    return l;
}

decoder_map map_decoder(const loader_layout& l)
{
    decoder_map m;
    uint32_t first = UINT32_MAX, end = 0;
    for (const loader_layout::range& c : l.code) {
        first = std::min(first, c.first);
        end = std::max(end, c.end);
    }
    if (first >= end)
        return m;
    m.code_first = first;
    m.words.assign((end - first + 3) / 4, 0);
    for (const loader_layout::range& d : l.decoder)
        for (uint32_t a = std::max(d.first, first); a < std::min(d.end, end); a += 4)
            m.words[(a - first) / 4] = 1;
    return m;
}
