// The board simulator's own behaviour, driven through its command line as
// the whole-image tests drive it: UART, stray accesses, cache records,
// instruction counts, the boot monitor's state, a miniature loader's move
// and hand-off, and the demo kernel.
#include <elf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "boot/layout.h"
#include "hw/cache.h"
#include "hw/mips32.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;

using support::hex;
using support::quote;
using support::read_text;
using support::symbols;
using scratch = support::scratch_dir;

// boardsim's own figures, which it owns in sim/ (machine.h, monitor.h,
// options.h) and which this test, driving it from outside, does not include.
constexpr uint32_t sim_page_size = 0x1000;        // the monitor's page, as Unicorn maps memory
constexpr uint32_t monitor_stack_frame = 16;      // sp at entry, below the monitor's page
constexpr uint32_t sim_default_ram = 64u << 20;   // without --ram

constexpr int globals_words = GLOBALS_SIZE / sizeof(uint32_t);

// Where the boot monitor puts an image and where the test programs are linked.
constexpr uint32_t load_address = KERNEL_LOAD_ADDRESS;
const std::string load_at = hex(load_address);

std::string program(const std::string& name) { return std::string(PROGRAMS) + "/" + name; }

// A test program's file as a word of boardsim's command line.
std::string program_arg(const std::string& name) { return quote(program(name)); }

// What one run left behind. The status is the process's exit status, or -1 if it did not exit
// normally; in these tests 0 is a halt or hand-off, 1 a run stopped by an error and 2 a refused
// command line.
struct run_result {
    int status = -1;
    std::string console;
    std::string diagnostics;   // standard error
    std::map<std::string, std::string> report;
    std::vector<std::string> dumps;

    const std::string& str(const std::string& key) const
    {
        // Static because the function returns a reference, which must outlive the call when the
        // key is absent.
        static const std::string missing = "(missing)";
        auto it = report.find(key);
        return it == report.end() ? missing : it->second;
    }
    // Base 0 accepts both decimal and 0x values. An absent key fails the test but lets it go on
    // with all bits set; text such as "none" would throw, so values that may be text are read with
    // str.
    uint64_t num(const std::string& key) const
    {
        auto it = report.find(key);
        if (it == report.end()) {
            ADD_FAILURE() << "no " << key << " in the report";
            return ~0ull;
        }
        return std::stoull(it->second, nullptr, 0);
    }
};

// Runs boardsim with args; dumps name the files of --dump options given as
// "--dump ADDR LEN @" (each @ becomes a file of the scratch directory).
run_result boardsim(std::string args)
{
    scratch dir;
    int dumps = 0;
    for (size_t at; (at = args.find(" @")) != std::string::npos;)
        args.replace(at, 2, " " + quote(dir.path() / ("dump" + std::to_string(dumps++))));
    const std::string cmd = quote(BOARDSIM) + " --report " + quote(dir.path() / "report") + " --console " +
        quote(dir.path() / "console") + " " + args + " 2>" + quote(dir.path() / "stderr");
    run_result r;
    r.status = support::run(cmd);
    r.console = read_text(dir.path() / "console");
    r.diagnostics = read_text(dir.path() / "stderr");
    r.report = support::parse_report(read_text(dir.path() / "report"));
    for (int i = 0; i < dumps; i++)
        r.dumps.push_back(read_text(dir.path() / ("dump" + std::to_string(i))));
    return r;
}

// A refusal before the run: exit status 2, the message said, no report.
void expect_refused(const run_result& r, const std::string& message)
{
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.diagnostics.find(message), std::string::npos) << r.diagnostics;
    EXPECT_TRUE(r.report.empty());
}

std::string raw(const std::string& name, const std::string& at = load_at)
{
    return "--raw " + program_arg(name + ".bin") + " --at " + at;
}

// The UART program sending as the loader does.
const std::string uart = raw("uart") + " --reg s0=0";

// --- the UART ------------------------------------------------------------

const std::string uart_bytes = "a\n\r\x80\xff";

TEST(Uart, StoredWordsReachStdoutAsTheirLowBytes)
{
    // The console goes to standard output when --console is not given.
    scratch dir;
    const fs::path out = dir.path() / "out";
    ASSERT_EQ(system((quote(BOARDSIM) + " --quiet " + uart + " >" + quote(out)).c_str()), 0);
    EXPECT_EQ(read_text(out), uart_bytes);

    const run_result r = boardsim(uart);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.str("stop"), "halt");
    EXPECT_EQ(r.console, uart_bytes);
    EXPECT_EQ(r.num("uart_bytes"), 5u);
    EXPECT_EQ(r.num("uart_overruns"), 0u);
}

TEST(Uart, BusyPatternsKeepTheWaitsLoadingUntilThreShows)
{
    struct row {
        const char* pattern;
        uint64_t lsr_reads;   // two waits per byte, five bytes
    } rows[] = {
        {"r", 10},
        {"br", 20},   // every wait sees busy once
        {"bbbr", 40},
        {"b,b,b,r", 40},
        {"0x20", 10},                    // THRE alone is ready
        {"0xffffffdf,0x00000020", 20},   // every bit but THRE is busy
        {"rb", 19},                      // after the first look, every wait sees busy once
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.pattern);
        const run_result r = boardsim(uart + " --lsr " + c.pattern);
        EXPECT_EQ(r.str("stop"), "halt");
        EXPECT_EQ(r.console, uart_bytes);
        EXPECT_EQ(r.num("uart_lsr_reads"), c.lsr_reads);
        EXPECT_EQ(r.num("uart_overruns"), 0u);
    }
}

TEST(Uart, StoresWithoutWaitingAreCountedAsOverruns)
{
    // With s0 = 1 the program stores its bytes without looking at LSR, hence no LSR reads below.
    const run_result r = boardsim(raw("uart") + " --reg s0=1");
    EXPECT_EQ(r.console, uart_bytes);
    EXPECT_EQ(r.num("uart_lsr_reads"), 0u);
    EXPECT_EQ(r.num("uart_overruns"), 4u);   // the first store finds THR empty
}

