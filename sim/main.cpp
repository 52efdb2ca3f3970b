// boardsim: tries a loader image without a board. Plays the boot monitor
// (loads the image, sets Status and Config, jumps to the entry with the boot
// arguments), models the RAM and the UART, records cache maintenance and
// stops on the hand-off to the kernel, on a halt or on a fault.
// The command line and the report are described in usage below, which
// --help prints.
#include <ctype.h>
#include <elf.h>
#include <errno.h>
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "board.h"
#include "boot/layout.h"
#include "hw/mips32.h"
#include "hw/uart.h"
#include "elf_file.h"
#include "input_file.h"

namespace {

#define STRINGIFY_(x) #x
#define STRINGIFY(x) STRINGIFY_(x)

const char usage[] = R"(boardsim [options] [IMAGE.elf]

What runs
  IMAGE.elf              loaded like the boot monitor does: every PT_LOAD segment at its
                         address (kseg0 or kseg1), entered at the ELF entry point
  --raw FILE --at ADDR   a flat image placed at ADDR (kseg0 or kseg1), entered at its first byte
  --entry ADDR           enter here instead
  --symbols LINKED.elf   the image as linked (at the link address; image/mkimage's
                         loader-linked.elf): gives the memory map's symbols, boot_main and the
                         LZMA decoder's functions (LzmaDec*, LzmaProps_* and the statics of
                         LzmaDec.c). Without it the link address and the kernel load address
                         are boot/layout.h's. The image run must be the one these symbols
                         were linked for: as long as image_end - link_address, and its bytes
                         up to payload_start those of LINKED.elf from link_address (the payload
                         may differ); anything else is refused
  --enter-boot-main      enter at boot_main in the state start-up leaves: the image at its link
                         address (IMAGE.elf or --raw FILE --at it, or else the --symbols file;
                         an image placed elsewhere, as the ELF container is, is refused), the
                         globals block zero (after --fill), sp = initial_sp (stack_top - )" STRINGIFY(SP_RESERVE) R"(),
                         and Status and Config as start-up makes them from --status and
                         --config (CU0 set, bits 4..0 clear; K0 = 3)
Every input file must be a readable file (not a directory) of at most the board's RAM; no more
than that is read from a pipe or a device.

The boot monitor
  --args A0 A1 A2 A3     the boot arguments in a0..a3
  --status WORD          Status as the monitor leaves it (default 0x0040ff17: BEV, IM7..0, KSU 2,
                         ERL, EXL, IE)
  --config WORD          Config as the monitor writes it (default 0x80008082, K0 2). Unicorn's 24Kc
                         takes only K0 and keeps the read-only AR bit (0x400) set: 0x80008082
                         reads back as 0x80008482
  --reg NAME=WORD        any general register at entry (s0..s7, fp, gp, k0, k1, sp, v0, ...).
                         Every register but zero starts as 0x5eedNNNN, NN its number twice
                         (s0 = 0x5eed1010, gp = 0x5eed1c1c, k1 = 0x5eed1b1b, a0 = 0x5eed0404);
                         sp starts 16 bytes below the monitor's page. The monitor's own
                         instructions leave t0..t2 and t9 holding its values and ra its return
                         address, where a branch to itself catches an image that returns
  --monitor-at ADDR      the page of RAM for the monitor's instructions (default: RAM's last page)

The board
  --ram SIZE             RAM from physical 0, suffix K or M allowed (default 64M). Reached through
                         kseg0 and kseg1; nothing else is mapped but the UART page at physical
                         0x18020000, where THR (+0x00) and LSR (+0x14) take 32-bit accesses only
  --lsr PATTERN          the words successive loads of LSR return, repeated: comma-separated
                         tokens, each a number or a run of r (0x60, ready) and b (0x40, busy)
                         letters, one word per letter (default r; "br" shows busy every other load)
  --fill ADDR LEN BYTE   set memory after the image is loaded, before entry (repeatable)

