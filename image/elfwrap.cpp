// elfwrap: wraps a flat loader image into the ELF container that the boot
// monitor loads, at the given load address, entered at the image's first byte.
#include <stdio.h>
#include <string.h>

#include "image/elf_container.h"
#include "image/tool_io.h"

namespace {

constexpr const char* tool = "elfwrap";

int usage()
{
    fprintf(stderr,
            "usage: elfwrap --load-address ADDRESS IMAGE.bin OUT.elf\n"
            "  Wraps the flat image into an ELF32 big-endian MIPS executable whose one\n"
            "  segment holds the image at ADDRESS (a page boundary) and is entered there.\n");
    return 2;
}

}   // namespace

int main(int argc, char** argv)
{
    const char* address_text = nullptr;
    const char* paths[2] = {};
    int npaths = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--load-address") == 0 && i + 1 < argc)
            address_text = argv[++i];
        else if (argv[i][0] == '-' || npaths == 2)
            return usage();
        else
            paths[npaths++] = argv[i];
    }
    if (!address_text || npaths != 2)
        return usage();

    uint64_t load_address;
    if (!tool_io::parse_number(address_text, UINT32_MAX, load_address)) {
        tool_io::fail(tool, std::string("--load-address ") + address_text + ": not a 32-bit address");
        return 2;
    }
    std::vector<uint8_t> image;
    if (!tool_io::read_file(tool, paths[0], image))
        return 1;
    if (!elf_container::fits(static_cast<uint32_t>(load_address), image.size())) {
        tool_io::fail(tool,
                      std::string(paths[0]) + ": " + std::to_string(image.size()) + " bytes cannot be wrapped at " +
                          address_text +
                          " (the image must be non-empty, end within 32 bits, and the address be a page boundary)");
        return 1;
    }
    const std::vector<uint8_t> container = elf_container::make(image, static_cast<uint32_t>(load_address));
    return tool_io::write_file(tool, paths[1], {{container.data(), container.size()}}) ? 0 : 1;
}