// --- accesses outside RAM and the UART's two registers ---------------------

TEST(Faults, EveryStrayAccessStopsTheRunWithItsReason)
{
    struct row {
        int selector;
        const char* reason;
        const char* badvaddr;   // none where the stop is no exception that sets it
    } rows[] = {
        {0, "stray load of 4 bytes at 0x84000000", nullptr},
        {1, "stray store of 4 bytes at 0xa4000000", nullptr},
        {2, "stray fetch", nullptr},
        {3, "UART: 1-byte store to register offset 0x00000000", nullptr},
        {4, "UART: 4-byte load from register offset 0x00000000", nullptr},
        {5, "UART: 4-byte store to register offset 0x00000014", nullptr},
        {6, "UART: 2-byte load from register offset 0x00000014", nullptr},
        {7, "UART: 4-byte store to register offset 0x00000008", nullptr},
        {8, "TLB miss (load or fetch)", "0x00000100"},
        {9, "the image returned to the boot monitor", nullptr},
        {10, "stray load of 4 bytes at 0xc0000000", nullptr},   // kseg2, no TLB entry: Unicorn finds no memory
        {11, "break", nullptr},
        {12, "address error (load or fetch)", "0x80100002"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.selector);
        const run_result r = boardsim(raw("stray") + " --reg s0=" + std::to_string(c.selector));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.str("stop"), "error");
        EXPECT_NE(r.str("error").find(c.reason), std::string::npos) << r.str("error");
        EXPECT_NE(r.diagnostics.find(c.reason), std::string::npos) << r.diagnostics;
        // A BadVAddr left over from before would mislead whoever reads the report.
        if (c.badvaddr)
            EXPECT_EQ(r.str("badvaddr"), c.badvaddr);
        else
            EXPECT_EQ(r.report.count("badvaddr"), 0u) << r.str("badvaddr");
    }
}

TEST(Faults, RamIsReachedThroughKseg0AndKseg1UpToItsSize)
{
    // Filled at a physical address, loaded through kseg0, stored through kseg1.
    run_result r = boardsim(raw("stray") +
                            " --reg s0=13 --reg s1=0x80100000 --reg s2=0xa0200000"
                            " --fill 0x00100000 4 0x5a --dump 0x80200000 4 @");
    EXPECT_EQ(r.str("stop"), "halt");
    ASSERT_EQ(r.dumps.size(), 1u);
    EXPECT_EQ(r.dumps[0], "\x5a\x5a\x5a\x5a");

    // 1 MiB of RAM: its last word is there, the next is not.
    r = boardsim(raw("stray") + " --ram 1M --reg s0=13 --reg s1=0xa00ffffc --reg s2=0x800ffff8");
    EXPECT_EQ(r.str("stop"), "halt");
    r = boardsim(raw("stray") + " --ram 1M --reg s0=13 --reg s1=0xa0100000 --reg s2=0x800ffff8");
    EXPECT_EQ(r.str("stop"), "error");
    EXPECT_NE(r.str("error").find("stray load of 4 bytes at 0xa0100000"), std::string::npos) << r.str("error");
}

void write_words(const fs::path& file, const std::vector<uint32_t>& words)
{
    std::ofstream out(file, std::ios::binary);
    for (uint32_t w : words)
        for (int shift = 24; shift >= 0; shift -= 8)
            out.put(char(w >> shift));
}

// A small big-endian MIPS ELF file, entered at the load address: a PT_LOAD
// segment for each of these, with its bytes at vaddr and memsz bytes in RAM.
struct segment {
    uint32_t vaddr;
    std::string bytes;
    uint32_t memsz;
};

std::string elf_file(const std::vector<segment>& segments)
{
    auto put = [](std::string& s, uint32_t v, int n) {
        for (int shift = 8 * (n - 1); shift >= 0; shift -= 8)
            s += char(v >> shift);
    };
    std::string header = {ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3, ELFCLASS32, ELFDATA2MSB, EV_CURRENT};
    header.resize(EI_NIDENT, '\0');
    const uint32_t count = uint32_t(segments.size());
    const uint32_t ehdr = sizeof(Elf32_Ehdr), phdr = sizeof(Elf32_Phdr), shdr = sizeof(Elf32_Shdr);
    for (uint32_t v : {uint32_t(ET_EXEC), uint32_t(EM_MIPS)})   // e_type, e_machine
        put(header, v, 2);
    for (uint32_t v : {uint32_t(EV_CURRENT), load_address, ehdr, 0u, 0u})   // e_version ... e_flags
        put(header, v, 4);
    for (uint32_t v : {ehdr, phdr, count, shdr, 0u, 0u})   // e_ehsize ... e_shstrndx
        put(header, v, 2);
    std::string headers, data;
    for (const segment& s : segments) {
        const uint32_t offset = ehdr + count * phdr + uint32_t(data.size());
        for (uint32_t v : {uint32_t(PT_LOAD), offset, s.vaddr, s.vaddr, uint32_t(s.bytes.size()), s.memsz,
                           uint32_t(PF_R | PF_W | PF_X), 4u})
            put(headers, v, 4);
        data += s.bytes;
    }
    return header + headers + data;
}

// b . and its delay slot's nop: a halt.
const std::string halt_word("\x10\x00\xff\xff", 4), nop_word(4, '\0');

