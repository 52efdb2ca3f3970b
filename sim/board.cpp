// The board behind boardsim. Unicorn runs cache, sync and ehb as no-ops, so
// they are seen through hooks on their exact addresses; everything else that
// runs often (the decoder) goes hook-free but for one cheap hook per block.
#include "board.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "hw/cache.h"
#include "hw/mips32.h"
#include "hw/uart.h"
#include "mips.h"

namespace {

constexpr uint32_t page_size = 0x1000;

constexpr uint32_t uart_page = UART_PHYS;
constexpr uint32_t thr_offset = uart_thr - uart_base;
constexpr uint32_t lsr_offset = uart_lsr - uart_base;

// The boot monitor's few instructions, at monitor_at: Config and Status set
// with mtc0 and read back, then a jump to the entry that leaves ra at a
// branch to itself, so an image that returns is caught.
constexpr uint32_t monitor_jump = 44;     // the jalr
constexpr uint32_t monitor_return = 52;   // where ra points
constexpr uint32_t cp0_snippet = 64;      // the simulator's own read of coprocessor 0

bool physical(uint32_t addr, uint32_t& phys)
{
    if (addr >= KSEG0 && addr < KSEG2) {
        phys = addr & KSEG_PHYS_MASK;
        return true;
    }
    if (addr <= KSEG_PHYS_MASK) {
        phys = addr;
        return true;
    }
    return false;
}

void put_word(uint8_t* p, uint32_t w)
{
    p[0] = uint8_t(w >> 24);
    p[1] = uint8_t(w >> 16);
    p[2] = uint8_t(w >> 8);
    p[3] = uint8_t(w);
}

uint32_t get_word(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Unicorn numbers the MIPS exceptions as QEMU does.
const char* exception_name(uint32_t n)
{
    static const char* const names[] = {
        "reset", "soft reset", "debug single step", "debug interrupt", "debug data break (load)",
        "debug data break (store)", "NMI", "machine check", "interrupt", "deferred watch", "debug instruction break",
        "instruction watch", "address error (load or fetch)", "address error (store)", "TLB (fetch)",
        "bus error (fetch)", "debug breakpoint", "syscall", "break", "coprocessor unusable", "reserved instruction",
        "overflow", "trap", "floating point", "data watch", "TLB modified", "TLB miss (load or fetch)",
        "TLB miss (store)", "bus error (data)",
    };
    return n < sizeof names / sizeof names[0] ? names[n] : "other";
}

// Instructions are counted as words of code: exact for MIPS32, and for
// MIPS16e the words its 16- and 32-bit instructions fill, rounded up.
constexpr uint32_t words_of(uint32_t bytes) { return (bytes + 3) / 4; }

} // namespace

std::string hex(uint32_t v)
{
    char s[16];
    snprintf(s, sizeof s, "0x%08x", v);
    return s;
}

const char* phase_name(phase p)
{
    switch (p) {
    case phase::startup: return "startup";
    case phase::boot: return "boot";
    case phase::kernel: return "kernel";
    }
    return "?";
}

// Unicorn's callbacks, with the board as their user data.
struct hooks {
    static void block(uc_engine*, uint64_t address, uint32_t size, void* user)
    {
        board& b = *static_cast<board*>(user);
        const uint32_t addr = uint32_t(address), n = words_of(size);
        uint32_t& seen = b.seen_[(addr >> 2) & (board::seen_slots - 1)];
        if (seen != addr) {
            seen = addr;
            if (b.discover(addr, size))
                return;
        }
        b.instructions_ += n;
        const bool again = addr == b.last_block_;
        b.prev_block_ = b.last_block_;
        b.last_block_ = addr;
        b.last_size_ = size;
        if (addr - b.setup_->code_first < b.code_span_ && b.setup_->decoder_words[(addr - b.setup_->code_first) >> 2])
            b.result_->decoder_instructions += n;
        if (again && halts(b, addr, size)) {
            if (addr == b.setup_->monitor_at + monitor_return)
                b.stop(board::event::error, "the image returned to the boot monitor");
            else
                b.stop(board::event::halt);
            return;
        }
        if (b.instructions_ >= b.next_check_) {
            b.checkpoint();
            return;
        }
        if (b.watch_link_entry_ && addr - b.setup_->link_first < b.setup_->link_end - b.setup_->link_first) {
            b.watch_link_entry_ = false;
            b.phase_mark_[int(phase::boot)] = b.instructions_ - n;
            b.phase_ = phase::boot;
        }
    }

