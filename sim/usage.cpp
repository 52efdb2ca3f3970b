// boardsim's help: what it runs, how, and every key of its report. Its
// figures are placeholders, {name}, filled in from the constants that own them.
#include <stdio.h>

#include <string>

#include "boot/layout.h"
#include "hex.h"
#include "hw/cache.h"
#include "hw/mips32.h"
#include "hw/uart.h"
#include "mips.h"
#include "monitor.h"
#include "options.h"
#include "run_setup.h"
#include "uart_device.h"

namespace {

const char usage_template[] = R"(boardsim [options] [IMAGE.elf]

What runs
  IMAGE.elf              loaded like the boot monitor does: every PT_LOAD segment at its
                         address (kseg0 or kseg1; no two may overlap), entered at the ELF entry
                         point
  --raw FILE --at ADDR   a flat image placed at ADDR (kseg0 or kseg1, a multiple of 4), entered at
                         its first byte
  --entry ADDR           enter here instead (not with --enter-boot-main)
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
                         globals block zero (after --fill), sp = initial_sp (stack_top - {sp_reserve}),
                         and Status and Config as start-up makes them from --status and
                         --config (CU0 set, bits {status_low_bits} clear; K0 = {startup_k0})
Every input file must be a readable file (not a directory) of at most the board's RAM; no more
than that is read from a pipe or a device.

The boot monitor
  --args A0 A1 A2 A3     the boot arguments in a0..a3
  --status WORD          Status as the monitor leaves it (default {default_status}: BEV, IM7..0, KSU 2,
                         ERL, EXL, IE)
  --config WORD          Config as the monitor writes it (default {default_config}, K0 {default_k0}). Unicorn's 24Kc
                         takes only K0 and keeps the read-only AR bit ({config_ar}) set: {default_config}
                         reads back as {config_read_back}
  --reg NAME=WORD        any general register at entry (s0..s7, fp, gp, k0, k1, sp, v0, ...).
                         Every register but zero starts as {seed_pattern}, NN its number twice
                         (s0 = {seed_s0}, gp = {seed_gp}, k1 = {seed_k1}, a0 = {seed_a0});
                         sp starts {monitor_stack_frame} bytes below the monitor's page. The monitor's own
                         instructions leave t0..t2 and t9 holding its values and ra its return
                         address, where a branch to itself catches an image that returns
  --monitor-at ADDR      the page of RAM for the monitor's instructions (default: RAM's last page);
                         neither the image nor the entry may lie in it

The board
  --ram SIZE             RAM from physical 0, suffix K or M allowed (default {default_ram}). Reached through
                         kseg0 and kseg1; nothing else is mapped but the UART page at physical
                         {uart_phys}, where THR (+{thr_offset}) and LSR (+{lsr_offset}) take 32-bit accesses only
  --lsr PATTERN          the words successive loads of LSR return, repeated: comma-separated
                         tokens, each a number or a run of r ({lsr_ready}, ready) and b ({lsr_busy}, busy)
                         letters, one word per letter (default r; "br" shows busy every other load)
  --fill ADDR LEN BYTE   set memory after the image is loaded, before entry (repeatable)

Running
  --writable ADDR LEN    guard stores (repeatable; needs --symbols): until the hand-off, stores may
                         go only to the UART, to these ranges (addressed as the loader addresses
                         them), to the globals block and, during start-up, to the image at its
                         link address. Any other store, one into the image at its link address
                         after start-up among them, stops the run with an error
  --run-kernel           after the hand-off, run on into the kernel until it halts
  --max-instructions N   stop with an error after N instructions (default {default_max_instructions}: a few
                         seconds of a runaway loop, above the ~1.15 G that decoding the largest
                         kernel the loader takes, 24 MB, needs)
  --timeout SECONDS      stop with an error after this much wall-clock time (default none)
  SIGINT, SIGTERM        stop the run as interrupted; the report and dumps are still written

