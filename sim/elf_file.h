// The few things the simulator reads from a big-endian MIPS ELF32 file: its
// entry point, its loadable segments, its sections and its symbol table.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

struct elf_segment {
    uint32_t offset;   // in the file
    uint32_t vaddr;
    uint32_t filesz;
    uint32_t memsz;
};

struct elf_section {
    std::string name;
    uint32_t type;    // SHT_* of <elf.h>
    uint32_t flags;   // SHF_*
    uint32_t addr;
    uint32_t offset;
    uint32_t size;
};

struct elf_symbol {
    std::string name;
    uint32_t value;
    uint32_t size;
    uint8_t type;   // STT_* of <elf.h>
    bool local;
    std::string file;   // for a local symbol, the source file it follows
};

struct elf_file {
    std::vector<uint8_t> bytes;
    uint32_t entry = 0;
    std::vector<elf_segment> loads;   // PT_LOAD only, in file order
    std::vector<elf_section> sections;
    std::vector<elf_symbol> symbols;
};

// False, with a reason in error, for anything but a readable ELF32 MSB MIPS
// file of at most max_bytes.
bool read_elf(const std::string& path, uint64_t max_bytes, elf_file& elf, std::string& error);

const elf_symbol* find_symbol(const elf_file& elf, const std::string& name);