    // A block of no-ops ending in an unconditional branch back to its start
    // (with a no-op in the delay slot), or MIPS16e's lone b . : a loop that
    // nothing but a reset leaves.
    static bool halts(board& b, uint32_t addr, uint32_t size)
    {
        if (size == 2) {
            const uint8_t* p = b.ram(addr, 2);
            return p && (p[0] << 8 | p[1]) == mips::mips16_branch_to_self;
        }
        const uint32_t n = size >> 2;
        if (n < 2)
            return false;
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t w = b.word(addr + 4 * i);
            uint32_t target;
            if (i == n - 2 ? !mips::unconditional_target(w, addr + 4 * i, target) || target != addr : w != mips::nop)
                return false;
        }
        return true;
    }

    static void instruction(uc_engine* uc, uint64_t address, uint32_t, void* user)
    {
        board& b = *static_cast<board*>(user);
        // The code may have been overwritten since it was scanned: go by what is there now.
        const uint32_t w = b.word(uint32_t(address));
        phase_record& p = b.result_->phases[int(b.phase_)];
        if (mips::is_cache(w)) {
            uint32_t base;
            uc_reg_read(uc, UC_MIPS_REG_0 + mips::rs(w), &base);
            b.record_cache(mips::rt(w), base + uint32_t(mips::simm16(w)));
        } else if (mips::is_sync(w)) {
            p.syncs++;
        } else if (mips::is_ehb(w)) {
            p.ehbs++;
        }
    }

    static void monitor_jump(uc_engine* uc, uint64_t address, uint32_t, void* user)
    {
        board& b = *static_cast<board*>(user);
        uc_reg_read(uc, UC_MIPS_REG_0 + mips::t1, &b.result_->entry_config);
        uc_reg_read(uc, UC_MIPS_REG_0 + mips::t2, &b.result_->entry_status);
        b.monitor_instructions_ = b.executed_before(uint32_t(address)) + 2;   // the jalr and its delay slot
        b.next_check_ = b.limit();
        b.phase_mark_[int(b.phase_)] = b.monitor_instructions_;
    }

    static void boot_main(uc_engine*, uint64_t address, uint32_t, void* user)
    {
        board& b = *static_cast<board*>(user);
        board_result& r = *b.result_;
        if (r.boot_main_reached)
            return;
        r.boot_main_reached = true;
        r.at_boot_main = b.read_cpu();
        for (uint32_t i = 0; i < globals_words; i++)
            r.globals_at_boot_main[i] = b.word(b.setup_->globals + 4 * i);
        if (b.phase_ == phase::startup) {
            b.phase_mark_[int(phase::boot)] = b.executed_before(uint32_t(address));
            b.phase_ = phase::boot;
        }
        if (b.move_hook_)
            b.stop(board::event::resume);   // to take the store hook away, which slows every access
    }

    static void kernel_entry(uc_engine*, uint64_t address, uint32_t, void* user)
    {
        board& b = *static_cast<board*>(user);
        if (b.phase_ != phase::boot)
            return;   // start-up itself, entered at the kernel load address
        board_result& r = *b.result_;
        r.handoff = true;
        r.at_handoff = b.read_cpu();
        r.handoff_from = b.prev_block_;
        b.phase_mark_[int(phase::kernel)] = b.executed_before(uint32_t(address));
        b.phase_ = phase::kernel;
        // The kernel now lies where the image was placed: its blocks are new whatever their addresses.
        memset(b.seen_, 0xff, sizeof b.seen_);
        b.stop(board::event::handoff);
    }

    static void move_store(uc_engine*, uc_mem_type, uint64_t address, int, int64_t, void* user)
    {
        board& b = *static_cast<board*>(user);
        if (uint32_t(address) < b.setup_->globals)
            b.result_->copy_stores++;
        else
            b.result_->globals_stores++;
    }