Running
  --writable ADDR LEN    guard stores (repeatable; needs --symbols): until the hand-off, stores may
                         go only to the UART, to these ranges (addressed as the loader addresses
                         them), to the globals block and, during start-up, to the image at its
                         link address. Any other store, one into the image at its link address
                         after start-up among them, stops the run with an error
  --run-kernel           after the hand-off, run on into the kernel until it halts
  --max-instructions N   stop with an error after N instructions (default 1500000000: a few
                         seconds of a runaway loop, above the ~1.15 G that decoding the largest
                         kernel the loader takes, 24 MB, needs)
  --timeout SECONDS      stop with an error after this much wall-clock time (default none)
  SIGINT, SIGTERM        stop the run as interrupted; the report and dumps are still written

Output
  stdout                 every byte stored in THR (its low byte), carriage returns included
  --console FILE         those bytes to FILE instead
  --report FILE          the report below, key=value lines ("-" for standard error)
  --dump ADDR LEN FILE   save memory at the stop (repeatable)
                         Every output file is opened (and so found unwritable) before the run
  --cache-log FILE       one line per cache operation: phase, op, effective address
  --quiet                no summary line on standard error
Addresses may be kseg0, kseg1 or physical; numbers are decimal or 0x hex, never negative.
Exit status: 0 on a hand-off or a halt, 1 on an error or an interruption during the run, 2 on
bad usage or input (an unreadable, oversized or mismatched file, an unwritable output).

