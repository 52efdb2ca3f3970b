// decode_bench: times the loader's decoding core (host build) against xz's
// liblzma on the same kernel-sized LZMA-alone payload, in one run.
//   decode_bench [--payload FILE.lzma | --save FILE.lzma] [--runs N]
// Without --payload it makes the kernel-like payload the boot tests use (a
// kernel's size of the cross toolchain's MIPS libraries, packed as images
// are); --save keeps it for later runs.
#include <lzma.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "boot/decompress.h"
#include "support/kernel_like.h"

using support::bytes;

namespace {

constexpr size_t header_size = 13;
constexpr size_t dict_size_at = 1, kernel_size_at = 5;

[[noreturn]] void fail(const std::string& why)
{
    fprintf(stderr, "decode_bench: %s\n", why.c_str());
    exit(1);
}

// n bytes at offset at of b, little-endian.
uint64_t le(const bytes& b, size_t at, int n)
{
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; i--)
        v = v << 8 | b[at + i];
    return v;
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
        try {
            original = support::make_kernel_like();
            const auto t = std::chrono::steady_clock::now();
            payload = support::pack(original);
            const lzma_props_split made = split_lzma_props(payload[0]);
            printf("payload: %zu bytes of MIPS libraries -> %zu bytes, %.2f : 1 (SDK encoder, lc %u lp %u pb %u, %u MiB, %.1f s)\n",
                   original.size(), payload.size(), double(original.size()) / payload.size(),
                   unsigned(made.props.lc), unsigned(made.props.lp), unsigned(made.props.pb),
                   unsigned(le(payload, dict_size_at, 4) >> 20), seconds_since(t));
        } catch (const std::exception& e) {
            fail(std::string(e.what()) + ", or pass --payload");
        }
        if (!save_file.empty() && !std::ofstream(save_file, std::ios::binary)
                                       .write(reinterpret_cast<const char*>(payload.data()), payload.size()))
            fail("cannot write " + save_file);
    } else {
        try {
            payload = support::read_file(payload_file);
        } catch (const std::exception& e) {
            fail(e.what());
        }
        if (payload.size() < header_size)
            fail(payload_file + " is too short for an LZMA-alone header");
        printf("payload: %s, %zu bytes\n", payload_file.c_str(), payload.size());
    }
    const size_t size = le(payload, kernel_size_at, 4);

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