    // Stores outside every writable range (the guards' hooks cover only
    // those), and stores into the image at its link address.
    static void forbidden_store(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t, void* user)
    {
        board& b = *static_cast<board*>(user);
        if (b.phase_ != phase::kernel)
            store_fault(b, address, size, ", outside the regions the loader may write");
    }

    static void image_store(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t, void* user)
    {
        board& b = *static_cast<board*>(user);
        if (b.phase_ == phase::startup)
            return;
        for (const board_setup::range& w : b.setup_->writable)
            if (address - w.first < w.end - w.first)
                return;
        store_fault(b, address, size, " into the image at its link address, after start-up");
    }

    static void store_fault(board& b, uint64_t address, int size, const char* where)
    {
        b.stop(board::event::error, "store of " + std::to_string(size) + " bytes at " + hex(uint32_t(address)) +
                                        where + " (in the block at " + hex(b.last_block_) + ")");
    }

    static uint64_t uart_load(uc_engine*, uint64_t offset, unsigned size, void* user)
    {
        board& b = *static_cast<board*>(user);
        if (offset != lsr_offset || size != 4) {
            b.stop(board::event::error, "UART: " + std::to_string(size) + "-byte load from register offset " +
                                            hex(uint32_t(offset)) + " (only LSR is loaded, as a 32-bit word)");
            return 0;
        }
        const std::vector<uint32_t>& pattern = b.setup_->lsr_pattern;
        const uint32_t w = pattern[b.lsr_next_++ % pattern.size()];
        b.result_->uart_lsr_reads++;
        if (w & lsr_thre)
            b.thr_empty_ = true;
        return w;
    }

    static void uart_store(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user)
    {
        board& b = *static_cast<board*>(user);
        if (offset != thr_offset || size != 4) {
            b.stop(board::event::error, "UART: " + std::to_string(size) + "-byte store to register offset " +
                                            hex(uint32_t(offset)) + " (only THR is stored, as a 32-bit word)");
            return;
        }
        if (!b.thr_empty_)
            b.result_->uart_overruns++;
        b.thr_empty_ = false;
        b.result_->uart_bytes++;
        fputc(int(value & 0xff), b.setup_->console);
    }

    static bool unmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* user)
    {
        board& b = *static_cast<board*>(user);
        const char* what = type == UC_MEM_FETCH_UNMAPPED ? "fetch" : type == UC_MEM_WRITE_UNMAPPED ? "store" : "load";
        b.stop(board::event::error, std::string("stray ") + what + " of " + std::to_string(size) + " bytes at " +
                                        hex(uint32_t(address)) + ", outside RAM and the UART (in the block at " +
                                        hex(b.last_block_) + ")");
        return false;
    }

    static void exception(uc_engine*, uint32_t number, void* user)
    {
        board& b = *static_cast<board*>(user);
        b.result_->exception = true;
        b.result_->exception_kind = exception_name(number);
        b.stop(board::event::error, "processor exception " + std::to_string(number) + ", " + exception_name(number) +
                                        " (in the block at " + hex(b.last_block_) + ")");
    }
};

board::board(uint32_t ram_size) : ram_size_(ram_size)
{
    uc_err e = uc_open(UC_ARCH_MIPS, uc_mode(UC_MODE_MIPS32 | UC_MODE_BIG_ENDIAN), &uc_);
    if (e == UC_ERR_OK)
        e = uc_ctl_set_cpu_model(uc_, UC_CPU_MIPS32_24KC);
    if (e != UC_ERR_OK) {
        fault_ = std::string("unicorn: ") + uc_strerror(e);
        return;
    }
    void* p = mmap(nullptr, ram_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        fault_ = "no host memory for " + std::to_string(ram_size) + " bytes of RAM";
        return;
    }
    ram_ = static_cast<uint8_t*>(p);
    uc_hook h;
    if (uc_mem_map_ptr(uc_, 0, ram_size, UC_PROT_ALL, ram_) != UC_ERR_OK ||
        uc_mmio_map(uc_, uart_page, page_size, hooks::uart_load, this, hooks::uart_store, this) != UC_ERR_OK ||
        uc_hook_add(uc_, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(hooks::block), this, 1, 0) != UC_ERR_OK ||
        uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void*>(hooks::exception), this, 1, 0) != UC_ERR_OK ||
        uc_hook_add(uc_, &h, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(hooks::unmapped), this, 1, 0) != UC_ERR_OK)
        fault_ = "unicorn: cannot map the board's memory";
}