Report keys
  stop                   handoff, halt, error or interrupted
  error                  what went wrong, or the signal that interrupted the run
  pc                     where it stopped: the kernel's entry, the halt loop, near the fault, or,
                         after a processor exception, the start of the block that raised it
  exception              the processor exception's kind (reserved instruction, break, ...)
  a0..a3 sp ra s0..s7 fp gp k0 k1   registers at the stop
  status config          Status and Config at the stop (config read back by the simulator)
  badvaddr               BadVAddr, after a processor exception
  entry entry_status entry_config   the monitor's jump target, and Status and Config as it
                         read them back just before its jump
  instructions           run from the entry to the stop (the monitor's not counted); a halt
                         counts one pass of its loop. MIPS16e code counts the 32-bit words it
                         fills, rounded up per block
  seconds instructions_per_second
  startup_* boot_* kernel_*   per phase (start-up until boot_main begins, boot until the jump to
                         the kernel, kernel after it; without --symbols the boot phase begins at
                         the first block run at the link address):
    _instructions _syncs _ehbs
    _cache_ops           every cache instruction run
    _cache_lines         lines given Hit_Writeback_Inv_D and then Hit_Invalidate_I
    _cache_first _cache_last   the first and last such line, or none
    _cache_ordered       1 if every op was part of such a pair and each line lay 32 bytes above
                         the one before
  boot_main              1 once boot_main began (needs --symbols); then boot_main_* hold a0..a3
                         sp ra s0..s7 fp gp k0 k1 status at its entry and boot_main_global0..7
                         the globals block's eight words
  startup_copy_stores    stores into [link_address, globals) before boot_main began;
  startup_globals_stores and into [globals, globals_end) (--symbols, entered at the image's start)
  handoff                1 once the loader, run from its link address, reached the kernel load
                         address; then handoff_pc, handoff_a0..a3 sp ra status, and handoff_from,
                         the start of the block that jumped
  decoder_instructions   those run inside the decoder's functions (--symbols);
  decoder_functions      how many functions count as the decoder's
  uart_bytes uart_lsr_reads
  uart_overruns          stores to THR while the last load of LSR showed it busy
  instruction_hooks      cache, sync and ehb instructions hooked: each is found and hooked the
                         first time the block holding it runs, so only code that runs is scanned

Limits: no caches are modelled (cache operations are recorded, not done, so
code runs the same whether or not they are issued); Count does not tick; the
UART is found at its physical address whichever segment reaches it, so an
access through kseg0 is not told from one through kseg1.
)";

constexpr uint32_t page_size = 0x1000;
constexpr uint32_t max_ram = 0x18000000;   // up to the UART's page
constexpr uint32_t default_status = 0x0040ff17;
constexpr uint32_t default_config = 0x80008082;
// As start-up sets them: CU0 on, KSU, ERL, EXL and IE clear.
constexpr uint32_t status_low_bits = STATUS_KSU | STATUS_ERL | STATUS_EXL | STATUS_IE;
constexpr uint32_t lsr_ready = lsr_thre | lsr_temt, lsr_busy = lsr_temt;
constexpr uint32_t stack_frame = 16;
// A runaway is stopped within seconds (about 300 M/s in a tight loop, 150 M/s
// in the decoder) while the largest kernel, at ~46 per byte, still decodes.
constexpr uint64_t default_max_instructions = 1500000000;

const char* const reg_names[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                   "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                   "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};
// What the report shows of a register set.
const int reported_regs[] = {4, 5, 6, 7, 29, 31, 16, 17, 18, 19, 20, 21, 22, 23, 30, 28, 26, 27};

struct region {
    uint32_t addr, len;
    std::string file;
    uint8_t byte;
};

struct options {
    std::string image, raw, symbols, report, console, cache_log;
    bool have_raw_at = false, have_entry = false, enter_boot_main = false, run_kernel = false, quiet = false;
    uint32_t raw_at = 0, entry = 0, status = default_status, config = default_config;
    uint32_t args[4];
    bool have_args = false;
    std::map<int, uint32_t> regs;
    bool have_monitor_at = false;
    uint32_t monitor_at = 0;
    uint32_t ram = 64u << 20;
    std::vector<uint32_t> lsr{lsr_ready};
    std::vector<region> fills, dumps, writable;
    uint64_t max_instructions = default_max_instructions;
    double timeout = 0;
};

[[noreturn]] void fail(const std::string& why)
{
    fprintf(stderr, "boardsim: %s\n", why.c_str());
    exit(2);
}

// Digits only, after an optional 0x: strtoull by itself would also take
// blanks and a sign, and turn -1 into the largest number.
bool parse_number(const std::string& s, uint64_t& v, bool size_suffix = false)
{
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const char* digits = s.c_str() + (hex ? 2 : 0);
    if (!(hex ? isxdigit(uint8_t(*digits)) : isdigit(uint8_t(*digits))))
        return false;
    char* end;
    errno = 0;
    v = strtoull(digits, &end, hex ? 16 : 10);
    if (errno)
        return false;
    if (size_suffix && (*end == 'K' || *end == 'k' || *end == 'M' || *end == 'm')) {
        const unsigned shift = (*end == 'K' || *end == 'k') ? 10 : 20;
        if (v > UINT64_MAX >> shift)
            return false;
        v <<= shift;
        end++;
    }
    return *end == 0;
}

// A positive, finite number of seconds, within what Unicorn's timeout (in
// microseconds, 64 bits) can hold.
bool parse_seconds(const std::string& s, double& v)
{
    constexpr double max_seconds = 1e9;
    if (!(isdigit(uint8_t(s[0])) || s[0] == '.'))
        return false;
    char* end;
    v = strtod(s.c_str(), &end);
    return *end == 0 && isfinite(v) && v > 0 && v <= max_seconds;
}

uint32_t word_arg(const std::string& s, const char* what)
{
    uint64_t v;
    if (!parse_number(s, v) || v > 0xffffffffull)
        fail(std::string("bad ") + what + ": " + s);
    return uint32_t(v);
}

std::vector<uint32_t> lsr_pattern(const std::string& s)
{
    std::vector<uint32_t> words;
    size_t start = 0;
    while (start <= s.size()) {
        const size_t comma = std::min(s.find(',', start), s.size());
        const std::string token = s.substr(start, comma - start);
        if (!token.empty() && token.find_first_not_of("rb") == std::string::npos)
            for (char c : token)
                words.push_back(c == 'r' ? lsr_ready : lsr_busy);
        else
            words.push_back(word_arg(token, "LSR word"));
        start = comma + 1;
    }
    return words;
}

options parse(int argc, char** argv)
{
    options o;
    for (int i = 0; i < 4; i++)
        o.args[i] = 0;
    auto need = [&](int i, int n) {
        if (i + n >= argc)
            fail(std::string(argv[i]) + " needs " + std::to_string(n) + " value(s)");
    };
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--raw") { need(i, 1); o.raw = argv[++i]; }
        else if (a == "--at") { need(i, 1); o.raw_at = word_arg(argv[++i], "address"); o.have_raw_at = true; }
        else if (a == "--entry") { need(i, 1); o.entry = word_arg(argv[++i], "address"); o.have_entry = true; }
        else if (a == "--symbols") { need(i, 1); o.symbols = argv[++i]; }
        else if (a == "--enter-boot-main") o.enter_boot_main = true;
        else if (a == "--args") {
            need(i, 4);
            for (int k = 0; k < 4; k++)
                o.args[k] = word_arg(argv[++i], "boot argument");
            o.have_args = true;
        }
        else if (a == "--status") { need(i, 1); o.status = word_arg(argv[++i], "Status"); }
        else if (a == "--config") { need(i, 1); o.config = word_arg(argv[++i], "Config"); }
        else if (a == "--reg") {
            need(i, 1);
            const std::string r = argv[++i];
            const size_t eq = r.find('=');
            int n = -1;
            for (int k = 1; k < 32; k++)
                if (eq != std::string::npos && r.substr(0, eq) == reg_names[k])
                    n = k;
            if (r.substr(0, eq) == "s8")
                n = 30;
            if (n < 0)
                fail("bad register: " + r);
            o.regs[n] = word_arg(r.substr(eq + 1), "register value");
        }
        else if (a == "--monitor-at") { need(i, 1); o.monitor_at = word_arg(argv[++i], "address"); o.have_monitor_at = true; }
        else if (a == "--ram") {
            need(i, 1);
            uint64_t v;
            if (!parse_number(argv[++i], v, true) || v < page_size || v > max_ram || v % page_size)
                fail(std::string("bad RAM size (whole pages, at most 384M): ") + argv[i]);
            o.ram = uint32_t(v);
        }
        else if (a == "--lsr") { need(i, 1); o.lsr = lsr_pattern(argv[++i]); }
        else if (a == "--fill") {
            need(i, 3);
            region f{word_arg(argv[i + 1], "address"), word_arg(argv[i + 2], "length"), "", 0};
            const uint32_t b = word_arg(argv[i + 3], "byte");
            if (b > 255)
                fail(std::string("bad byte: ") + argv[i + 3]);
            f.byte = uint8_t(b);
            o.fills.push_back(f);
            i += 3;
        }
        else if (a == "--dump") {
            need(i, 3);
            o.dumps.push_back({word_arg(argv[i + 1], "address"), word_arg(argv[i + 2], "length"), argv[i + 3], 0});
            i += 3;
        }
        else if (a == "--writable") {
            need(i, 2);
            region w{word_arg(argv[i + 1], "address"), word_arg(argv[i + 2], "length"), "", 0};
            if (w.len > 0xffffffffu - w.addr)
                fail("--writable " + std::string(argv[i + 1]) + " " + argv[i + 2] + ": past the end of the address space");
            o.writable.push_back(w);
            i += 2;
        }
        else if (a == "--run-kernel") o.run_kernel = true;
        else if (a == "--max-instructions") {
            need(i, 1);
            if (!parse_number(argv[++i], o.max_instructions) || o.max_instructions == 0)
                fail(std::string("bad instruction limit: ") + argv[i]);
        }
        else if (a == "--timeout") {
            need(i, 1);
            if (!parse_seconds(argv[++i], o.timeout))
                fail(std::string("bad timeout: ") + argv[i]);
        }
        else if (a == "--report") { need(i, 1); o.report = argv[++i]; }
        else if (a == "--console") { need(i, 1); o.console = argv[++i]; }
        else if (a == "--cache-log") { need(i, 1); o.cache_log = argv[++i]; }
        else if (a == "--quiet") o.quiet = true;
        else if (a == "--help" || a == "-h") {
            fputs(usage, stdout);
            exit(0);
        }
        else if (!a.empty() && a[0] == '-') fail("unknown option " + a + " (--help)");
        else if (o.image.empty()) o.image = a;
        else fail("one image only: " + a);
    }
    if (!o.raw.empty() && !o.have_raw_at)
        fail("--raw needs --at ADDR");
    if (!o.raw.empty() && !o.image.empty())
        fail("an ELF image or --raw, not both");
    if (o.enter_boot_main && o.symbols.empty())
        fail("--enter-boot-main needs --symbols LINKED.elf");
    if (!o.writable.empty() && o.symbols.empty())
        fail("--writable needs --symbols LINKED.elf");
    if (o.raw.empty() && o.image.empty() && !o.enter_boot_main)
        fail("nothing to run (--help)");
    return o;
}

