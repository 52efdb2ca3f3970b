// The simulated board: Unicorn's MIPS32 24Kc with RAM from physical address
// 0 and the UART's two registers, and nothing else. It plays the boot
// monitor's jump, records what the loader does to the caches, and stops on
// the hand-off to the kernel, on a halt or on a fault.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <atomic>
#include <set>
#include <string>
#include <vector>

#include <unicorn/unicorn.h>

#include "boot/layout.h"

// Start-up runs until boot_main begins, boot until the jump to the kernel.
constexpr uint32_t globals_words = GLOBALS_SIZE / 4;

enum class phase { startup, boot, kernel };
constexpr int phase_count = 3;
const char* phase_name(phase p);

// 0x and eight hexadecimal digits, as reports and messages show addresses.
std::string hex(uint32_t v);

struct phase_record {
    uint64_t instructions = 0;
    uint64_t cache_ops = 0;
    uint64_t cache_lines = 0;   // Hit_Writeback_Inv_D then Hit_Invalidate_I on one line
    uint32_t cache_first = 0;   // line addresses
    uint32_t cache_last = 0;
    // Every op belongs to such a pair and each pair's line is 32 above the last one's.
    bool cache_ordered = true;
    uint64_t syncs = 0;
    uint64_t ehbs = 0;
    bool d_pending = false;     // a Hit_Writeback_Inv_D waiting for its Hit_Invalidate_I
    uint32_t d_line = 0;
};

struct cpu_state {
    uint32_t gpr[32] = {};
    uint32_t pc = 0;
    uint32_t status = 0;
};

enum class stop_kind { handoff, halt, error, interrupted };

struct board_setup {
    uint32_t monitor_at = 0;   // the boot monitor's few instructions: a page of RAM, kseg0
    uint32_t entry = 0;
    uint32_t status = 0;
    uint32_t config = 0;
    uint32_t gpr[32] = {};     // at entry; the monitor's own instructions use t0 to t2, t9 and ra
    phase first_phase = phase::startup;
    uint32_t kernel_entry = 0;
    uint32_t link_first = 0, link_end = 0;   // the image at its link address
    bool have_boot_main = false;
    uint32_t boot_main = 0;
    bool watch_move = false;   // count stores into [link_first, globals_end) until boot_main
    uint32_t globals = 0, globals_end = 0;
    // Unless empty, until the hand-off, stores may go only to the UART, to
    // these ranges ([first, end), as the loader addresses them), to the
    // globals block and, during start-up, to the image at its link address,
    // [link_first, globals). Any other store stops the run with an error.
    struct range { uint32_t first, end; };
    std::vector<range> writable;
    uint32_t code_first = 0;   // one flag per instruction word from here: inside the decoder
    std::vector<uint8_t> decoder_words;
    bool run_kernel = false;
    uint64_t max_instructions = 0;
    double timeout_seconds = 0;   // 0: none
    std::vector<uint32_t> lsr_pattern;   // line status words, taken in turn by the loads of LSR
    FILE* console = nullptr;
    FILE* cache_log = nullptr;
};

struct board_result {
    stop_kind stop = stop_kind::error;
    std::string error;
    bool exception = false;        // the error was a processor exception; final.pc is then the
    std::string exception_kind;    // start of the block that raised it, as Unicorn tells no more
    cpu_state final;
    bool cp0_known = false;        // read back by instructions of the simulator's own
    uint32_t config = 0, badvaddr = 0;
    uint32_t entry_status = 0, entry_config = 0;   // as the monitor read them back
    bool boot_main_reached = false;
    cpu_state at_boot_main;
    uint32_t globals_at_boot_main[globals_words] = {};
    bool handoff = false;
    cpu_state at_handoff;
    uint32_t handoff_from = 0;     // the block that jumped to the kernel
    phase_record phases[phase_count];
    uint64_t instructions = 0;     // from the image's entry; the monitor's are not counted
    uint64_t decoder_instructions = 0;
    uint64_t copy_stores = 0, globals_stores = 0;
    uint64_t uart_bytes = 0, uart_lsr_reads = 0, uart_overruns = 0;
    double seconds = 0;
};

class board {
public:
    explicit board(uint32_t ram_size);
    ~board();
    board(const board&) = delete;
    board& operator=(const board&) = delete;

    // Empty once the board stands; the reason it could not be built otherwise.
    const std::string& fault() const { return fault_; }
    uint32_t ram_size() const { return ram_size_; }

    // Host view of len bytes at a kseg0, kseg1 or physical address; null outside RAM.
    uint8_t* ram(uint32_t addr, uint32_t len);

    // The cache, sync and ehb instructions hooked so far: each as it was first met.
    size_t instruction_hooks() const { return hooked_.size(); }

    board_result run(const board_setup& setup);

    // Ends the run under way as interrupted, why saying by what. Safe in a
    // signal handler: it only leaves a mark that the next block finds.
    void interrupt(const char* why);

private:
    enum class event { none, resume, handoff, halt, error, interrupted };

    friend struct hooks;
    void stop(event e, const std::string& why = {});
    bool discover(uint32_t addr, uint32_t size);
    uint64_t limit() const;
    void checkpoint();
    uint32_t word(uint32_t addr);
    uint64_t executed_before(uint32_t pc) const;
    cpu_state read_cpu();
    void read_cp0(board_result& r);
    void record_cache(unsigned op, uint32_t address);
    void add_write_guards();

    uc_engine* uc_ = nullptr;
    uint8_t* ram_ = nullptr;
    uint32_t ram_size_ = 0;
    std::string fault_;
    std::set<uint32_t> hooked_;
    // The blocks met so far, by start address, in a table that may forget
    // (a forgotten block is scanned again, which costs nothing but time).
    static constexpr uint32_t seen_slots = 1 << 16;
    uint32_t seen_[seen_slots];
    uint32_t retranslate_first_ = 0, retranslate_end_ = 0;

    // The run under way.
    const board_setup* setup_ = nullptr;
    board_result* result_ = nullptr;
    event event_ = event::none;
    std::string why_;
    phase phase_ = phase::startup;
    bool watch_link_entry_ = false;   // no boot_main known: the boot phase begins at the link address
    uint64_t instructions_ = 0;
    uint64_t monitor_instructions_ = 0;
    uint64_t next_check_ = 0;         // the block hook calls checkpoint() from this count on
    std::atomic<const char*> interrupted_{nullptr};
    bool release_pending_ = false;
    uint64_t phase_mark_[phase_count] = {};
    uint32_t last_block_ = 0, last_size_ = 0, prev_block_ = 0;
    uint32_t code_span_ = 0;
    size_t lsr_next_ = 0;
    bool thr_empty_ = true;
    uc_hook move_hook_ = 0;
};