TEST(Faults, AnExceptionIsReportedWithItsKindAtTheBlockThatRaisedIt)
{
    static constexpr uint32_t reserved = 0x7c00003f, brk = 0x0000000d, nop = 0;
    static constexpr uint32_t block_offset = 0x100, block = load_address + block_offset;
    static constexpr uint32_t j = 0x08000000, j_target_mask = 0x03ffffff;
    static constexpr uint32_t jump_to_block = j | (block >> 2 & j_target_mask);
    struct row {
        const char* name;
        std::vector<uint32_t> words;   // at the load address
        uint32_t pc;
        const char* kind;
    } rows[] = {
        {"reserved instruction at the first word", {reserved}, load_address, "reserved instruction"},
        {"break after two instructions", {nop, nop, brk}, load_address, "break"},
        {"break in a block jumped to",
         [] {
             std::vector<uint32_t> w(block_offset / 4 + 4, nop);
             w[0] = jump_to_block;
             w[block_offset / 4 + 1] = brk;
             return w;
         }(),
         block, "break"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        scratch dir;
        write_words(dir.path() / "code", c.words);
        const run_result r = boardsim("--raw " + quote(dir.path() / "code") + " --at " + load_at);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.num("pc"), c.pc);
        EXPECT_EQ(r.str("exception"), c.kind);
        EXPECT_NE(r.diagnostics.find("stopped at " + hex(c.pc)), std::string::npos) << r.diagnostics;
    }

    // Entered at an odd address, the code runs as MIPS16e until it faults, somewhere in the image.
    const run_result r = boardsim(raw("count") + " --entry " + hex(load_address + 1));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.str("exception"), "(missing)");
    EXPECT_GE(r.num("pc"), load_address);
    EXPECT_LT(r.num("pc"), load_address + read_text(program("count.bin")).size());
}

// --- cache, sync and ehb -----------------------------------------------------

TEST(Cache, LinesAreRecordedWithTheirOrder)
{
    struct row {
        uint32_t first, end;   // the end rounded up to a line
        uint64_t lines;
        const char* first_line;
        const char* last_line;
    } rows[] = {
        {0x80100000, 0x80100000, 0, "none", "none"},
        {0x80100000, 0x80100001, 1, "0x80100000", "0x80100000"},
        {0x80100000, 0x80100020, 1, "0x80100000", "0x80100000"},
        {0x80100010, 0x80100041, 3, "0x80100000", "0x80100040"},
        {0xa0100000, 0xa0100400, 32, "0xa0100000", "0xa01003e0"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(hex(c.first) + " " + hex(c.end));
        const run_result r =
            boardsim(raw("cache") + " --reg s0=0 --reg s1=" + hex(c.first) + " --reg s2=" + hex(c.end));
        EXPECT_EQ(r.str("stop"), "halt");
        EXPECT_EQ(r.num("startup_cache_ops"), 2 * c.lines);
        EXPECT_EQ(r.num("startup_cache_lines"), c.lines);
        EXPECT_EQ(r.str("startup_cache_first"), c.first_line);
        EXPECT_EQ(r.str("startup_cache_last"), c.last_line);
        EXPECT_EQ(r.num("startup_cache_ordered"), 1u);
        EXPECT_EQ(r.num("startup_syncs"), 1u);
        EXPECT_EQ(r.num("startup_ehbs"), 1u);
        EXPECT_EQ(r.num("boot_cache_ops"), 0u);
    }
}

TEST(Cache, OperationsOutOfTheirOrderAreFlagged)
{
    struct row {
        int selector;
        uint64_t ops, lines;
    } rows[] = {
        {1, 2, 0},   // Hit_Invalidate_I first
        {2, 2, 0},   // the two operations on different lines
        {3, 4, 2},   // whole lines, descending
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.selector);
        const run_result r =
            boardsim(raw("cache") + " --reg s0=" + std::to_string(c.selector) + " --reg s1=0x80100000");
        EXPECT_EQ(r.num("startup_cache_ops"), c.ops);
        EXPECT_EQ(r.num("startup_cache_lines"), c.lines);
        EXPECT_EQ(r.num("startup_cache_ordered"), 0u);
    }
}

TEST(Cache, TheLogHoldsEveryOperation)
{
    scratch dir;
    const fs::path log = dir.path() / "cache.log";
    const run_result r =
        boardsim(raw("cache") + " --reg s0=0 --reg s1=0x80100004 --reg s2=0x80100021 --cache-log " + quote(log));
    EXPECT_EQ(r.str("stop"), "halt");
    EXPECT_EQ(read_text(log),
              "startup 0x15 0x80100000\nstartup 0x10 0x80100000\n"
              "startup 0x15 0x80100020\nstartup 0x10 0x80100020\n");
}

// --- counting, halting, limits ----------------------------------------------

TEST(Run, InstructionsAreCountedExactlyAndTheHaltIsFound)
{
    for (uint32_t passes : {1u, 2u, 10u, 1000u, 100000u}) {
        SCOPED_TRACE(passes);
        const run_result r = boardsim(raw("count") + " --reg s1=" + std::to_string(passes));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.str("stop"), "halt");
        EXPECT_EQ(r.num("pc"), symbols(program("count.elf")).at("halt"));
        EXPECT_EQ(r.num("instructions"), 1 + 3 * passes + 2);
        EXPECT_EQ(r.num("startup_instructions"), 1 + 3 * passes + 2);
        EXPECT_EQ(r.num("handoff"), 0u);
    }
}

TEST(Run, TheHaltIsFoundInMips16eCodeToo)
{
    const run_result r = boardsim(raw("mips16_halt") + " --max-instructions 1000");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.str("stop"), "halt");
    EXPECT_EQ(r.num("pc"), symbols(program("mips16_halt.elf")).at("spin") & ~1u);   // less the ISA bit
    EXPECT_EQ(r.num("instructions"), 3u);
}

