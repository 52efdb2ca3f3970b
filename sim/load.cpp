// The image placed in RAM and the checks that it is the one to run.
#include "load.h"

#include <algorithm>
#include <cstring>

#include "hex.h"
#include "hw/mips32.h"
#include "input_file.h"

namespace {

std::vector<uint8_t> read_file(const std::string& path, uint32_t ram)
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (!read_input(path, ram, bytes, error))
        fail(error);
    return bytes;
}

placed place(machine& m, uint32_t addr, const uint8_t* bytes, uint32_t filesz, uint32_t memsz, const std::string& what)
{
    uint8_t* at = in_kseg01(addr) ? m.ram(addr, memsz) : nullptr;
    if (!at)
        fail(what + ": " + std::to_string(memsz) + " bytes at " + hex(addr) +
             " do not lie in RAM through kseg0 or kseg1");
    memcpy(at, bytes, filesz);
    memset(at + filesz, 0, memsz - filesz);
    return {addr, memsz};
}

// The bytes linked at [first, first + len); null unless one loadable segment holds them all.
const uint8_t* linked_bytes(const elf_file& elf, uint32_t first, uint32_t len)
{
    for (const elf_segment& s : elf.loads)
        if (first - s.vaddr <= s.filesz && len <= s.filesz - (first - s.vaddr))
            return elf.bytes.data() + s.offset + (first - s.vaddr);
    return nullptr;
}

// Another image's symbols would mark the wrong code as the decoder and as
// boot_main and guard the wrong ranges: the image run must be the one they
// were linked for, but for its payload, which tests damage on purpose.
void check_symbols_match(const elf_file& linked, const loader_layout& l, machine& m, const placed& image,
                         const std::string& image_path, const std::string& symbols_path)
{
    const std::string mismatch = ": not the image " + symbols_path + " was linked for";
    if (l.payload_start < l.link_address || l.image_end < l.payload_start)
        fail(symbols_path + ": payload_start and image_end do not follow link_address in order");
    const uint32_t size = l.image_end - l.link_address, head = l.payload_start - l.link_address;
    if (image.len != size)
        fail(image_path + ": " + std::to_string(image.len) + " bytes where image_end - link_address gives " +
             std::to_string(size) + mismatch);
    const uint8_t* want = linked_bytes(linked, l.link_address, head);
    if (!want)
        fail(symbols_path + ": no loadable bytes from link_address " + hex(l.link_address) + " to payload_start");
    const uint8_t* have = m.ram(image.addr, head);
    const uint32_t at = uint32_t(std::mismatch(want, want + head, have).first - want);
    if (at < head)
        fail(image_path + ": byte " + std::to_string(at) + " differs, before payload_start" + mismatch);
}

// boot_main takes the move as done: entered with the image elsewhere (the
// ELF container lies at the kernel load address) it would run into zeros.
void check_at_link_address(const placed& image, const loader_layout& l, const std::string& path)
{
    if ((image.addr & KSEG_PHYS_MASK) != (l.link_address & KSEG_PHYS_MASK))
        fail("--enter-boot-main: " + path + " lies at " + hex(image.addr) + ", not at its link address " +
             hex(l.link_address) + " (--raw FILE --at " + hex(l.link_address) + " places a flat image there)");
}

void place_elf(machine& m, const options& o, const elf_file& linked, loaded_image& out)
{
    elf_file own;
    const elf_file* elf = &linked;
    if (!o.image.empty()) {
        std::string error;
        if (!read_elf(o.image, o.ram, own, error))
            fail(error);
        elf = &own;
    }
    if (elf->loads.empty())
        fail(out.path + ": no loadable segment");
    for (const elf_segment& s : elf->loads)
        out.pieces.push_back(place(m, s.vaddr, elf->bytes.data() + s.offset, s.filesz, s.memsz, out.path));
    // Bytes of RAM that two segments claim would be the last one's, by the order of the program headers.
    for (size_t i = 0; i < out.pieces.size(); i++)
        for (size_t k = 0; k < i; k++) {
            const placed &a = out.pieces[k], &b = out.pieces[i];
            const uint32_t first = std::max(a.addr & KSEG_PHYS_MASK, b.addr & KSEG_PHYS_MASK);
            if (first < std::min((a.addr & KSEG_PHYS_MASK) + a.len, (b.addr & KSEG_PHYS_MASK) + b.len))
                fail(out.path + ": the loadable segments at " + hex(a.addr) + " and " + hex(b.addr) + " overlap");
        }
    out.entry = elf->entry;
}

}   // namespace

loaded_image load_image(machine& m, const options& o, const elf_file& linked, const loader_layout& l)
{
    loaded_image out;
    out.path = !o.raw.empty() ? o.raw : !o.image.empty() ? o.image : o.symbols;
    if (!o.raw.empty()) {
        const std::vector<uint8_t> bytes = read_file(o.raw, o.ram);
        out.pieces.push_back(place(m, o.raw_at, bytes.data(), uint32_t(bytes.size()), uint32_t(bytes.size()), o.raw));
        out.entry = o.raw_at;
    } else {
        place_elf(m, o, linked, out);
    }
    if (l.known && out.path != o.symbols)
        check_symbols_match(linked, l, m, out.pieces.front(), out.path, o.symbols);
    if (o.have_entry)
        out.entry = o.entry;
    if (o.enter_boot_main) {
        check_at_link_address(out.pieces.front(), l, out.path);
        out.entry = l.boot_main;
    }
    return out;
}

void prepare_memory(machine& m, const options& o)
{
    for (const region& d : o.dumps)
        if (!m.ram(d.addr, d.len))
            fail("--dump " + hex(d.addr) + " " + std::to_string(d.len) + ": outside RAM");
    for (const region& f : o.fills) {
        uint8_t* at = m.ram(f.addr, f.len);
        if (!at)
            fail("--fill " + hex(f.addr) + " " + std::to_string(f.len) + ": outside RAM");
        memset(at, f.byte, f.len);
    }
}
