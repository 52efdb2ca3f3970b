// What a linked loader image tells of itself through its symbols: the memory
// map, boot_main, and where its code and the LZMA decoder's functions lie.
// Without one, the fixed addresses of boot/layout.h.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "boot/layout.h"
#include "elf_file.h"

struct loader_layout {
    bool known = false;   // read from a linked image
    uint32_t link_address = LINK_ADDRESS, kernel_load_address = KERNEL_LOAD_ADDRESS;
    uint32_t payload_start = 0, image_end = 0, globals = 0, globals_end = 0, initial_sp = 0, boot_main = 0;
    struct range {
        uint32_t first, end;
    };
    std::vector<range> code;      // executable sections
    std::vector<range> decoder;   // the LZMA decoder's functions
};

bool in_kseg01(uint32_t addr);

// fail()s, naming path, for a missing symbol.
loader_layout read_layout(const elf_file& elf, const std::string& path);

// One flag per instruction word of the code, from code_first: inside the decoder.
struct decoder_map {
    uint32_t code_first = 0;
    std::vector<uint8_t> words;
};
decoder_map map_decoder(const loader_layout& l);