TEST(Run, ARunawayStopsAtTheInstructionLimitOrTheTimeout)
{
    run_result r = boardsim(raw("count") + " --reg s1=0x40000000 --max-instructions 1000");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.str("error").find("instruction limit of 1000 reached"), std::string::npos) << r.str("error");
    EXPECT_NE(r.str("error").find("--max-instructions N raises it"), std::string::npos) << r.str("error");
    EXPECT_LE(r.num("instructions"), 1000u);
    EXPECT_GE(r.num("instructions"), 1000u - 4);   // checked once a block

    // Without a limit given, a runaway is stopped all the same, past what the largest kernel's decoding needs.
    r = boardsim(raw("count") + " --reg s1=0xffffffff");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.str("error").find("instruction limit of 1500000000 reached"), std::string::npos) << r.str("error");

    // The largest limit is no limit wrapped round to a small one.
    r = boardsim(raw("count") + " --reg s1=5 --max-instructions 18446744073709551615");
    EXPECT_EQ(r.str("stop"), "halt");

    r = boardsim(raw("count") + " --reg s1=0xffffffff --timeout 0.2");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.str("error").find("timeout"), std::string::npos) << r.str("error");
}

TEST(Run, AnElfIsLoadedWhereItsProgramHeaderSays)
{
    const run_result r = boardsim(program_arg("count.elf") + " --reg s1=5");
    EXPECT_EQ(r.str("stop"), "halt");
    EXPECT_EQ(r.num("entry"), load_address);
    EXPECT_EQ(r.num("instructions"), 1 + 3 * 5 + 2u);

    // Segments that meet, one of them empty where another begins, do not overlap.
    scratch dir;
    std::ofstream(dir.path() / "halt.elf", std::ios::binary)
        << elf_file({{load_address, halt_word, 4}, {load_address + 4, "", 0}, {load_address + 4, nop_word, 4}});
    const run_result halt = boardsim(quote(dir.path() / "halt.elf"));
    EXPECT_EQ(halt.str("stop"), "halt");
    EXPECT_EQ(halt.num("pc"), load_address);
}

// --- the boot monitor ---------------------------------------------------------

TEST(Monitor, LeavesTheRegistersAndCoprocessor0AsAsked)
{
    run_result r = boardsim(raw("count") + " --reg s1=1 --args 0 0xffffffff 0x80000000 0x12345678 --reg gp=0x0badcafe");
    EXPECT_EQ(r.num("a0"), 0u);
    EXPECT_EQ(r.num("a1"), 0xffffffffu);
    EXPECT_EQ(r.num("a2"), 0x80000000u);
    EXPECT_EQ(r.num("a3"), 0x12345678u);
    EXPECT_EQ(r.num("gp"), 0x0badcafeu);
    EXPECT_EQ(r.num("s0"), 0x5eed1010u);   // the defaults: 0x5eed, then the number twice
    EXPECT_EQ(r.num("s7"), 0x5eed1717u);
    EXPECT_EQ(r.num("fp"), 0x5eed1e1eu);
    EXPECT_EQ(r.num("k0"), 0x5eed1a1au);
    EXPECT_EQ(r.num("k1"), 0x5eed1b1bu);
    EXPECT_EQ(r.num("sp"), KSEG0 + sim_default_ram - sim_page_size - monitor_stack_frame);
    // Defaults: Status 0x0040ff17; Config 0x80008082, which Unicorn's 24Kc
    // reads back with its read-only AR bit set.
    EXPECT_EQ(r.num("entry_status"), 0x0040ff17u);
    EXPECT_EQ(r.num("entry_config"), 0x80008482u);
    EXPECT_EQ(r.num("status"), 0x0040ff17u);
    EXPECT_EQ(r.num("config"), 0x80008482u);

    r = boardsim(raw("count") + " --reg s1=1 --status 0x10400000 --config 0x80008083");
    EXPECT_EQ(r.num("entry_status"), 0x10400000u);
    EXPECT_EQ(r.num("entry_config"), 0x80008483u);
    EXPECT_EQ(r.num("config"), 0x80008483u);
}

// --- a loader in miniature ----------------------------------------------------

class MiniLoader : public ::testing::Test {
protected:
    static void SetUpTestSuite() { syms = symbols(program("mini_loader.elf")); }
    static std::map<std::string, uint32_t> syms;
    uint32_t sym(const char* name) { return syms.at(name); }
    std::string image() { return read_text(program("mini_loader.bin")); }
    std::string at(const std::string& run_address, const std::string& more = "")
    {
        return raw("mini_loader", run_address) + " --symbols " + program_arg("mini_loader.elf") + " " + more;
    }
};
std::map<std::string, uint32_t> MiniLoader::syms;

TEST_F(MiniLoader, MovesItselfAndHandsOverFromAnyRunAddress)
{
    const uint32_t link = sym("link_address"), globals = sym("globals");
    const std::string args = " --args 0x11111111 0x22222222 0x33333333 0x44444444";
    const uint32_t load_through_kseg1 = (load_address & KSEG_PHYS_MASK) | KSEG1;
    for (const std::string& run_address : {load_at, hex(load_through_kseg1), hex(KSEG0), hex(0x82000000)}) {
        SCOPED_TRACE(run_address);
        const run_result r =
            boardsim(at(run_address, args + " --dump " + hex(link) + " " + std::to_string(image().size()) + " @"));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.str("stop"), "handoff");
        EXPECT_EQ(r.num("pc"), load_address);
        EXPECT_EQ(r.num("handoff_pc"), load_address);
        EXPECT_EQ(r.num("handoff_a0"), 0x11111111u);
        EXPECT_EQ(r.num("handoff_a3"), 0x44444444u);
        EXPECT_EQ(r.num("handoff_sp"), sym("stack_top") - SP_RESERVE);
        EXPECT_EQ(r.num("startup_copy_stores"), (globals - link) / 4);
        EXPECT_EQ(r.num("startup_globals_stores"), 8u);
        EXPECT_EQ(r.num("startup_cache_lines"), (globals - link) / cache_line_size);
        EXPECT_EQ(r.num("startup_cache_first"), link);
        EXPECT_EQ(r.num("startup_cache_last"), globals - cache_line_size);
        EXPECT_EQ(r.num("startup_cache_ordered"), 1u);
        EXPECT_EQ(r.num("startup_syncs"), 1u);
        EXPECT_EQ(r.num("startup_ehbs"), 1u);
        EXPECT_EQ(r.num("boot_cache_lines"), 1u);
        EXPECT_EQ(r.num("boot_cache_first"), load_address);
        EXPECT_EQ(r.num("boot_syncs"), 0u);
        EXPECT_EQ(r.num("decoder_instructions"), 3 * 5 + 2u);
        EXPECT_EQ(r.num("decoder_functions"), 1u);
        EXPECT_EQ(r.num("config"), 0x80008483u);   // K0 3, the rest as it read
        EXPECT_EQ(r.num("kernel_instructions"), 0u);
        ASSERT_EQ(r.dumps.size(), 1u);
        EXPECT_EQ(r.dumps[0], image());
    }
}

