// damage_campaign: boots damaged images in the board simulator and holds
// every run to what the loader promises. An image either hands off with the
// kernel exactly as the host build of the same decoder makes it from those
// bytes, its caches passed over that kernel, or halts with the transcript of
// its failure; and until then it stores nowhere but the kernel region the
// header names, the globals block, the stack and the workspace its
// properties size (boardsim --writable), never into its own image after the
// move, and reads no byte outside RAM.
//   damage_campaign [--seed N] [--flips N] [--cuts N] [--dicts N] [--jobs N]
// Prints a summary; exits 1 on any fault.
#include <ctype.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "boot/decompress.h"
#include "boot/globals.h"
#include "boot/payload.h"
#include "image_fixture.h"

using namespace image_test;

namespace {

struct options {
    uint32_t seed = 1;
    int flips = 600, cuts = 60, dicts = 12;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
};

// One damaged payload, and what was done to it.
struct damaged {
    std::string kind, what;
    bytes payload;
};

enum class outcome { handoff, data_error, props_failure };
const char* const outcome_names[] = {"hand-off", "data error", "bad properties"};

// What the loader must do with a payload: the host build of its header
// reading and decoding, on the same bytes, with the same room for the kernel.
struct verdict {
    outcome expected = outcome::data_error;
    uint32_t kernel_size = 0;
    bool props_ok = false;
    lzma_props_t props{};
    bool decoded = false;   // the size fits the room, so the decoder ran
    bytes kernel;           // as decoded, on a hand-off
};

verdict judge(const bytes& payload, uint32_t room)
{
    static std::mutex host_globals;   // the host build has one globals block
    std::lock_guard<std::mutex> lock(host_globals);
    verdict v;
    globals = {};
    globals.payload_cursor = payload.data();
    globals.payload_remaining = int32_t(payload.size());
    const uint32_t props = payload_read_header();
    if (props == no_header)
        return v;
    v.kernel_size = globals.kernel_size;
    if (!decode_lzma_props(props)) {
        v.expected = outcome::props_failure;
        return v;
    }
    v.props_ok = true;
    v.props = globals.lzma_props;
    if (v.kernel_size > room)
        return v;
    v.decoded = true;
    v.kernel.resize(v.kernel_size);
    std::vector<uint32_t> probs(lzma_prob_count(v.props));
    if (decode_lzma_data(&v.props, globals.payload_cursor, uint32_t(globals.payload_remaining), v.kernel.data(),
                         v.kernel_size, probs.data()))
        v.expected = outcome::handoff;
    return v;
}

// An image of one payload length: linked once, its flat bytes patched for
// every payload of that length.
struct linked_image {
    image_files files;
    bytes bin;
    uint32_t payload_offset;
};

linked_image link(const bytes& payload, const std::filesystem::path& dir)
{
    std::filesystem::create_directories(dir);
    linked_image l{build_image(payload, dir), {}, 0};
    l.bin = read_file(l.files.bin);
    l.payload_offset = l.files.sym.at("payload_start") - l.files.sym.at("link_address");
    return l;
}

// Boots one damaged payload and says what went wrong, if anything.
std::string try_image(const linked_image& img, const damaged& d, const verdict& v, const std::filesystem::path& dir,
                      outcome& seen)
{
    const auto& sym = img.files.sym;
    const uint32_t load = sym.at("kernel_load_address"), globals_at = sym.at("globals");
    const uint32_t stack_top = sym.at("stack_top");
    const uint32_t workspace = v.props_ok ? 4 * lzma_prob_count(v.props) : 0;
    std::string options = "--max-instructions 2000000000 --writable " + hex(globals_at) + " " +
        std::to_string(stack_top - globals_at + workspace);
    if (v.decoded && v.kernel_size)
        options += " --writable " + hex(load) + " " + std::to_string(v.kernel_size);

    bytes bin = img.bin;
    std::copy(d.payload.begin(), d.payload.end(), bin.begin() + img.payload_offset);
    const std::filesystem::path raw = dir / "loader.bin";
    write_file(raw, bin);
    options += " --raw " + quote(raw) + " --at " + hex(load);

    std::vector<memory_range> dumps;
    if (v.expected == outcome::handoff && v.kernel_size)
        dumps.push_back({load, v.kernel_size});
    const boot_result r = boot(img.files, options, dumps);

    const std::string stop = r.report.count("stop") ? r.str("stop") : "no report";
    if (stop == "error")
        return "stopped on an error: " + r.str("error");
    if (stop == "handoff") {
        seen = outcome::handoff;
        if (r.console != banner + success)
            return "handed off after the transcript " + r.console;
        if (v.expected != outcome::handoff)
            return std::string("handed off where the decoder says ") + outcome_names[int(v.expected)];
        if (!dumps.empty() && r.dumps.at(0) != v.kernel)
            return "handed off a kernel other than the decoded one";
        const uint32_t lines = (v.kernel_size + 31) / 32;
        if (r.num("boot_cache_lines") != lines || r.num("boot_cache_ordered") != 1 ||
            (lines && (r.num("boot_cache_first") != load || r.num("boot_cache_last") != load + 32 * (lines - 1))))
            return "the cache pass missed the kernel: " + std::to_string(r.num("boot_cache_lines")) + " lines";
        if (r.num("handoff_pc") != load)
            return "handed off to " + r.str("handoff_pc");
        return "";
    }
    if (stop != "halt")
        return "ended as " + stop + " (exit status " + std::to_string(r.exit_status) + ")";
    if (r.console == banner + data_error)
        seen = outcome::data_error;
    else if (r.console == banner + props_failure)
        seen = outcome::props_failure;
    else
        return "halted after the transcript " + r.console;
    if (seen != v.expected)
        return std::string("halted with ") + outcome_names[int(seen)] + " where the decoder says " +
            outcome_names[int(v.expected)];
    return "";
}

// The damage done to one good payload, all of the same length but the cuts.
std::vector<damaged> damage(const std::string& name, const bytes& good, uint32_t kernel_size, uint32_t room,
                            const options& o, std::mt19937& rng, bool every_props_byte)
{
    std::vector<damaged> out;
    auto add = [&](const char* kind, const std::string& what, bytes p) {
        out.push_back({kind, name + ": " + what, p});
    };
    add("none", "as made", good);

    for (int props = 0; props < 256; props++)
        if (every_props_byte || props % 16 == 0 || props == 224 || props == 225 || props == 255) {
            bytes p = good;
            p[0] = uint8_t(props);
            add("properties byte", "properties byte " + std::to_string(props), p);
        }

    const uint64_t sizes[] = {0,
                              1,
                              13,
                              kernel_size / 2,
                              kernel_size - 1u,
                              kernel_size,
                              kernel_size + 1u,
                              uint64_t(kernel_size) * 2,
                              room,
                              room + 1u,
                              0xffffffffu,
                              ~uint64_t{0},
                              uint64_t{1} << 32 | kernel_size,
                              0x80000000u};
    for (uint64_t s : sizes) {
        bytes p = good;
        put_le(p, 5, s, 8);
        char what[64];
        snprintf(what, sizeof what, "size field 0x%llx", (unsigned long long)s);
        add("size field", what, p);
    }

    std::vector<uint32_t> dicts{0, 1, 4096, 0xffffffff};
    for (int i = 0; i < o.dicts; i++)
        dicts.push_back(uint32_t(rng()));
    for (uint32_t dict : dicts) {
        bytes p = good;
        put_le(p, 1, dict, 4);
        add("dictionary size", "dictionary size " + hex(dict), p);
    }

    std::uniform_int_distribution<size_t> anywhere(0, good.size() - 1);
    std::uniform_int_distribution<size_t> in_stream(13, good.size() - 1);
    for (int i = 0; i < o.flips; i++) {
        bytes p = good;
        // Most flips fall in the raw stream; a few in the header's bytes.
        const size_t at = i % 8 == 0 ? anywhere(rng) : in_stream(rng);
        const int bit = int(rng() % 8);
        p[at] ^= uint8_t(1 << bit);
        add("bit flip", "bit " + std::to_string(bit) + " of byte " + std::to_string(at) + " flipped", p);
    }
    for (int i = 0; i < o.flips / 10; i++) {
        bytes p = good;
        const size_t at = in_stream(rng), len = std::min<size_t>(1 + rng() % 64, good.size() - at);
        for (size_t k = 0; k < len; k++)
            p[at + k] = uint8_t(rng());
        add("overwritten run", std::to_string(len) + " bytes at " + std::to_string(at) + " overwritten", p);
    }

    std::vector<size_t> cuts{0, 1, 5, 12, 13, 14, good.size() - 1};
    std::uniform_int_distribution<size_t> cut_at(15, good.size() - 2);
    for (int i = 0; i < o.cuts; i++)
        cuts.push_back(cut_at(rng));
    for (size_t len : cuts)
        add("truncation", "cut to " + std::to_string(len) + " bytes", bytes(good.begin(), good.begin() + len));
    return out;
}

[[noreturn]] void usage_error(const std::string& why)
{
    fprintf(stderr,
            "damage_campaign: %s\nusage: damage_campaign [--seed N] [--flips N] [--cuts N] [--dicts N] [--jobs N]\n",
            why.c_str());
    exit(2);
}

// A whole number from 0 (from 1 for --jobs) up to max, or the usage error.
uint32_t number_option(const std::string& name, const char* text, uint32_t max)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = isdigit(static_cast<unsigned char>(text[0])) ? strtoull(text, &end, 0) : 0;
    if (!end || *end || errno || v > max || (name == "--jobs" && v == 0))
        usage_error(name + " takes a whole number" + (name == "--jobs" ? " from 1" : "") + " up to " +
                    std::to_string(max) + ", not \"" + text + "\"");
    return uint32_t(v);
}