Output
  stdout                 every byte stored in THR (its low byte), carriage returns included
  --console FILE         those bytes to FILE instead
  --report FILE          the report below, key=value lines ("-" for standard error)
  --dump ADDR LEN FILE   save memory at the stop (repeatable)
                         Every output file is opened (and so found unwritable) before the run;
                         none may be an input or another output's file (devices excepted)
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
  badvaddr               BadVAddr, after an address error or a TLB exception, the processor
                         exceptions that set it; absent after any other stop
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
    _cache_ordered       1 if every op was part of such a pair and each line lay {cache_line_size} bytes above
                         the one before
  boot_main              1 once boot_main began (needs --symbols); then boot_main_* hold a0..a3
                         sp ra s0..s7 fp gp k0 k1 status at its entry and boot_main_global0..{globals_last_word}
                         the globals block's {globals_words} words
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

// Offsets and bits, as short as they read.
std::string short_hex(uint32_t v)
{
    char s[16];
    snprintf(s, sizeof s, "0x%02x", v);
    return s;
}

// A count in words, as the text reads it.
std::string spelled(unsigned n)
{
    static const char* const names[] = {"zero",  "one",   "two",  "three", "four",   "five",  "six",
                                        "seven", "eight", "nine", "ten",   "eleven", "twelve"};
    return n < sizeof names / sizeof *names ? names[n] : std::to_string(n);
}

// The highest and lowest bits of a mask, as in "4..0".
std::string bit_span(uint32_t mask)
{
    return std::to_string(31 - __builtin_clz(mask)) + ".." + std::to_string(__builtin_ctz(mask));
}

// Unicorn's 24Kc keeps this read-only bit of Config set whatever is written.
constexpr uint32_t config_ar = 0x400;
constexpr unsigned globals_word_count = GLOBALS_SIZE / sizeof(uint32_t);

struct placeholder {
    const char* name;
    std::string value;
};

void fill(std::string& text, const placeholder& p)
{
    const std::string key = std::string("{") + p.name + "}";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + p.value.size()))
        text.replace(at, key.size(), p.value);
}

}   // namespace

std::string usage_text()
{
    const placeholder figures[] = {
        {"sp_reserve", std::to_string(SP_RESERVE)},
        {"status_low_bits", bit_span(status_low_bits)},
        {"startup_k0", std::to_string(CCA_CACHEABLE_NONCOHERENT)},
        {"default_status", hex(default_status)},
        {"default_config", hex(default_config)},
        {"default_k0", std::to_string((default_config & CONFIG_K0) >> CONFIG_K0_SHIFT)},
        {"config_ar", short_hex(config_ar)},
        {"config_read_back", hex(default_config | config_ar)},
        {"seed_pattern", hex(register_seed).substr(0, 6) + "NNNN"},
        {"seed_s0", hex(seeded_register(mips::s0))},
        {"seed_gp", hex(seeded_register(mips::gp))},
        {"seed_k1", hex(seeded_register(mips::k1))},
        {"seed_a0", hex(seeded_register(mips::a0))},
        {"monitor_stack_frame", std::to_string(monitor_stack_frame)},
        {"default_ram", in_megabytes(default_ram)},
        {"uart_phys", hex(UART_PHYS)},
        {"thr_offset", short_hex(thr_offset)},
        {"lsr_offset", short_hex(lsr_offset)},
        {"lsr_ready", short_hex(lsr_ready)},
        {"lsr_busy", short_hex(lsr_busy)},
        {"default_max_instructions", std::to_string(default_max_instructions)},
        {"cache_line_size", std::to_string(CACHE_LINE_SIZE)},
        {"globals_last_word", std::to_string(globals_word_count - 1)},
        {"globals_words", spelled(globals_word_count)},
    };
    std::string text = usage_template;
    for (const placeholder& p : figures)
        fill(text, p);
    return text;
}