TEST_F(MiniLoader, BootMainSeesTheMonitorsRegistersAndZeroGlobals)
{
    const uint32_t globals = sym("globals");
    const run_result r = boardsim(at(
        load_at, "--args 1 2 3 4 --reg s3=0x33 --fill " + hex(globals) + " " + std::to_string(GLOBALS_SIZE) + " 0xee"));
    EXPECT_EQ(r.num("boot_main"), 1u);
    EXPECT_EQ(r.num("boot_main_a0"), 1u);
    EXPECT_EQ(r.num("boot_main_a3"), 4u);
    EXPECT_EQ(r.num("boot_main_sp"), sym("stack_top") - SP_RESERVE);
    EXPECT_EQ(r.num("boot_main_s3"), 0x33u);
    EXPECT_EQ(r.num("boot_main_s7"), 0x5eed1717u);
    EXPECT_EQ(r.num("boot_main_gp"), 0x5eed1c1cu);
    EXPECT_EQ(r.num("boot_main_k1"), 0x5eed1b1bu);
    for (int i = 0; i < globals_words; i++)
        EXPECT_EQ(r.num("boot_main_global" + std::to_string(i)), 0u) << i;
    EXPECT_EQ(r.num("startup_instructions") + r.num("boot_instructions"), r.num("instructions"));
}

TEST_F(MiniLoader, TheMoveCarriesTheAlignmentGap)
{
    const uint32_t link = sym("link_address"), end = sym("image_end"), globals = sym("globals");
    ASSERT_LT(end, globals);
    const uint32_t gap_at_run = load_address + (end - link);
    const run_result r = boardsim(at(load_at,
                                     "--fill " + hex(gap_at_run) + " " + std::to_string(globals - end) +
                                         " 0xa5 --dump " + hex(end) + " " + std::to_string(globals - end) + " @"));
    ASSERT_EQ(r.dumps.size(), 1u);
    EXPECT_EQ(r.dumps[0], std::string(globals - end, '\xa5'));
}

TEST_F(MiniLoader, EnteredAtItsLinkAddressItMovesNothing)
{
    // Run address and link address agree, so copying, cache work and sync are skipped. The globals
    // block still has to be cleared, eight words, and the kernel's cache line is still treated in
    // the boot phase.
    const run_result r = boardsim(at(hex(sym("link_address"))));
    EXPECT_EQ(r.str("stop"), "handoff");
    EXPECT_EQ(r.num("startup_copy_stores"), 0u);
    EXPECT_EQ(r.num("startup_globals_stores"), 8u);
    EXPECT_EQ(r.num("startup_cache_ops"), 0u);
    EXPECT_EQ(r.num("startup_syncs"), 0u);
    EXPECT_EQ(r.num("boot_cache_lines"), 1u);
}