options parse(int argc, char** argv)
{
    options o;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a != "--seed" && a != "--flips" && a != "--cuts" && a != "--dicts" && a != "--jobs")
            usage_error("unknown option " + a);
        if (i + 1 >= argc)
            usage_error(a + " needs a value");
        const char* value = argv[++i];
        if (a == "--seed")
            o.seed = number_option(a, value, UINT32_MAX);
        else if (a == "--flips")
            o.flips = int(number_option(a, value, INT32_MAX));
        else if (a == "--cuts")
            o.cuts = int(number_option(a, value, INT32_MAX));
        else if (a == "--dicts")
            o.dicts = int(number_option(a, value, INT32_MAX));
        else
            o.jobs = number_option(a, value, 1024);
    }
    return o;
}

// A payload as it boots: real machine code, as a kernel is; a second one
// ends in an end marker, a third has other properties.
struct good_payload {
    std::string name;
    bytes kernel;
    std::string pack_options;
    bool every_props_byte;
};

std::vector<good_payload> good_payloads()
{
    const bytes& code = kernel_like();
    const auto piece = [&](size_t at, size_t len) { return bytes(code.begin() + at, code.begin() + at + len); };
    return {
        {"40000 bytes, lc 1 lp 2 pb 2", piece(65536, 40000), "", true},
        {"40000 bytes, end marker", piece(65536, 40000), "--end-marker", false},
        {"3000 bytes, lc 3 lp 0 pb 0", piece(200000, 3000), "--lc 3 --lp 0 --pb 0 --dict 65536", false},
    };
}

