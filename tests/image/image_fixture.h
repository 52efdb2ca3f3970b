// Helpers of the whole-image tests: link the target build's loader with a
// payload, read the linked image's symbols.
#pragma once
#include <stdint.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace image_test {

using bytes = std::vector<uint8_t>;

// A fresh directory under the system's temporary one, removed with the object.
struct scratch_dir {
    scratch_dir();
    ~scratch_dir();
    std::filesystem::path path;
};

// A path as one word of a shell command, whatever it holds.
std::string quote(const std::filesystem::path& p);

// Runs a shell command; returns its exit status, its standard output in *out.
int run(const std::string& command, std::string* out = nullptr);

void write_file(const std::filesystem::path& p, const bytes& data);
bytes read_file(const std::filesystem::path& p);

// Links loader.o with the payload into an image ELF at the link address.
void link_image(const std::filesystem::path& payload, const std::filesystem::path& elf);

// The defined symbols of an ELF file and their values.
std::map<std::string, uint32_t> symbols(const std::filesystem::path& elf);

} // namespace image_test

namespace image_test {

// An image made from a payload: linked, flattened and wrapped.
struct image_files {
    std::filesystem::path linked;      // at the link address, with symbols
    std::filesystem::path bin;         // the flat image
    std::filesystem::path container;   // the ELF container for the boot monitor
    std::map<std::string, uint32_t> sym;
    uint32_t size() const { return sym.at("image_end") - sym.at("link_address"); }
};

// Compresses a kernel into an LZMA-alone payload; options go to lzma_pack.
bytes pack(const bytes& kernel, const std::string& options = "");

image_files build_image(const bytes& payload, const std::filesystem::path& dir);

// One run of the board simulator.
struct boot_result {
    int exit_status;
    std::string console;                         // every byte sent, carriage returns included
    std::map<std::string, std::string> report;
    std::vector<bytes> dumps;                    // memory at the stop, as asked
    uint32_t num(const std::string& key) const;  // a numeric report value
    std::string str(const std::string& key) const;
};

struct memory_range {
    uint32_t addr, len;
};

// Boots the container as the boot monitor does (or with what options say),
// with the linked image's symbols; dumps the ranges at the stop.
boot_result boot(const image_files& image, const std::string& options,
                 const std::vector<memory_range>& dumps = {});

// A kernel-sized file of real machine code, compressed as an image payload:
// made once and kept in the build tree.
const bytes& kernel_like();
const bytes& kernel_like_payload();

// What the wire carries for a text: each newline followed by a carriage return.
std::string wire(const std::string& text);

// The loader's transcripts: the banner, then one of the three endings.
extern const std::string banner, props_failure, data_error, success;

// 0x and eight hexadecimal digits, as the tools take addresses.
std::string hex(uint32_t v);

// Writes the n low bytes of v at offset at of data, little-endian.
void put_le(bytes& data, size_t at, uint64_t v, int n);

// Reads the big-endian 32-bit word at offset i of data.
uint32_t be32(const bytes& data, size_t i);

} // namespace image_test
