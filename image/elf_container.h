// The ELF container that carries a loader image to the boot monitor: an
// ELF32 big-endian MIPS executable whose one segment and one section hold
// the image, beside a symbol table naming its start, end and size.
#pragma once
#include <stdint.h>

#include <span>
#include <vector>

namespace elf_container {

// The image sits on a page of its own; the headers fill the page before it.
constexpr uint32_t text_offset = 0x1000;

// Where each part of the file lies; everything after .text follows from
// the image size.
struct layout {
    uint32_t symtab_offset;
    uint32_t strtab_offset;
    uint32_t shstrtab_offset;
    uint32_t section_headers_offset;
    uint32_t file_size;
};

// Whether an image of this size can be wrapped for this load address: not
// empty, its end and the file's offsets within 32 bits, and the address on a
// page boundary, as the segment's alignment demands.
bool fits(uint32_t load_address, uint64_t image_size);

layout layout_for(uint32_t image_size);

// The container file, byte for byte, for an image loaded and entered at
// load_address. The image must fit().
std::vector<uint8_t> make(std::span<const uint8_t> image, uint32_t load_address);

}   // namespace elf_container
