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

// Runs a shell command; returns its exit status, its standard output in *out.
int run(const std::string& command, std::string* out = nullptr);

void write_file(const std::filesystem::path& p, const bytes& data);
bytes read_file(const std::filesystem::path& p);

// Links loader.o with the payload into an image ELF at the link address.
void link_image(const std::filesystem::path& payload, const std::filesystem::path& elf);

// The defined symbols of an ELF file and their values.
std::map<std::string, uint32_t> symbols(const std::filesystem::path& elf);

} // namespace image_test