board::~board()
{
    if (uc_)
        uc_close(uc_);
    if (ram_)
        munmap(ram_, ram_size_);
}

uint8_t* board::ram(uint32_t addr, uint32_t len)
{
    uint32_t phys;
    if (!physical(addr, phys) || phys >= ram_size_ || len > ram_size_ - phys)
        return nullptr;
    return ram_ + phys;
}

uint32_t board::word(uint32_t addr)
{
    const uint8_t* p = ram(addr, 4);
    return p ? get_word(p) : 0;
}

// A block met for the first time: hook the cache, sync and ehb instructions
// in it, and have it run again, translated anew with the hooks, if there were any.
bool board::discover(uint32_t addr, uint32_t size)
{
    if (addr - setup_->monitor_at < page_size)
        return false;   // the monitor's own instructions are not the image's
    bool added = false;
    for (uint32_t a = addr; a - addr < size; a += 4) {
        const uint32_t w = word(a);
        if (!(mips::is_cache(w) || mips::is_sync(w) || mips::is_ehb(w)) || !hooked_.insert(a).second)
            continue;
        uc_hook h;
        uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(hooks::instruction), this, a, a);
        added = true;
    }
    if (added) {
        retranslate_first_ = addr;
        retranslate_end_ = addr + size;
        stop(event::resume);
    }
    return added;
}

uint64_t board::limit() const
{
    const uint64_t n = setup_->max_instructions;
    return n > UINT64_MAX - monitor_instructions_ ? UINT64_MAX : n + monitor_instructions_;
}

// The block hook's one rare branch: the instruction limit, or the end of the
// short run that lets Unicorn drop a deleted hook.
void board::checkpoint()
{
    if (interrupted_) {
        stop(event::interrupted);
        return;
    }
    if (release_pending_) {
        release_pending_ = false;
        next_check_ = limit();
        stop(event::resume);
        return;
    }
    stop(event::error, "instruction limit of " + std::to_string(setup_->max_instructions) +
                           " reached (--max-instructions N raises it)");
}

void board::interrupt(const char* why)
{
    interrupted_ = why;
    next_check_ = 0;
}

void board::stop(event e, const std::string& why)
{
    if (event_ == event::none || event_ == event::resume) {
        event_ = e;
        why_ = why;
    }
    uc_emu_stop(uc_);
}

// A stop leaves the rest of the block counted but not run.
uint64_t board::executed_before(uint32_t pc) const
{
    if (pc - last_block_ < last_size_)
        return instructions_ - words_of(last_block_ + last_size_ - pc);
    return instructions_;
}

cpu_state board::read_cpu()
{
    cpu_state s;
    for (unsigned i = 1; i < 32; i++)
        uc_reg_read(uc_, UC_MIPS_REG_0 + i, &s.gpr[i]);
    uc_reg_read(uc_, UC_MIPS_REG_PC, &s.pc);
    uc_reg_read(uc_, UC_MIPS_REG_CP0_STATUS, &s.status);
    return s;
}

void board::record_cache(unsigned op, uint32_t address)
{
    phase_record& p = result_->phases[int(phase_)];
    const uint32_t line = address & ~(cache_line_size - 1);
    p.cache_ops++;
    if (op == cache_hit_wb_inv_d) {
        if (p.d_pending)
            p.cache_ordered = false;
        p.d_pending = true;
        p.d_line = line;
    } else if (op == cache_hit_inv_i && p.d_pending && p.d_line == line) {
        p.d_pending = false;
        if (p.cache_lines == 0)
            p.cache_first = line;
        else if (line != p.cache_last + cache_line_size)
            p.cache_ordered = false;
        p.cache_last = line;
        p.cache_lines++;
    } else {
        p.cache_ordered = false;
        p.d_pending = false;
    }
    if (setup_->cache_log)
        fprintf(setup_->cache_log, "%s 0x%02x 0x%08x\n", phase_name(phase_), op, address);
}