bool in_kseg01(uint32_t addr) { return addr >= KSEG0 && addr < KSEG2; }

// What a linked image tells of itself.
struct layout {
    bool known = false;   // from --symbols
    uint32_t link_address = LINK_ADDRESS, kernel_load_address = KERNEL_LOAD_ADDRESS;
    uint32_t payload_start = 0, image_end = 0, globals = 0, globals_end = 0, initial_sp = 0, boot_main = 0;
    struct range { uint32_t first, end; };
    std::vector<range> code;      // executable sections
    std::vector<range> decoder;   // the LZMA decoder's functions
};

uint32_t symbol(const elf_file& elf, const char* name, const std::string& path)
{
    const elf_symbol* s = find_symbol(elf, name);
    if (!s)
        fail(path + ": no symbol " + name);
    return s->value;
}

layout read_layout(const elf_file& elf, const std::string& path)
{
    layout l;
    l.known = true;
    l.link_address = symbol(elf, "link_address", path);
    l.kernel_load_address = symbol(elf, "kernel_load_address", path);
    l.payload_start = symbol(elf, "payload_start", path);
    l.image_end = symbol(elf, "image_end", path);
    l.globals = symbol(elf, "globals", path);
    l.globals_end = symbol(elf, "globals_end", path);
    l.initial_sp = symbol(elf, "initial_sp", path);
    l.boot_main = symbol(elf, "boot_main", path);
    for (const elf_section& s : elf.sections)
        if ((s.flags & SHF_EXECINSTR) && s.size && in_kseg01(s.addr))
            l.code.push_back({s.addr, s.addr + s.size});
    for (const elf_symbol& s : elf.symbols) {
        const bool sdk = s.name.rfind("LzmaDec", 0) == 0 || s.name.rfind("LzmaProps_", 0) == 0 ||
                         (s.local && s.file == "LzmaDec.c");
        if (s.type == STT_FUNC && s.size && sdk)
            l.decoder.push_back({s.value, s.value + s.size});
    }
    return l;
}