std::vector<damaged> damage_all(const std::vector<good_payload>& goods, uint32_t room, const options& o,
                                std::mt19937& rng)
{
    std::vector<damaged> all;
    for (const good_payload& g : goods)
        for (damaged& d : damage(g.name, pack(g.kernel, g.pack_options), uint32_t(g.kernel.size()), room, o, rng,
                                 g.every_props_byte))
            all.push_back(std::move(d));
    return all;
}

// Runs work(job, i) for every i below count, spread over jobs threads, each
// taking the next i as it comes free.
void parallel_for(size_t count, unsigned jobs, const std::function<void(unsigned, size_t)>& work)
{
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned j = 0; j < jobs; j++)
        threads.emplace_back([&, j] {
            for (size_t i; (i = next++) < count;)
                work(j, i);
        });
    for (std::thread& t : threads)
        t.join();
}

// The images of a campaign, one link for each payload length.
struct image_set {
    std::map<size_t, size_t> index_of_length;
    std::vector<linked_image> images;

    const linked_image& of(const bytes& payload) const { return images[index_of_length.at(payload.size())]; }
};

image_set link_each_length(const std::vector<damaged>& all, unsigned jobs, const std::filesystem::path& scratch)
{
    image_set set;
    std::vector<const bytes*> first_of_length;
    for (const damaged& d : all)
        if (set.index_of_length.emplace(d.payload.size(), first_of_length.size()).second)
            first_of_length.push_back(&d.payload);
    set.images.resize(first_of_length.size());
    parallel_for(set.images.size(), jobs, [&](unsigned, size_t i) {
        set.images[i] = link(*first_of_length[i], scratch / ("image" + std::to_string(i)));
    });
    return set;
}