TEST_F(MiniLoader, RunsOnIntoTheKernelWrittenOverWhereStartUpRan)
{
    const run_result r = boardsim(at(load_at, "--run-kernel"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.str("stop"), "halt");
    EXPECT_EQ(r.num("handoff"), 1u);
    EXPECT_EQ(r.num("pc"), load_address + 4);
    EXPECT_EQ(r.num("kernel_instructions"), 5u);   // li with the loop run through, then the loop once
    EXPECT_EQ(r.num("startup_instructions") + r.num("boot_instructions") + r.num("kernel_instructions"),
              r.num("instructions"));
}

TEST_F(MiniLoader, EnteredAtBootMainWithStartUpsState)
{
    const uint32_t globals = sym("globals");
    const run_result r =
        boardsim("--symbols " + program_arg("mini_loader.elf") + " --enter-boot-main --args 5 6 7 8 --fill " +
                 hex(globals) + " " + std::to_string(GLOBALS_SIZE) + " 0xee");
    EXPECT_EQ(r.str("stop"), "handoff");
    EXPECT_EQ(r.num("entry"), sym("boot_main"));
    EXPECT_EQ(r.num("startup_instructions"), 0u);
    EXPECT_EQ(r.num("boot_main_a0"), 5u);
    EXPECT_EQ(r.num("boot_main_sp"), sym("stack_top") - SP_RESERVE);
    EXPECT_EQ(r.num("boot_main_status"), 0x1040ff00u);   // the default Status as start-up leaves it
    for (int i = 0; i < globals_words; i++)
        EXPECT_EQ(r.num("boot_main_global" + std::to_string(i)), 0u) << i;
    EXPECT_EQ(r.num("handoff_a3"), 8u);
    EXPECT_EQ(r.report.count("startup_copy_stores"), 0u);
}

TEST_F(MiniLoader, WithoutSymbolsTheBootPhaseBeginsAtTheLinkAddress)
{
    const run_result r = boardsim(raw("mini_loader"));
    EXPECT_EQ(r.str("stop"), "handoff");
    EXPECT_EQ(r.num("startup_cache_lines"), (sym("globals") - sym("link_address")) / cache_line_size);
    EXPECT_EQ(r.num("startup_syncs"), 1u);
    EXPECT_EQ(r.num("boot_cache_lines"), 1u);
    EXPECT_EQ(r.report.count("decoder_instructions"), 0u);
}

TEST_F(MiniLoader, GuardedStoresStayInTheirRanges)
{
    const run_result fits = boardsim(at(load_at, "--writable " + load_at + " 12"));
    EXPECT_EQ(fits.str("stop"), "handoff");
    const run_result short_by_a_word = boardsim(at(load_at, "--writable " + load_at + " 8"));
    EXPECT_EQ(short_by_a_word.status, 1);
    const std::string third_word = "store of 4 bytes at " + hex(load_address + 8) + ", outside the regions";
    EXPECT_EQ(short_by_a_word.str("error").rfind(third_word, 0), 0u) << short_by_a_word.str("error");
}

TEST_F(MiniLoader, SymbolsOfAnotherImageAreRefused)
{
    const uint32_t payload = sym("payload_start") - sym("link_address");
    struct row {
        const char* name;
        std::function<void(std::string&)> change;
        const char* refusal;   // or empty where the image still is the symbols' own
    } rows[] = {
        {"as linked", [](std::string&) {}, ""},
        {"a payload byte changed", [&](std::string& b) { b[payload] ^= 0xff; }, ""},
        {"the first word changed", [](std::string& b) { b[0] ^= 1; }, "byte 0 differs, before payload_start"},
        {"the byte before the payload changed", [&](std::string& b) { b[payload - 1] ^= 1; },
         "differs, before payload_start"},
        {"a byte longer", [](std::string& b) { b += '\0'; }, "bytes where image_end - link_address gives"},
        {"a byte shorter", [](std::string& b) { b.pop_back(); }, "bytes where image_end - link_address gives"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        scratch dir;
        std::string bytes = image();
        c.change(bytes);
        std::ofstream(dir.path() / "image.bin", std::ios::binary) << bytes;
        const run_result r = boardsim("--raw " + quote(dir.path() / "image.bin") + " --at " + load_at + " --symbols " +
                                      program_arg("mini_loader.elf"));
        if (*c.refusal) {
            expect_refused(r, c.refusal);
            EXPECT_NE(r.diagnostics.find("not the image"), std::string::npos) << r.diagnostics;
        } else {
            EXPECT_EQ(r.str("stop"), "handoff");
        }
    }

    // Another program altogether, as an ELF file.
    const run_result r = boardsim("--symbols " + program_arg("mini_loader.elf") + " " + program_arg("count.elf"));
    expect_refused(r, "not the image");
}

TEST_F(MiniLoader, BootMainIsEnteredOnlyWithTheImageAtItsLinkAddress)
{
    const std::string link = hex(sym("link_address"));
    const std::string kseg1_link = hex(sym("link_address") + 0x20000000);
    struct row {
        std::string image;   // options placing the image; none: the symbols file itself
        bool refused;
    } rows[] = {
        {"", false},
        {program_arg("mini_loader.elf"), false},
        {raw("mini_loader", link), false},
        {raw("mini_loader", kseg1_link), false},   // the same bytes of RAM
        {raw("mini_loader"), true},                // where the boot monitor puts the ELF container
        {raw("mini_loader", hex(sym("link_address") + 0x1000)), true},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.image);
        const run_result r = boardsim(c.image + " --symbols " + program_arg("mini_loader.elf") + " --enter-boot-main");
        if (c.refused) {
            expect_refused(r, "not at its link address " + link);
        } else {
            EXPECT_EQ(r.str("stop"), "handoff");
        }
    }
}

TEST(StoreGuard, OneStoreAfterStartUp)
{
    const std::string elf = program("store.elf");
    const std::map<std::string, uint32_t> syms = symbols(elf);
    const uint32_t link = syms.at("link_address"), globals = syms.at("globals"), globals_end = syms.at("globals_end");
    const std::string outside = ", outside the regions the loader may write";
    struct row {
        uint32_t address, word;
        std::string error;   // what the error says, or empty for a halt
    } rows[] = {
        {0x80100000, 1, ""},   // the first word of the writable range
        {0x801000fc, 1, ""},   // and its last
        {0x80100100, 1, "store of 4 bytes at 0x80100100" + outside},
        {0x800ffffc, 1, "store of 4 bytes at 0x800ffffc" + outside},
        {0xa0100000, 1, "store of 4 bytes at 0xa0100000" + outside},   // the range through kseg1
        {globals, 1, ""},
        {globals_end - 4, 1, ""},
        {globals_end, 1, "store of 4 bytes at " + hex(globals_end) + outside},   // the stack, not listed
        {link + 4, 1, "store of 4 bytes at " + hex(link + 4) + " into the image at its link address, after start-up"},
        {0xb8020000, 'A', ""},   // THR
    };
    for (const row& c : rows) {
        SCOPED_TRACE(hex(c.address));
        const run_result r =
            boardsim("--raw " + program_arg("store.bin") + " --at " + hex(link) + " --symbols " + quote(elf) +
                     " --writable 0x80100000 0x100 --args " + hex(c.address) + " " + hex(c.word) + " 0 0");
        if (c.error.empty()) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.str("stop"), "halt");
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.str("error").rfind(c.error, 0), 0u) << r.str("error");
        }
    }
}

// --- the demo kernel ------------------------------------------------------------

uint32_t crc32(const std::string& bytes)
{
    uint32_t crc = 0xffffffff;
    // Taken as unsigned char so that bytes from 0x80 up are not sign-extended into the upper bits
    // of crc.
    for (unsigned char c : bytes) {
        crc ^= c;
        // The negated low bit is a mask of all ones or all zeros, which applies the reflected
        // polynomial without a branch. With the inversions at start and end this is the usual
        // CRC-32; "123456789" gives 0xcbf43926.
        for (int bit = 0; bit < 8; bit++)
            crc = (crc >> 1) ^ (0xedb88320 & -(crc & 1));
    }
    return ~crc;
}

