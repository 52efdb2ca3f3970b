// decode_bench: times the loader's decoding core (host build) against xz's
// liblzma on the same kernel-sized LZMA-alone payload, in one run.
//   decode_bench [--payload FILE.lzma | --save FILE.lzma] [--runs N]
// Without --payload it makes one: about 15 MB of real MIPS machine code (the
// cross toolchain's libraries), compressed by the LZMA SDK's encoder with
// lc 1, lp 2, pb 2 and an 8 MiB dictionary, as images are made; --save
// keeps it for later runs.
#include <LzmaEnc.h>
#include <lzma.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "boot/decompress.h"

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

namespace {

constexpr size_t kernel_size = 15618869;   // the kernel this loader is built around
constexpr size_t header_size = 13;
const char* const code_dirs[] = {"/usr/mips-linux-gnu/lib", "/usr/lib/gcc-cross/mips-linux-gnu"};

[[noreturn]] void fail(const std::string& why)
{
    fprintf(stderr, "decode_bench: %s\n", why.c_str());
    exit(1);
}

bytes read_file(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    if (!f)
        fail("cannot read " + p.string());
    return bytes(std::istreambuf_iterator<char>(f), {});
}

// Whether b is big-endian 32-bit MIPS ELF, or an archive whose first object is.
bool is_mips_code(const bytes& b)
{
    static const uint8_t elf[] = {0x7f, 'E', 'L', 'F', 1, 2};   // 32-bit, big-endian
    if (b.size() < 20)
        return false;
    auto at = std::search(b.begin(), b.end(), elf, elf + 4);
    if (memcmp(b.data(), "!<arch>\n", 8) != 0 && at != b.begin())
        return false;
    const size_t off = at - b.begin();
    return off + 20 <= b.size() && memcmp(&b[off], elf, sizeof elf) == 0 && b[off + 18] == 0 && b[off + 19] == 8;
}

// The files' MIPS code, end to end, up to the kernel's size.
bytes concatenate(const std::vector<fs::path>& files)
{
    bytes code;
    for (const fs::path& p : files) {
        if (code.size() >= kernel_size)
            break;
        const bytes b = read_file(p);
        if (!is_mips_code(b))
            continue;
        code.insert(code.end(), b.begin(), b.begin() + std::min(b.size(), kernel_size - code.size()));
    }
    if (code.empty())
        fail("no MIPS code found: install g++-mips-linux-gnu, or pass --payload");
    return code;
}

// The cross toolchain's MIPS shared libraries, then its static archives,
// largest first, up to the kernel's size.
bytes machine_code()
{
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

// An LZMA-alone file: properties, dictionary size, 64-bit size, raw data.
bytes compress(const bytes& data)
{
    static ISzAlloc alloc = {[](void*, size_t n) { return malloc(n); }, [](void*, void* a) { free(a); }};
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = 9;
    props.dictSize = 8u << 20;
    props.lc = 1;
    props.lp = 2;
    props.pb = 2;
    bytes out(header_size + data.size() + data.size() / 2 + 1024);
    SizeT out_len = out.size() - header_size, props_len = LZMA_PROPS_SIZE;
    if (LzmaEncode(out.data() + header_size, &out_len, data.data(), data.size(), &props, out.data(), &props_len, 0,
                   nullptr, &alloc, &alloc) != SZ_OK)
        fail("the LZMA SDK's encoder failed");
    for (int i = 0; i < 8; i++)
        out[5 + i] = static_cast<uint8_t>(static_cast<uint64_t>(data.size()) >> (8 * i));
    out.resize(header_size + out_len);
    return out;
}

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Our core, straight into the output, as decompress_kernel runs it with the
// properties split from the payload's first byte.
double decode_ours(const lzma_props_t& props, const bytes& payload, bytes& out, std::vector<uint32_t>& workspace)
{
    const auto t = std::chrono::steady_clock::now();
    const bool ok = decode_lzma_data(&props, payload.data() + header_size, payload.size() - header_size,
                                     out.data(), out.size(), workspace.data());
    const double s = seconds_since(t);
    if (!ok)
        fail("our decoder reports a data error");
    return s;
}

// xz's decoder for LZMA-alone files, as xz --format=lzma -d runs it.
double decode_xz(const bytes& payload, bytes& out)
{
    const auto t = std::chrono::steady_clock::now();
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&s, UINT64_MAX) != LZMA_OK)
        fail("lzma_alone_decoder failed");
    s.next_in = payload.data();
    s.avail_in = payload.size();
    s.next_out = out.data();
    s.avail_out = out.size();
    const lzma_ret ret = lzma_code(&s, LZMA_FINISH);
    const size_t written = out.size() - s.avail_out;
    lzma_end(&s);
    const double sec = seconds_since(t);
    if ((ret != LZMA_STREAM_END && ret != LZMA_OK) || written != out.size())
        fail("liblzma: result " + std::to_string(ret) + ", " + std::to_string(written) + " bytes");
    return sec;
}

} // namespace

