#include "image_fixture.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace image_test {

scratch_dir::scratch_dir()
{
    std::string templ = (std::filesystem::temp_directory_path() / "loader-test-XXXXXX").string();
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    path = templ;
}

scratch_dir::~scratch_dir() { std::filesystem::remove_all(path); }

std::string quote(const std::filesystem::path& p)
{
    std::string word = "'";
    for (char c : p.string())
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

namespace {

const std::filesystem::path host_build = HOST_BUILD_DIR, target_build = TARGET_BUILD_DIR;

} // namespace

int run(const std::string& command, std::string* out)
{
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        throw std::runtime_error("cannot run " + command);
    std::string text;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        text.append(buf, n);
    int status = pclose(p);
    if (out)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void write_file(const std::filesystem::path& p, const bytes& data)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), data.size());
    if (!f)
        throw std::runtime_error("cannot write " + p.string());
}

bytes read_file(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    if (!f)
        throw std::runtime_error("cannot read " + p.string());
    return bytes(std::istreambuf_iterator<char>(f), {});
}

void link_image(const std::filesystem::path& payload, const std::filesystem::path& elf)
{
    std::string cmd = quote(SOURCE_DIR "/image/link-image") + " --cross " + quote(CROSS_COMPILE) + " --loader " +
                      quote(target_build / "loader.o") + " --payload " + quote(payload) + " --out " + quote(elf);
    if (run(cmd) != 0)
        throw std::runtime_error("link failed: " + cmd);
}

std::map<std::string, uint32_t> symbols(const std::filesystem::path& elf)
{
    std::string text;
    if (run(quote(CROSS_COMPILE "nm") + " --defined-only " + quote(elf), &text) != 0)
        throw std::runtime_error("nm failed on " + elf.string());
    std::map<std::string, uint32_t> syms;
    std::istringstream lines(text);
    std::string value, type, name;
    while (lines >> value >> type >> name)
        syms[name] = static_cast<uint32_t>(std::stoull(value, nullptr, 16));
    return syms;
}

} // namespace image_test

namespace image_test {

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
const std::string props_failure = wire("Incorrect LZMA stream properties!\n\nSystem halted!\n");
const std::string data_error = wire("Decompressing kernel... failed, data error!\n\nSystem halted!\n");
const std::string success = wire("Decompressing kernel... done!\nStarting kernel at 80060000...\n\n");

std::string hex(uint32_t v)
{
    char buf[16];
    snprintf(buf, sizeof buf, "0x%08x", v);
    return buf;
}

bytes pack(const bytes& kernel, const std::string& options)
{
    scratch_dir dir;
    write_file(dir.path / "kernel", kernel);
    std::string cmd = quote(host_build / "image/lzma_pack") + " " + options + " " + quote(dir.path / "kernel") + " " +
                      quote(dir.path / "payload");
    if (run(cmd + " >/dev/null") != 0)
        throw std::runtime_error("failed: " + cmd);
    return read_file(dir.path / "payload");
}

image_files build_image(const bytes& payload, const std::filesystem::path& dir)
{
    image_files img{dir / "loader-linked.elf", dir / "loader.bin", dir / "loader.elf", {}};
    write_file(dir / "payload", payload);
    link_image(dir / "payload", img.linked);
    img.sym = symbols(img.linked);
    std::string flatten = quote(CROSS_COMPILE "objcopy") + " -O binary " + quote(img.linked) + " " + quote(img.bin);
    std::string wrap = quote(host_build / "image/elfwrap") + " --load-address " +
                       hex(img.sym.at("kernel_load_address")) + " " + quote(img.bin) + " " + quote(img.container);
    if (run(flatten) != 0 || run(wrap + " >/dev/null") != 0)
        throw std::runtime_error("cannot make the image in " + dir.string());
    return img;
}

uint32_t boot_result::num(const std::string& key) const
{
    return static_cast<uint32_t>(std::stoull(str(key), nullptr, 0));
}

std::string boot_result::str(const std::string& key) const
{
    auto it = report.find(key);
    if (it == report.end())
        throw std::runtime_error("no " + key + " in the report");
    return it->second;
}

boot_result boot(const image_files& image, const std::string& options, const std::vector<memory_range>& dumps)
{
    scratch_dir dir;
    std::string cmd = quote(host_build / "sim/boardsim") + " --quiet --timeout 300 --symbols " + quote(image.linked) +
                      " --report " + quote(dir.path / "report") + " --console " + quote(dir.path / "console");
    for (size_t i = 0; i < dumps.size(); i++)
        cmd += " --dump " + hex(dumps[i].addr) + " " + std::to_string(dumps[i].len) + " " +
               quote(dir.path / ("dump" + std::to_string(i)));
    cmd += " " + options;
    if (options.find("--raw") == std::string::npos)
        cmd += " " + quote(image.container);

    boot_result r;
    r.exit_status = run(cmd);
    auto console = read_file(dir.path / "console");
    r.console.assign(console.begin(), console.end());
    std::ifstream report(dir.path / "report");
    for (std::string line; std::getline(report, line);)
        if (auto eq = line.find('='); eq != std::string::npos)
            r.report[line.substr(0, eq)] = line.substr(eq + 1);
    for (size_t i = 0; i < dumps.size(); i++)
        r.dumps.push_back(read_file(dir.path / ("dump" + std::to_string(i))));
    return r;
}

void put_le(bytes& data, size_t at, uint64_t v, int n)
{
    for (int i = 0; i < n; i++)
        data.at(at + i) = uint8_t(v >> (8 * i));
}

uint32_t be32(const bytes& data, size_t i)
{
    return uint32_t(data.at(i)) << 24 | uint32_t(data.at(i + 1)) << 16 | uint32_t(data.at(i + 2)) << 8 |
           data.at(i + 3);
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

// This build's kernel size, filled with the cross toolchain's own libraries:
// machine code and data much like a kernel's.
bytes make_kernel_like()
{
    constexpr size_t size = 15618869;
    std::string text;
    run("cat /usr/mips-linux-gnu/lib/libc.so.6 /usr/mips-linux-gnu/lib/libstdc++.so.6 "
        "/usr/mips-linux-gnu/lib/libm.so.6 /usr/mips-linux-gnu/lib/libc.a "
        "/usr/lib/gcc-cross/mips-linux-gnu/*/libstdc++.a /usr/mips-linux-gnu/lib/libm.a "
        "/usr/lib/gcc-cross/mips-linux-gnu/*/libgcc.a 2>/dev/null",
        &text);
    if (text.size() < size)
        throw std::runtime_error("too few MIPS libraries for a kernel-like file");
    return bytes(text.begin(), text.begin() + size);
}

bytes make_kernel_like_payload() { return pack(kernel_like()); }

} // namespace

const bytes& kernel_like() { return cached("kernel-like.bin", make_kernel_like); }
const bytes& kernel_like_payload() { return cached("kernel-like.lzma", make_kernel_like_payload); }

} // namespace image_test