TEST(DemoKernel, PrintsItsBootArgumentsAndChecksumThenHalts)
{
    const std::string kernel = read_text(DEMO_KERNEL);
    ASSERT_FALSE(kernel.empty());
    const run_result r =
        boardsim("--raw " + quote(DEMO_KERNEL) + " --at " + load_at + " --args 0x00000001 0x80001000 0xdeadbeef 0");
    char expected[300];
    snprintf(expected, sizeof expected,
             "Demo kernel: boot arguments 00000001 80001000 deadbeef 00000000\n\r"
             "Demo kernel: image at %08x, %zu bytes, crc32 %08x\n\r"
             "Demo kernel: halted.\n\r",
             load_address, kernel.size(), crc32(kernel));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.str("stop"), "halt");
    EXPECT_EQ(r.console, expected);
}

// --- the command line ---------------------------------------------------------

TEST(CommandLine, BadUseIsRefusedBeforeAnythingRuns)
{
    scratch dir;
    const std::string halt = halt_word + nop_word;
    const std::map<std::string, std::string> elf_files = {
        {"overlap", elf_file({{load_address, halt, 8}, {KSEG1 | ((load_address & KSEG_PHYS_MASK) + 4), nop_word, 4}})},
        {"file larger than memory", elf_file({{load_address, halt, 4}})},
        {"cut short", elf_file({{load_address, halt, 8}}).substr(0, sizeof(Elf32_Ehdr) + sizeof(Elf32_Phdr) + 4)},
        {"no segment", elf_file({})},
    };
    for (const auto& [name, bytes] : elf_files)
        std::ofstream(dir.path() / name, std::ios::binary) << bytes;
    auto elf = [&](const std::string& name) { return quote(dir.path() / name); };
    const std::string input = quote(dir.path() / "input");
    fs::copy_file(program("count.bin"), dir.path() / "input");
    const std::string monitor_page = hex(KSEG0 + sim_default_ram - sim_page_size);
    struct row {
        std::string args;
        std::string message;
    } rows[] = {
        {"", "nothing to run"},
        {"--frobnicate", "unknown option --frobnicate"},
        {"--raw " + program_arg("count.bin"), "--raw needs --at"},
        {"--enter-boot-main", "--enter-boot-main needs --symbols"},
        {raw("count", "0x00060000"), "do not lie in RAM through kseg0 or kseg1"},
        {raw("count", "0x83fff800"), "overlaps the monitor's page"},
        {raw("count") + " --ram 1000", "bad RAM size"},
        {raw("count") + " --args 1 2 3", "--args needs 4 value(s)"},
        {raw("count") + " --lsr x", "bad LSR word"},
        {raw("count") + " --reg q9=1", "bad register"},
        {raw("count") + " --fill 0x83fffff0 32 0", "--fill 0x83fffff0 32: outside RAM"},
        {raw("count") + " --dump 0x04000000 1 /dev/null", "--dump 0x04000000 1: outside RAM"},
        {raw("count") + " --timeout soon", "bad timeout"},
        {raw("count") + " --writable 0x80100000 16", "--writable needs --symbols"},
        {raw("count") + " --writable 0xfffffff0 32", "past the end of the address space"},
        {"/nonexistent.elf", "cannot be read"},
        {program_arg("count.bin"), "not a 32-bit big-endian MIPS ELF file"},
        {elf("overlap"), "the loadable segments at " + load_at + " and 0xa0060004 overlap"},   // through kseg1
        {elf("file larger than memory"), "holds more bytes in the file than in memory"},
        {elf("cut short"), "a loadable segment lies outside the file"},
        {elf("no segment"), "no loadable segment"},
        {raw("count", hex(load_address + 2)), "not a multiple of 4"},
        {raw("count") + " --raw " + program_arg("uart.bin"), "one image only: --raw"},
        // The monitor would jump to itself for ever, starting the count anew each time.
        {raw("count") + " --timeout 10 --max-instructions 1000 --entry " + monitor_page, "lies in the monitor's page"},
        {raw("count") + " --timeout 10 --max-instructions 1000 --entry 0x03fff02c",
         "lies in the monitor's page"},   // its jump, physical
        {"--symbols " + program_arg("mini_loader.elf") + " --enter-boot-main --entry " + load_at, "not both"},
        // An output opened over an input, or over another output, loses what was there.
        {"--raw " + input + " --at " + load_at + " --dump " + load_at + " 4 " + input, "writing it would destroy"},
        {raw("count") + " --console " + input + "2 --report " + input + "2", "one file for two outputs"},
        {raw("count") + " --dump " + load_at + " 4 " + input + "3 --dump " + load_at + " 8 " + input + "3",
         "one file for two outputs"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.args);
        const run_result r = boardsim(c.args);
        expect_refused(r, c.message);
    }
    EXPECT_EQ(read_text(dir.path() / "input"), read_text(program("count.bin")));
}

TEST(CommandLine, HelpHasEveryFigureFilledIn)
{
    scratch dir;
    const fs::path out = dir.path() / "help";
    ASSERT_EQ(system((quote(BOARDSIM) + " --help >" + quote(out)).c_str()), 0);
    const std::string help = read_text(out);
    EXPECT_EQ(help.rfind("boardsim [options]", 0), 0u);
    // Every figure is a {name} in the text until its constant fills it in.
    EXPECT_EQ(help.find_first_of("{}"), std::string::npos) << help;
}