// A hook on each stretch of the address space that no writable range
// covers, so that allowed stores, the decoder's among them, call nothing.
void board::add_write_guards()
{
    std::vector<board_setup::range> allowed = setup_->writable;
    allowed.push_back({setup_->link_first, setup_->globals_end});
    allowed.push_back({uart_base, uart_base + page_size});
    std::sort(allowed.begin(), allowed.end(), [](auto& x, auto& y) { return x.first < y.first; });
    uc_hook h;
    uint64_t from = 0;
    for (const board_setup::range& a : allowed) {
        if (a.first > from)
            uc_hook_add(uc_, &h, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(hooks::forbidden_store), this, from,
                        a.first - 1);
        from = std::max<uint64_t>(from, a.end);
    }
    if (from <= 0xffffffff)
        uc_hook_add(uc_, &h, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(hooks::forbidden_store), this, from,
                    0xffffffff);
    uc_hook_add(uc_, &h, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(hooks::image_store), this, setup_->link_first,
                setup_->globals - 1);
}

// Unicorn's register interface does not reach Config, so a few instructions
// of the simulator's own read it, where the boot monitor's lie, and the bytes
// they stood on are put back.
void board::read_cp0(board_result& r)
{
    uint8_t* at = ram(setup_->monitor_at + cp0_snippet, 20);
    if (!at)
        return;
    uint8_t saved[20];
    memcpy(saved, at, sizeof saved);
    const uint32_t code[] = {mips::mfc0(mips::t0, CP0_CONFIG), mips::mfc0(mips::t1, CP0_STATUS),
                             mips::mfc0(mips::t2, CP0_BADVADDR), mips::branch_to_self, mips::nop};
    for (int i = 0; i < 5; i++)
        put_word(at + 4 * i, code[i]);
    const event saved_event = event_;
    const uint64_t saved_count = instructions_;
    event_ = event::none;
    instructions_ = monitor_instructions_ = 0;
    const uint32_t first = setup_->monitor_at + cp0_snippet;
    if (uc_emu_start(uc_, first, first + 12, 1000000, 0) == UC_ERR_OK && event_ == event::none) {
        uint32_t status;
        uc_reg_read(uc_, UC_MIPS_REG_0 + mips::t0, &r.config);
        uc_reg_read(uc_, UC_MIPS_REG_0 + mips::t1, &status);
        uc_reg_read(uc_, UC_MIPS_REG_0 + mips::t2, &r.badvaddr);
        r.cp0_known = status == r.final.status;
    }
    memcpy(at, saved, sizeof saved);
    event_ = saved_event;
    instructions_ = saved_count;
}

