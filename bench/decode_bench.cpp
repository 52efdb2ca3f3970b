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
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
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
    const bool ok = decode_lzma_data(&props, payload.data() + header_size, payload.size() - header_size, out.data(),
                                     out.size(), workspace.data());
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

const char* const usage = "usage: decode_bench [--payload FILE.lzma | --save FILE.lzma] [--runs N]";
constexpr int default_runs = 5;

struct options {
    std::string payload_file, save_file;
    int runs = default_runs;
};

// A count of runs as a whole decimal number of at least one; a typing slip
// must not quietly become some other count.
int parse_runs(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || v < 1 || v > INT_MAX)
        fail(std::string("--runs takes a whole number from 1 up, not \"") + text + "\"");
    return int(v);
}

options parse(int argc, char** argv)
{
    options o;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a != "--payload" && a != "--save" && a != "--runs")
            fail("unknown option " + a + "; " + usage);
        // An empty file name would silently mean no file at all.
        if (i + 1 >= argc || !*argv[i + 1])
            fail(a + " needs a value; " + usage);
        const char* value = argv[++i];
        if (a == "--payload")
            o.payload_file = value;
        else if (a == "--save")
            o.save_file = value;
        else
            o.runs = parse_runs(value);
    }
    if (!o.payload_file.empty() && !o.save_file.empty())
        fail("--save keeps a payload made here; --payload brings one");
    return o;
}

// A payload and the kernel it was made from.
struct bench_payload {
    bytes payload, original;
};

// The kernel-like payload, made here and kept in save_file if one is named.
bench_payload make_payload(const std::string& save_file)
{
    bench_payload b;
    try {
        b.original = support::make_kernel_like();
        const auto t = std::chrono::steady_clock::now();
        b.payload = support::pack(b.original);
        const lzma_props_split made = split_lzma_props(b.payload[0]);
        printf("payload: %zu bytes of MIPS libraries -> %zu bytes, %.2f : 1 (SDK encoder, lc %u lp %u pb %u, %u MiB, "
               "%.1f s)\n",
               b.original.size(), b.payload.size(), double(b.original.size()) / b.payload.size(),
               unsigned(made.props.lc), unsigned(made.props.lp), unsigned(made.props.pb),
               unsigned(le(b.payload, dict_size_at, 4) >> 20), seconds_since(t));
    } catch (const std::exception& e) {
        fail(std::string(e.what()) + ", or pass --payload");
    }
    if (!save_file.empty())
        support::write_file(save_file, b.payload);
    return b;
}

bench_payload load_payload(const std::string& file)
{
    bench_payload b;
    b.payload = support::read_file(file);
    if (b.payload.size() < header_size)
        fail(file + " is too short for an LZMA-alone header");
    printf("payload: %s, %zu bytes\n", file.c_str(), b.payload.size());
    return b;
}

// The kernel's size from the header; both outputs are made that large.
size_t kernel_size(const bytes& payload)
{
    const uint64_t size = le(payload, kernel_size_at, 8);
    if (size > UINT32_MAX)
        fail("the payload's header gives no kernel size below 4 GiB");
    return size_t(size);
}

struct timings {
    double ours = 1e9, xz = 1e9;   // the best of the runs, in seconds
};

// Times both decoders over runs rounds and holds their outputs to each other
// and to the original, when there is one.
timings time_both(const bench_payload& b, size_t size, int runs)
{
    const lzma_props_split split = split_lzma_props(b.payload[0]);
    if (!split.ok)
        fail("properties byte out of range");
    std::vector<uint32_t> workspace(lzma_prob_count(split.props), 0);
    // Both outputs are touched beforehand, so that neither run pays for page faults.
    bytes ours(size, 0), theirs(size, 0);

    timings best;
    for (int r = 0; r < runs; r++) {
        best.ours = std::min(best.ours, decode_ours(split.props, b.payload, ours, workspace));
        best.xz = std::min(best.xz, decode_xz(b.payload, theirs));
    }
    if (ours != theirs)
        fail("the two decoders disagree");
    if (!b.original.empty() && ours != b.original)
        fail("decoded bytes differ from the original");
    return best;
}

void print_timings(size_t size, int runs, const timings& best)
{
    const double mb = size / 1e6;
    printf("decoded %zu bytes, best of %d runs each\n", size, runs);
    printf("  ours (decode_lzma_data)  %8.1f ms  %6.1f MB/s\n", best.ours * 1e3, mb / best.ours);
    printf("  xz   (liblzma %s)   %8.1f ms  %6.1f MB/s\n", lzma_version_string(), best.xz * 1e3, mb / best.xz);
    printf("  ratio ours / xz          %8.3f  (goal at most 0.900)\n", best.ours / best.xz);
}

}   // namespace

int main(int argc, char** argv)
{
    const options o = parse(argc, argv);
    try {
        const bench_payload b = o.payload_file.empty() ? make_payload(o.save_file) : load_payload(o.payload_file);
        const size_t size = kernel_size(b.payload);
        print_timings(size, o.runs, time_both(b, size, o.runs));
    } catch (const std::exception& e) {
        fail(e.what());
    }
    return 0;
}