TEST(CommandLine, EveryNumericOptionRefusesSignsBlanksAndJunk)
{
    // Each option with N where the number goes, and the message it refuses with.
    const std::vector<std::pair<std::string, std::string>> options = {
        {raw("count", "N"), "bad address"},
        {raw("count") + " --entry N", "bad address"},
        {raw("count") + " --monitor-at N", "bad address"},
        {raw("count") + " --args N 0 0 0", "bad boot argument"},
        {raw("count") + " --args 0 0 0 N", "bad boot argument"},
        {raw("count") + " --status N", "bad Status"},
        {raw("count") + " --config N", "bad Config"},
        {raw("count") + " --reg s1=N", "bad register value"},
        {raw("count") + " --ram N", "bad RAM size"},
        {raw("count") + " --lsr N", "bad LSR word"},
        {raw("count") + " --lsr r,N", "bad LSR word"},
        {raw("count") + " --fill N 4 0", "bad address"},
        {raw("count") + " --fill 0x80100000 N 0", "bad length"},
        {raw("count") + " --fill 0x80100000 4 N", "bad byte"},
        {raw("count") + " --dump N 4 /dev/null", "bad address"},
        {raw("count") + " --dump 0x80100000 N /dev/null", "bad length"},
        {raw("count") + " --writable N 4", "bad address"},
        {raw("count") + " --writable 0x80100000 N", "bad length"},
        {raw("count") + " --max-instructions N", "bad instruction limit"},
        {raw("count") + " --timeout N", "bad timeout"},
    };
    const char* const bad[] = {
        "-1", "-0x10", "+1", " 1", "1 ", "", "0x", "0x-1", "1x", "0x1g", "1e3x", "0.5.5", "99999999999999999999999"};
    for (const auto& [option, message] : options)
        for (const char* n : bad) {
            std::string args = option;
            args.replace(args.find('N'), 1, quote(n));
            SCOPED_TRACE(args);
            const run_result r = boardsim(args);
            expect_refused(r, message);
        }

    // Limits a bare parse would let through wrapped round or unbounded.
    const std::pair<std::string, std::string> out_of_range[] = {
        {raw("count") + " --ram 17592186044480M", "bad RAM size"},   // 2^44 + 64, times 2^20: 64M once wrapped
        {raw("count") + " --timeout inf", "bad timeout"},
        {raw("count") + " --timeout nan", "bad timeout"},
        {raw("count") + " --timeout 1e300", "bad timeout"},
        {raw("count") + " --max-instructions 0", "bad instruction limit"},
    };
    for (const auto& [args, message] : out_of_range) {
        SCOPED_TRACE(args);
        const run_result r = boardsim(args);
        expect_refused(r, message);
    }
}

TEST(CommandLine, InputFilesAreCheckedBeforeAnythingIsRead)
{
    scratch dir;
    const fs::path big = dir.path() / "sparse";
    std::ofstream(big, std::ios::binary).close();
    fs::resize_file(big, (2u << 20) + 1);   // no bytes on the disk, two pages more than 1M of RAM
    const fs::path unreadable = dir.path() / "unreadable";
    std::ofstream(unreadable) << "x";
    fs::permissions(unreadable, fs::perms::none);
    struct row {
        std::string args;
        const char* message;
    } rows[] = {
        {quote(dir.path()), "a directory, not a file"},
        {"--raw " + quote(dir.path()) + " --at " + load_at, "a directory, not a file"},
        {"--symbols " + quote(dir.path()) + " --enter-boot-main", "a directory, not a file"},
        {raw("count") + " --symbols " + quote(dir.path()), "a directory, not a file"},
        {"/dev/zero", "larger than the board's RAM (67108864 bytes"},
        {"--raw /dev/zero --at " + load_at + " --ram 1M", "larger than the board's RAM (1048576 bytes"},
        {"--ram 1M " + quote(big), "larger than the board's RAM"},
        {"--raw " + quote(big) + " --at " + load_at + " --ram 1M", "larger than the board's RAM"},
        {quote(dir.path() / "missing"), "cannot be read"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.args);
        const run_result r = boardsim(c.args);
        expect_refused(r, c.message);
    }
    if (geteuid() != 0) {   // root reads it all the same
        const run_result r = boardsim("--raw " + quote(unreadable) + " --at " + load_at);
        expect_refused(r, "cannot be read");
    }
}

TEST(CommandLine, AnUnwritableOutputIsFoundBeforeTheRun)
{
    // Run, the program would print to the console.
    scratch dir;
    const std::string nowhere = quote(dir.path() / "no such directory" / "file");
    for (const std::string& output : {"--report " + nowhere, "--dump " + load_at + " 4 " + nowhere,
                                      "--dump " + load_at + " 4 " + quote(dir.path()), "--cache-log " + nowhere}) {
        SCOPED_TRACE(output);
        const run_result r = boardsim(uart + " " + output);
        expect_refused(r, "cannot be written");
        EXPECT_EQ(r.console, "");
    }
}

// Whether pid has a handler of its own for sig.
bool catches(pid_t pid, int sig)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return std::stoull(line.substr(7), nullptr, 16) >> (sig - 1) & 1;
    return false;
}

TEST(CommandLine, ASignalEndsTheRunWithItsReportWritten)
{
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        scratch dir;
        const std::string report = (dir.path() / "report").string(), dump = (dir.path() / "dump").string(),
                          code = program("count.bin");
        const char* argv[] = {BOARDSIM,
                              "--raw",
                              code.c_str(),
                              "--at",
                              load_at.c_str(),
                              "--reg",
                              "s1=0xffffffff",
                              "--max-instructions",
                              "0xffffffffffffffff",
                              "--report",
                              report.c_str(),
                              "--dump",
                              load_at.c_str(),
                              "4",
                              dump.c_str(),
                              "--quiet",
                              nullptr};
        pid_t pid;
        ASSERT_EQ(posix_spawn(&pid, BOARDSIM, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        // Its handlers are set just before the run begins; the wait has a stop, in case they never are.
        int status = 0;
        bool ended = false;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!catches(pid, sig) && std::chrono::steady_clock::now() < give_up)
            if ((ended = waitpid(pid, &status, WNOHANG) == pid))
                break;
            else
                usleep(10000);
        ASSERT_FALSE(ended) << "ended before any signal";
        kill(pid, sig);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string written = read_text(report);
        EXPECT_NE(written.find("stop=interrupted\n"), std::string::npos) << written;
        EXPECT_NE(written.find(std::string("error=interrupted by ") + (sig == SIGINT ? "SIGINT" : "SIGTERM")),
                  std::string::npos)
            << written;
        EXPECT_EQ(read_text(dump), read_text(code).substr(0, 4));
    }
}

}   // namespace