// What came of one damaged payload: a fault, or none and the outcome seen.
std::string fault_of(const damaged& d, const image_set& set, uint32_t room, const std::filesystem::path& dir,
                     outcome& seen)
{
    const verdict v = judge(d.payload, room);
    seen = v.expected;
    try {
        return try_image(set.of(d.payload), d, v, dir, seen);
    } catch (const std::exception& e) {
        return std::string("could not be tried: ") + e.what();
    }
}

struct findings {
    std::map<std::string, std::map<std::string, int>> tally;   // damage kind → outcome → images
    std::vector<std::string> faults;
};

findings try_all(const std::vector<damaged>& all, const image_set& set, uint32_t room, unsigned jobs,
                 const std::filesystem::path& scratch)
{
    std::vector<std::filesystem::path> job_dirs;
    for (unsigned j = 0; j < jobs; j++)
        std::filesystem::create_directories(job_dirs.emplace_back(scratch / ("job" + std::to_string(j))));
    std::mutex lock;
    findings f;
    parallel_for(all.size(), jobs, [&](unsigned job, size_t i) {
        const damaged& d = all[i];
        outcome seen;
        const std::string fault = fault_of(d, set, room, job_dirs[job], seen);
        std::lock_guard<std::mutex> g(lock);
        f.tally[d.kind][fault.empty() ? outcome_names[int(seen)] : "fault"]++;
        if (!fault.empty())
            f.faults.push_back(d.what + ": " + fault);
    });
    return f;
}

void print_summary(const options& o, size_t images, size_t goods, size_t links, const findings& f)
{
    printf("damage campaign, seed %u: %zu images of %zu good payloads, %zu links\n", o.seed, images, goods, links);
    printf("  %-18s %8s %10s %14s %6s\n", "damage", "hand-off", "data error", "bad properties", "fault");
    for (const auto& [kind, counts] : f.tally) {
        auto n = [&](const char* k) { return counts.count(k) ? counts.at(k) : 0; };
        printf("  %-18s %8d %10d %14d %6d\n", kind.c_str(), n("hand-off"), n("data error"), n("bad properties"),
               n("fault"));
    }
    printf("faults: %zu (goal 0)\n", f.faults.size());
    for (const std::string& fault : f.faults)
        printf("  %s\n", fault.c_str());
}

}   // namespace

int main(int argc, char** argv)
{
    const options o = parse(argc, argv);
    std::mt19937 rng(o.seed);
    scratch_dir scratch;
    const auto map = symbols(TARGET_BUILD_DIR "/size-image.elf");
    const uint32_t room = map.at("link_address") - map.at("kernel_load_address");

    const std::vector<good_payload> goods = good_payloads();
    const std::vector<damaged> all = damage_all(goods, room, o, rng);
    const image_set set = link_each_length(all, o.jobs, scratch.path());
    const findings f = try_all(all, set, room, o.jobs, scratch.path());
    print_summary(o, all.size(), goods.size(), set.images.size(), f);
    return f.faults.empty() ? 0 : 1;
}
