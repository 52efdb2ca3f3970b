#include "image_fixture.h"

#include <unistd.h>

#include <stdexcept>

namespace image_test {

namespace {

const std::filesystem::path host_build = HOST_BUILD_DIR, target_build = TARGET_BUILD_DIR;

void make_image(const std::filesystem::path& payload, const std::filesystem::path& elf, const std::string& more = "")
{
    const std::string cmd = link_image_command(payload, elf, more);
    if (run(cmd) != 0)
        throw std::runtime_error("cannot make the image: " + cmd);
}

}   // namespace

const std::filesystem::path elfwrap = host_build / "image/elfwrap";

std::string link_image_command(const std::filesystem::path& payload, const std::filesystem::path& elf,
                               const std::string& more)
{
    return quote(SOURCE_DIR "/image/link-image") + " --cross " + quote(CROSS_COMPILE) + " --loader " +
        quote(target_build / "loader.o") + " --payload " + quote(payload) + " --out " + quote(elf) + more;
}

void link_image(const std::filesystem::path& payload, const std::filesystem::path& elf) { make_image(payload, elf); }

// Turns text into what the serial line carries: the carriage return follows the newline, so "a\n"
// becomes "a\n\r", not the more common reverse order.
std::string wire(const std::string& text)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\n')
            out += '\r';
    }
    return out;
}

const std::string banner = wire("\n\nTarnvel kernel loader for AR7XXX/AR9XXX\n"
                                "LZMA kernel image decoder, serial console on UART0\n");
// Has no "Decompressing" line, unlike the two below, because the properties are judged before
// decoding is announced.
const std::string props_failure = wire("Incorrect LZMA stream properties!\n\nSystem halted!\n");
const std::string data_error = wire("Decompressing kernel... failed, data error!\n\nSystem halted!\n");
// The address is part of the text, so it has to change along with the load address.
const std::string success = wire("Decompressing kernel... done!\nStarting kernel at 80060000...\n\n");

image_files build_image(const bytes& payload, const std::filesystem::path& dir)
{
    image_files img{dir / "loader-linked.elf", dir / "loader.bin", dir / "loader.elf", {}};
    write_file(dir / "payload", payload);
    make_image(dir / "payload", img.linked,
               " --bin " + quote(img.bin) + " --elf " + quote(img.container) + " --elfwrap " + quote(elfwrap));
    img.sym = symbols(img.linked);
    return img;
}

uint32_t boot_result::num(const std::string& key) const
{
    // Base 0 takes both forms a report may use: "0x20" and "32" give the same number. Only the low
    // 32 bits are kept.
    return static_cast<uint32_t>(std::stoull(str(key), nullptr, 0));
}

std::string boot_result::str(const std::string& key) const
{
    auto it = report.find(key);
    // A missing key throws, so it can't pass for a reading of zero.
    if (it == report.end())
        throw std::runtime_error("no " + key + " in the report");
    return it->second;
}

boot_result boot(const image_files& image, const std::string& options, const std::vector<memory_range>& dumps)
{
    scratch_dir dir;
    std::string cmd = quote(host_build / "sim/boardsim") + " --quiet --timeout 300 --symbols " + quote(image.linked) +
        " --report " + quote(dir.path() / "report") + " --console " + quote(dir.path() / "console");
    for (size_t i = 0; i < dumps.size(); i++)
        cmd += " --dump " + hex(dumps[i].addr) + " " + std::to_string(dumps[i].len) + " " +
            quote(dir.path() / ("dump" + std::to_string(i)));
    cmd += " " + options;
    if (options.find("--raw") == std::string::npos)
        cmd += " " + quote(image.container);

    boot_result r;
    r.exit_status = run(cmd);
    auto console = read_file(dir.path() / "console");
    r.console.assign(console.begin(), console.end());
    r.report = support::parse_report(support::read_text(dir.path() / "report"));
    for (size_t i = 0; i < dumps.size(); i++)
        r.dumps.push_back(read_file(dir.path() / ("dump" + std::to_string(i))));
    return r;
}

// Overwrites n bytes in place, n at most 8, and throws past the end. With v = 300 = 0x12c the
// first two bytes become 2c 01.
void put_le(bytes& data, size_t at, uint64_t v, int n)
{
    for (int i = 0; i < n; i++)
        data.at(at + i) = uint8_t(v >> (8 * i));
}

uint32_t be32(const bytes& data, size_t i)
{
    return uint32_t(data.at(i)) << 24 | uint32_t(data.at(i + 1)) << 16 | uint32_t(data.at(i + 2)) << 8 | data.at(i + 3);
}

namespace {

// Made once per build tree; a second test process finds the file.
const bytes& cached(const char* name, bytes (*make)())
{
    static std::map<std::string, bytes> memo;
    if (auto it = memo.find(name); it != memo.end())
        return it->second;
    std::filesystem::path file = host_build / "tests" / name;
    if (!std::filesystem::exists(file)) {
        std::filesystem::path tmp = file;
        tmp += "." + std::to_string(getpid());
        write_file(tmp, make());
        std::filesystem::rename(tmp, file);
    }
    return memo[name] = read_file(file);
}

// Calls back into cached for the kernel while the payload's own call is still running. That works
// because cached holds no iterator into its map across make().
bytes make_kernel_like_payload() { return pack(kernel_like()); }

}   // namespace

const bytes& kernel_like() { return cached("kernel-like.bin", support::make_kernel_like); }
const bytes& kernel_like_payload() { return cached("kernel-like.lzma", make_kernel_like_payload); }

}   // namespace image_test