board_result board::run(const board_setup& s)
{
    board_result r;
    setup_ = &s;
    result_ = &r;
    event_ = event::none;
    phase_ = s.first_phase;
    watch_link_entry_ = !s.have_boot_main && s.first_phase == phase::startup;
    instructions_ = monitor_instructions_ = 0;
    next_check_ = limit();
    release_pending_ = false;
    for (uint64_t& m : phase_mark_)
        m = 0;
    last_block_ = last_size_ = prev_block_ = 0;
    code_span_ = uint32_t(s.decoder_words.size() * 4);
    memset(seen_, 0xff, sizeof seen_);   // no block starts at an odd address
    retranslate_first_ = retranslate_end_ = 0;
    lsr_next_ = 0;
    thr_empty_ = true;

    uc_hook h;
    uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(hooks::monitor_jump), this, s.monitor_at + monitor_jump,
                s.monitor_at + monitor_jump);
    uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(hooks::kernel_entry), this, s.kernel_entry,
                s.kernel_entry);
    if (s.have_boot_main)
        uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(hooks::boot_main), this, s.boot_main, s.boot_main);
    move_hook_ = 0;
    if (s.watch_move)
        uc_hook_add(uc_, &move_hook_, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(hooks::move_store), this,
                    s.link_first, s.globals_end - 1);
    if (!s.writable.empty())
        add_write_guards();

    const uint32_t monitor[] = {
        mips::lui(mips::t0, s.config >> 16), mips::ori(mips::t0, mips::t0, s.config), mips::mtc0(mips::t0, CP0_CONFIG),
        mips::lui(mips::t0, s.status >> 16), mips::ori(mips::t0, mips::t0, s.status), mips::mtc0(mips::t0, CP0_STATUS),
        mips::ehb, mips::mfc0(mips::t1, CP0_CONFIG), mips::mfc0(mips::t2, CP0_STATUS),
        mips::lui(mips::t9, s.entry >> 16), mips::ori(mips::t9, mips::t9, s.entry), mips::jalr(mips::t9), mips::nop,
        mips::branch_to_self, mips::nop,
    };
    static_assert(sizeof monitor / 4 * 4 - 8 == monitor_return && monitor_return - 8 == monitor_jump);
    uint8_t* at = ram(s.monitor_at, sizeof monitor);
    for (size_t i = 0; at && i < sizeof monitor / 4; i++)
        put_word(at + 4 * i, monitor[i]);
    for (unsigned i = 1; i < 32; i++)
        uc_reg_write(uc_, UC_MIPS_REG_0 + i, &s.gpr[i]);

    const auto started = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
    uint32_t pc = s.monitor_at;
    for (;;) {
        if (interrupted_) {
            r.stop = stop_kind::interrupted;
            r.error = interrupted_;
            break;
        }
        uint64_t timeout_us = 0;
        if (s.timeout_seconds > 0) {
            const double left = s.timeout_seconds - elapsed();
            timeout_us = left > 1e-6 ? uint64_t(left * 1e6) : 1;
        }
        event_ = event::none;
        const uc_err err = uc_emu_start(uc_, pc, 0, timeout_us, 0);
        uc_reg_read(uc_, UC_MIPS_REG_PC, &pc);
        if (event_ != event::none && !retranslate_end_)   // a block to translate anew was not counted
            instructions_ = executed_before(pc);
        if (event_ == event::resume || event_ == event::interrupted) {
            if (retranslate_end_) {
                uc_ctl_remove_cache(uc_, retranslate_first_, retranslate_end_);
                retranslate_first_ = retranslate_end_ = 0;
            }
            if (move_hook_ && phase_ != phase::startup) {
                // Unicorn lets a deleted hook go only at the end of a run: make the next one short.
                // (A run from an address to itself would do, but leaves Unicorn unable to stop
                // later and blind to code overwritten after it.)
                uc_hook_del(uc_, move_hook_);
                move_hook_ = 0;
                release_pending_ = true;
                next_check_ = 0;
            }
            continue;
        }
        if (event_ == event::handoff && s.run_kernel)
            continue;
        if (event_ == event::handoff || event_ == event::halt) {
            r.stop = event_ == event::handoff ? stop_kind::handoff : stop_kind::halt;
            break;
        }
        r.stop = stop_kind::error;
        if (event_ == event::error)
            r.error = why_;
        else if (err != UC_ERR_OK)
            r.error = std::string("unicorn: ") + uc_strerror(err) + " (in the block at " + hex(last_block_) + ")";
        else
            r.error = "timeout of " + std::to_string(s.timeout_seconds) + " s reached";
        break;
    }
    r.seconds = elapsed();
    r.final = read_cpu();
    r.final.pc = r.exception ? last_block_ : pc;
    r.instructions = instructions_ - monitor_instructions_;
    for (int p = 0; p < phase_count; p++) {
        uint64_t end = instructions_;
        for (int q = p + 1; q <= int(phase_); q++)
            if (phase_mark_[q]) {
                end = phase_mark_[q];
                break;
            }
        r.phases[p].instructions = p <= int(phase_) && p >= int(s.first_phase) ? end - phase_mark_[p] : 0;
        if (r.phases[p].d_pending)
            r.phases[p].cache_ordered = false;
    }
    fflush(s.console);
    read_cp0(r);
    setup_ = nullptr;
    result_ = nullptr;
    return r;
}
