#include "kernel_like.h"

#include <string.h>

#include <algorithm>
#include <stdexcept>

namespace support {

namespace {

const char* const code_dirs[] = {"/usr/mips-linux-gnu/lib", "/usr/lib/gcc-cross/mips-linux-gnu"};

// Whether b is big-endian 32-bit MIPS ELF, or an archive whose first object is.
bool is_mips_code(const bytes& b)
{
    static const uint8_t elf[] = {0x7f, 'E', 'L', 'F', 1, 2};   // 32-bit, big-endian
    constexpr size_t machine_at = 18, header_prefix = 20;
    constexpr uint8_t em_mips = 8;
    if (b.size() < header_prefix)
        return false;
    auto at = std::search(b.begin(), b.end(), elf, elf + 4);
    if (memcmp(b.data(), "!<arch>\n", 8) != 0 && at != b.begin())
        return false;
    const size_t off = at - b.begin();
    return off + header_prefix <= b.size() && memcmp(&b[off], elf, sizeof elf) == 0 && b[off + machine_at] == 0 &&
        b[off + machine_at + 1] == em_mips;
}

// The files' MIPS code, end to end, up to the kernel's size.
bytes concatenate(const std::vector<std::filesystem::path>& files)
{
    bytes code;
    for (const std::filesystem::path& p : files) {
        if (code.size() >= kernel_like_size)
            break;
        const bytes b = read_file(p);
        if (!is_mips_code(b))
            continue;
        code.insert(code.end(), b.begin(), b.begin() + std::min(b.size(), kernel_like_size - code.size()));
    }
    if (code.empty())
        throw std::runtime_error("no MIPS code found: install g++-mips-linux-gnu");
    return code;
}

}   // namespace

bytes make_kernel_like()
{
    namespace fs = std::filesystem;
    std::vector<fs::path> shared, archives;
    for (const char* dir : code_dirs) {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
            if (!e.is_regular_file() || e.is_symlink())
                continue;
            const std::string name = e.path().filename().string();
            if (name.find(".so") != std::string::npos)
                shared.push_back(e.path());
            else if (e.path().extension() == ".a")
                archives.push_back(e.path());
        }
    }
    std::sort(shared.begin(), shared.end());
    std::sort(archives.begin(), archives.end(),
              [](const fs::path& a, const fs::path& b) { return fs::file_size(a) > fs::file_size(b); });
    shared.insert(shared.end(), archives.begin(), archives.end());
    return concatenate(shared);
}

bytes pack(const bytes& kernel, const std::string& options)
{
    scratch_dir dir;
    write_file(dir.path() / "kernel", kernel);
    const std::string cmd =
        quote(LZMA_PACK) + " " + options + " " + quote(dir.path() / "kernel") + " " + quote(dir.path() / "payload");
    if (run(cmd + " >/dev/null") != 0)
        throw std::runtime_error("failed: " + cmd);
    return read_file(dir.path() / "payload");
}

}   // namespace support
