// boardsim's help: what it runs, how, and every key of its report.
#include "boot/layout.h"
#include "options.h"

#define STRINGIFY_(x) #x
#define STRINGIFY(x)  STRINGIFY_(x)

extern const char usage[] = R"(boardsim [options] [IMAGE.elf]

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