std::vector<uint8_t> read_file(const std::string& path, uint32_t ram)
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (!read_input(path, ram, bytes, error))
        fail(error);
    return bytes;
}

// A piece of the image as placed in RAM.
struct placed {
    uint32_t addr, len;
};

placed place(board& b, uint32_t addr, const uint8_t* bytes, uint32_t filesz, uint32_t memsz, const std::string& what)
{
    uint8_t* at = in_kseg01(addr) ? b.ram(addr, memsz) : nullptr;
    if (!at)
        fail(what + ": " + std::to_string(memsz) + " bytes at " + hex(addr) + " do not lie in RAM through kseg0 or kseg1");
    memcpy(at, bytes, filesz);
    memset(at + filesz, 0, memsz - filesz);
    return {addr, memsz};
}

// The bytes linked at [first, first + len); null unless one loadable segment holds them all.
const uint8_t* linked_bytes(const elf_file& elf, uint32_t first, uint32_t len)
{
    for (const elf_segment& s : elf.loads)
        if (first - s.vaddr <= s.filesz && len <= s.filesz - (first - s.vaddr))
            return elf.bytes.data() + s.offset + (first - s.vaddr);
    return nullptr;
}

// Another image's symbols would mark the wrong code as the decoder and as
// boot_main and guard the wrong ranges: the image run must be the one they
// were linked for, but for its payload, which tests damage on purpose.
void check_symbols_match(const elf_file& linked, const layout& l, board& b, const placed& image,
                         const std::string& image_path, const std::string& symbols_path)
{
    const std::string mismatch = ": not the image " + symbols_path + " was linked for";
    if (l.payload_start < l.link_address || l.image_end < l.payload_start)
        fail(symbols_path + ": payload_start and image_end do not follow link_address in order");
    const uint32_t size = l.image_end - l.link_address, head = l.payload_start - l.link_address;
    if (image.len != size)
        fail(image_path + ": " + std::to_string(image.len) + " bytes where image_end - link_address gives " +
             std::to_string(size) + mismatch);
    const uint8_t* want = linked_bytes(linked, l.link_address, head);
    if (!want)
        fail(symbols_path + ": no loadable bytes from link_address " + hex(l.link_address) + " to payload_start");
    const uint8_t* have = b.ram(image.addr, head);
    const uint32_t at = uint32_t(std::mismatch(want, want + head, have).first - want);
    if (at < head)
        fail(image_path + ": byte " + std::to_string(at) + " differs, before payload_start" + mismatch);
}