int main(int argc, char** argv)
{
    std::string payload_file, save_file;
    int runs = 5;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--payload" && i + 1 < argc)
            payload_file = argv[++i];
        else if (a == "--save" && i + 1 < argc)
            save_file = argv[++i];
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, atoi(argv[++i]));
        else
            fail("usage: decode_bench [--payload FILE.lzma | --save FILE.lzma] [--runs N]");
    }
    if (!payload_file.empty() && !save_file.empty())
        fail("--save keeps a payload made here; --payload brings one");

    bytes payload, original;
    if (payload_file.empty()) {
        original = machine_code();
        const auto t = std::chrono::steady_clock::now();
        payload = compress(original);
        printf("payload: %zu bytes of MIPS libraries -> %zu bytes, %.2f : 1 (SDK encoder, lc 1 lp 2 pb 2, 8 MiB, %.1f s)\n",
               original.size(), payload.size(), double(original.size()) / payload.size(), seconds_since(t));
        if (!save_file.empty() && !std::ofstream(save_file, std::ios::binary)
                                       .write(reinterpret_cast<const char*>(payload.data()), payload.size()))
            fail("cannot write " + save_file);
    } else {
        payload = read_file(payload_file);
        if (payload.size() < header_size)
            fail(payload_file + " is too short for an LZMA-alone header");
        printf("payload: %s, %zu bytes\n", payload_file.c_str(), payload.size());
    }
    size_t size = 0;
    for (int i = 0; i < 4; i++)
        size |= static_cast<size_t>(payload[5 + i]) << (8 * i);

    const lzma_props_split split = split_lzma_props(payload[0]);
    if (!split.ok)
        fail("properties byte out of range");
    std::vector<uint32_t> workspace(lzma_prob_count(split.props), 0);
    // Both outputs are touched beforehand, so that neither run pays for page faults.
    bytes ours(size, 0), theirs(size, 0);

    double best_ours = 1e9, best_xz = 1e9;
    for (int r = 0; r < runs; r++) {
        best_ours = std::min(best_ours, decode_ours(split.props, payload, ours, workspace));
        best_xz = std::min(best_xz, decode_xz(payload, theirs));
    }
    if (ours != theirs)
        fail("the two decoders disagree");
    if (!original.empty() && ours != original)
        fail("decoded bytes differ from the original");

    const double mb = size / 1e6;
    printf("decoded %zu bytes, best of %d runs each\n", size, runs);
    printf("  ours (decode_lzma_data)  %8.1f ms  %6.1f MB/s\n", best_ours * 1e3, mb / best_ours);
    printf("  xz   (liblzma %s)   %8.1f ms  %6.1f MB/s\n", lzma_version_string(), best_xz * 1e3, mb / best_xz);
    printf("  ratio ours / xz          %8.3f  (goal at most 0.900)\n", best_ours / best_xz);
    return 0;
}
