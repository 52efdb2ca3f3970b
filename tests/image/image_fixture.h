// Helpers of the whole-image tests: images made from payloads as the tools
// make them, booted in the board simulator.
#pragma once
#include <stdint.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/kernel_like.h"
#include "support/support.h"

namespace image_test {

using support::bytes;
using support::hex;
using support::pack;
using support::quote;
using support::read_file;
using support::run;
using support::scratch_dir;
using support::symbols;
using support::write_file;

// The command of the image step every tool takes (image/link-image): the
// payload linked with loader.o into elf, and the outputs that more names.
std::string link_image_command(const std::filesystem::path& payload, const std::filesystem::path& elf,
                               const std::string& more = "");

// The build's wrapper of flat images into the ELF container.
extern const std::filesystem::path elfwrap;

// Links loader.o with the payload into an image ELF at the link address.
void link_image(const std::filesystem::path& payload, const std::filesystem::path& elf);

// An image made from a payload: linked, flattened and wrapped.
struct image_files {
    std::filesystem::path linked;      // at the link address, with symbols
    std::filesystem::path bin;         // the flat image
    std::filesystem::path container;   // the ELF container for the boot monitor
    std::map<std::string, uint32_t> sym;
    uint32_t size() const { return sym.at("image_end") - sym.at("link_address"); }
};

image_files build_image(const bytes& payload, const std::filesystem::path& dir);

// One run of the board simulator.
struct boot_result {
    int exit_status;
    std::string console;   // every byte sent, carriage returns included
    std::map<std::string, std::string> report;
    std::vector<bytes> dumps;                     // memory at the stop, as asked
    uint32_t num(const std::string& key) const;   // a numeric report value
    std::string str(const std::string& key) const;
};

struct memory_range {
    uint32_t addr, len;
};

// Boots the container as the boot monitor does (or with what options say),
// with the linked image's symbols; dumps the ranges at the stop.
boot_result boot(const image_files& image, const std::string& options, const std::vector<memory_range>& dumps = {});

// A kernel-sized file of real machine code, compressed as an image payload:
// made once and kept in the build tree.
const bytes& kernel_like();
const bytes& kernel_like_payload();

// What the wire carries for a text: each newline followed by a carriage return.
std::string wire(const std::string& text);

// The loader's transcripts: the banner, then one of the three endings.
extern const std::string banner, props_failure, data_error, success;

// Writes the n low bytes of v at offset at of data, little-endian.
void put_le(bytes& data, size_t at, uint64_t v, int n);

// Reads the big-endian 32-bit word at offset i of data.
uint32_t be32(const bytes& data, size_t i);

}   // namespace image_test