// boot_main takes the move as done: entered with the image elsewhere (the
// ELF container lies at the kernel load address) it would run into zeros.
void check_at_link_address(const placed& image, const layout& l, const std::string& path)
{
    if ((image.addr & KSEG_PHYS_MASK) != (l.link_address & KSEG_PHYS_MASK))
        fail("--enter-boot-main: " + path + " lies at " + hex(image.addr) + ", not at its link address " +
             hex(l.link_address) + " (--raw FILE --at " + hex(l.link_address) + " places a flat image there)");
}

void put(FILE* f, const char* key, const std::string& value) { fprintf(f, "%s=%s\n", key, value.c_str()); }
void put(FILE* f, const std::string& key, uint64_t value) { fprintf(f, "%s=%llu\n", key.c_str(), (unsigned long long)value); }
void put_hex(FILE* f, const std::string& key, uint32_t value) { fprintf(f, "%s=0x%08x\n", key.c_str(), value); }

void put_regs(FILE* f, const std::string& prefix, const cpu_state& s)
{
    for (int n : reported_regs)
        put_hex(f, prefix + reg_names[n], s.gpr[n]);
    put_hex(f, prefix + "status", s.status);
}

const char* stop_name(stop_kind k)
{
    switch (k) {
    case stop_kind::handoff: return "handoff";
    case stop_kind::halt: return "halt";
    case stop_kind::error: return "error";
    case stop_kind::interrupted: return "interrupted";
    }
    return "?";
}

bool stopped_well(const board_result& r) { return r.stop == stop_kind::handoff || r.stop == stop_kind::halt; }

void write_report(FILE* f, const board_result& r, const layout& l, uint32_t entry, size_t hooks, bool watched)
{
    put(f, "stop", stop_name(r.stop));
    if (!stopped_well(r))
        put(f, "error", r.error);
    put_hex(f, "pc", r.final.pc);
    if (r.exception)
        put(f, "exception", r.exception_kind);
    put_regs(f, "", r.final);
    if (r.cp0_known)
        put_hex(f, "config", r.config);
    if (r.exception && r.cp0_known)
        put_hex(f, "badvaddr", r.badvaddr);
    put_hex(f, "entry", entry);
    put_hex(f, "entry_status", r.entry_status);
    put_hex(f, "entry_config", r.entry_config);
    put(f, "instructions", r.instructions);
    fprintf(f, "seconds=%.3f\n", r.seconds);
    put(f, "instructions_per_second", r.seconds > 0 ? uint64_t(r.instructions / r.seconds) : 0);
    for (int p = 0; p < phase_count; p++) {
        const phase_record& ph = r.phases[p];
        const std::string n = phase_name(phase(p));
        put(f, n + "_instructions", ph.instructions);
        put(f, n + "_cache_ops", ph.cache_ops);
        put(f, n + "_cache_lines", ph.cache_lines);
        if (ph.cache_lines) {
            put_hex(f, n + "_cache_first", ph.cache_first);
            put_hex(f, n + "_cache_last", ph.cache_last);
        } else {
            put(f, (n + "_cache_first").c_str(), "none");
            put(f, (n + "_cache_last").c_str(), "none");
        }
        put(f, n + "_cache_ordered", ph.cache_ordered ? 1 : 0);
        put(f, n + "_syncs", ph.syncs);
        put(f, n + "_ehbs", ph.ehbs);
    }
    if (watched) {
        put(f, "startup_copy_stores", r.copy_stores);
        put(f, "startup_globals_stores", r.globals_stores);
    }
    put(f, "boot_main", r.boot_main_reached ? 1 : 0);
    if (r.boot_main_reached) {
        put_regs(f, "boot_main_", r.at_boot_main);
        for (uint32_t i = 0; i < globals_words; i++)
            put_hex(f, "boot_main_global" + std::to_string(i), r.globals_at_boot_main[i]);
    }
    put(f, "handoff", r.handoff ? 1 : 0);
    if (r.handoff) {
        put_hex(f, "handoff_pc", r.at_handoff.pc);
        put_regs(f, "handoff_", r.at_handoff);
        put_hex(f, "handoff_from", r.handoff_from);
    }
    if (l.known) {
        put(f, "decoder_instructions", r.decoder_instructions);
        put(f, "decoder_functions", l.decoder.size());
    }
    put(f, "uart_bytes", r.uart_bytes);
    put(f, "uart_lsr_reads", r.uart_lsr_reads);
    put(f, "uart_overruns", r.uart_overruns);
    put(f, "instruction_hooks", hooks);
}

FILE* open_output(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        fail(path + ": cannot be written (" + strerror(errno) + ")");
    return f;
}

void close_output(FILE* f, const std::string& path)
{
    if (fclose(f) != 0)
        fail(path + ": cannot be written (" + strerror(errno) + ")");
}

// The outputs written at the stop, opened before the run so that one that
// cannot be written is found before the run's time is spent.
struct outputs {
    FILE* report = nullptr;
    std::vector<FILE*> dumps;
};

outputs open_outputs(const options& o)
{
    outputs out;
    if (!o.report.empty())
        out.report = o.report == "-" ? stderr : open_output(o.report);
    for (const region& d : o.dumps)
        out.dumps.push_back(open_output(d.file));
    return out;
}

board* running = nullptr;   // for the signal handler

void on_signal(int sig) { running->interrupt(sig == SIGINT ? "interrupted by SIGINT" : "interrupted by SIGTERM"); }

// SIGINT and SIGTERM end the run as interrupted, its outputs written; a
// second one ends boardsim at once, as it would without this.
void catch_interruptions(board& b)
{
    running = &b;
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    const options o = parse(argc, argv);
    board b(o.ram);
    if (!b.fault().empty())
        fail(b.fault());

    layout l;
    elf_file linked;
    std::string error;
    if (!o.symbols.empty()) {
        if (!read_elf(o.symbols, o.ram, linked, error))
            fail(error);
        l = read_layout(linked, o.symbols);
    }

    // Load like the boot monitor.
    std::vector<placed> image;
    uint32_t entry = 0;
    if (!o.raw.empty()) {
        const std::vector<uint8_t> bytes = read_file(o.raw, o.ram);
        image.push_back(place(b, o.raw_at, bytes.data(), uint32_t(bytes.size()), uint32_t(bytes.size()), o.raw));
        entry = o.raw_at;
    } else {
        elf_file own;
        const elf_file* elf = &linked;
        const std::string path = o.image.empty() ? o.symbols : o.image;
        if (!o.image.empty()) {
            if (!read_elf(o.image, o.ram, own, error))
                fail(error);
            elf = &own;
        }
        if (elf->loads.empty())
            fail(path + ": no loadable segment");
        for (const elf_segment& s : elf->loads)
            image.push_back(place(b, s.vaddr, elf->bytes.data() + s.offset, s.filesz, s.memsz, path));
        entry = elf->entry;
    }
    const std::string image_path = !o.raw.empty() ? o.raw : !o.image.empty() ? o.image : o.symbols;
    if (l.known && image_path != o.symbols)
        check_symbols_match(linked, l, b, image.front(), image_path, o.symbols);
    if (o.have_entry)
        entry = o.entry;
    if (o.enter_boot_main) {
        check_at_link_address(image.front(), l, image_path);
        entry = l.boot_main;
    }

    for (const region& d : o.dumps)
        if (!b.ram(d.addr, d.len))
            fail("--dump " + hex(d.addr) + " " + std::to_string(d.len) + ": outside RAM");
    for (const region& f : o.fills) {
        uint8_t* at = b.ram(f.addr, f.len);
        if (!at)
            fail("--fill " + hex(f.addr) + " " + std::to_string(f.len) + ": outside RAM");
        memset(at, f.byte, f.len);
    }

    board_setup s;
    s.monitor_at = o.have_monitor_at ? o.monitor_at : KSEG0 + o.ram - page_size;
    if (!in_kseg01(s.monitor_at) || s.monitor_at % page_size || !b.ram(s.monitor_at, page_size))
        fail("the monitor's page must be a whole page of RAM in kseg0 or kseg1");
    const uint32_t monitor_phys = s.monitor_at & KSEG_PHYS_MASK;
    for (const placed& p : image)
        if ((p.addr & KSEG_PHYS_MASK) < monitor_phys + page_size &&
            monitor_phys < (p.addr & KSEG_PHYS_MASK) + p.len)
            fail("the image overlaps the monitor's page; move it with --monitor-at");
    s.entry = entry;
    s.status = o.status;
    s.config = o.config;
    for (unsigned n = 1; n < 32; n++)
        s.gpr[n] = 0x5eed0000 | n << 8 | n;
    s.gpr[29] = s.monitor_at - stack_frame;
    for (int k = 0; k < 4; k++)
        if (o.have_args)
            s.gpr[4 + k] = o.args[k];
    for (const auto& [n, v] : o.regs)
        s.gpr[n] = v;
    s.kernel_entry = l.kernel_load_address;
    s.link_first = l.link_address;
    s.link_end = l.known ? l.image_end : l.link_address + image.front().len;
    s.run_kernel = o.run_kernel;
    s.max_instructions = o.max_instructions;
    s.timeout_seconds = o.timeout;
    s.lsr_pattern = o.lsr;

    if (l.known) {
        s.have_boot_main = true;
        s.boot_main = l.boot_main;
        s.globals = l.globals;
        s.globals_end = l.globals_end;
        s.watch_move = !o.enter_boot_main;
        for (const region& w : o.writable)
            s.writable.push_back({w.addr, w.addr + w.len});
        if (o.enter_boot_main) {
            s.first_phase = phase::boot;
            s.status = (s.status | STATUS_CU0) & ~status_low_bits;
            s.config = (s.config & ~CONFIG_K0) | CCA_CACHEABLE_NONCOHERENT;
            s.gpr[29] = l.initial_sp;
            uint8_t* g = b.ram(l.globals, l.globals_end - l.globals);
            if (!g)
                fail("the globals block lies outside RAM");
            memset(g, 0, l.globals_end - l.globals);
        }
        uint32_t first = UINT32_MAX, end = 0;
        for (const layout::range& c : l.code) {
            first = std::min(first, c.first);
            end = std::max(end, c.end);
        }
        if (first < end) {
            s.code_first = first;
            s.decoder_words.assign((end - first + 3) / 4, 0);
            for (const layout::range& d : l.decoder)
                for (uint32_t a = std::max(d.first, first); a < std::min(d.end, end); a += 4)
                    s.decoder_words[(a - first) / 4] = 1;
        }
    }

    s.console = o.console.empty() ? stdout : open_output(o.console);
    if (!o.cache_log.empty())
        s.cache_log = open_output(o.cache_log);
    const outputs out = open_outputs(o);

    catch_interruptions(b);
    const board_result r = b.run(s);

    for (size_t i = 0; i < o.dumps.size(); i++) {
        const region& d = o.dumps[i];
        if (fwrite(b.ram(d.addr, d.len), 1, d.len, out.dumps[i]) != d.len)
            fail(d.file + ": cannot be written (" + strerror(errno) + ")");
        close_output(out.dumps[i], d.file);
    }
    if (s.console != stdout)
        close_output(s.console, o.console);
    if (s.cache_log)
        close_output(s.cache_log, o.cache_log);
    if (out.report) {
        write_report(out.report, r, l, entry, b.instruction_hooks(), s.watch_move);
        if (out.report != stderr)
            close_output(out.report, o.report);
    }
    if (!o.quiet) {
        const double rate = r.seconds > 0 ? r.instructions / r.seconds / 1e6 : 0;
        if (r.stop == stop_kind::error)
            fprintf(stderr, "boardsim: error: %s\n", r.error.c_str());
        if (r.stop == stop_kind::interrupted)
            fprintf(stderr, "boardsim: %s\n", r.error.c_str());
        fprintf(stderr, "boardsim: %s at 0x%08x after %llu instructions (%.1f s, %.1f M/s)\n",
                r.stop == stop_kind::handoff ? "hand-off" : r.stop == stop_kind::halt ? "halt" : "stopped",
                r.final.pc, (unsigned long long)r.instructions, r.seconds, rate);
    }
    return stopped_well(r) ? 0 : 1;
}
