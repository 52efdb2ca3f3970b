// The machine behind boardsim. Everything that runs often (the decoder) goes
// hook-free but for one cheap hook per block, which counts the block, finds a
// halt and, rarely, checks the limit and a pending interruption.
#include "machine.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "hex.h"
#include "hw/mips32.h"
#include "mips.h"

namespace {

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

}   // namespace

// Unicorn numbers the MIPS exceptions as QEMU does; the address errors and
// the TLB's exceptions are those that set BadVAddr.
const exception_kind& exception_of(uint32_t n)
{
    static const exception_kind kinds[] = {
        {"reset", false},
        {"soft reset", false},
        {"debug single step", false},
        {"debug interrupt", false},
        {"debug data break (load)", false},
        {"debug data break (store)", false},
        {"NMI", false},
        {"machine check", false},
        {"interrupt", false},
        {"deferred watch", false},
        {"debug instruction break", false},
        {"instruction watch", false},
        {"address error (load or fetch)", true},
        {"address error (store)", true},
        {"TLB (fetch)", true},
        {"bus error (fetch)", false},
        {"debug breakpoint", false},
        {"syscall", false},
        {"break", false},
        {"coprocessor unusable", false},
        {"reserved instruction", false},
        {"overflow", false},
        {"trap", false},
        {"floating point", false},
        {"data watch", false},
        {"TLB modified", true},
        {"TLB miss (load or fetch)", true},
        {"TLB miss (store)", true},
        {"bus error (data)", false},
    };
    static const exception_kind other{"other", false};
    return n < sizeof kinds / sizeof kinds[0] ? kinds[n] : other;
}

namespace {

// Instructions are counted as words of code: exact for MIPS32, and for
// MIPS16e the words its 16- and 32-bit instructions fill, rounded up.
constexpr uint32_t words_of(uint32_t bytes) { return (bytes + 3) / 4; }

}   // namespace

// Unicorn's callbacks, with the machine as their user data.
struct machine_hooks {
    static void block(uc_engine*, uint64_t address, uint32_t size, void* user)
    {
        static_cast<machine*>(user)->on_block(uint32_t(address), size);
    }

    static bool unmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* user)
    {
        machine& m = *static_cast<machine*>(user);
        const char* what = type == UC_MEM_FETCH_UNMAPPED ? "fetch" : type == UC_MEM_WRITE_UNMAPPED ? "store" : "load";
        m.fail(std::string("stray ") + what + " of " + std::to_string(size) + " bytes at " + hex(uint32_t(address)) +
               ", outside RAM and the UART (in the block at " + hex(m.last_block_) + ")");
        return false;
    }

    static void exception(uc_engine*, uint32_t number, void* user)
    {
        machine& m = *static_cast<machine*>(user);
        m.exception_ = &exception_of(number);
        m.fail("processor exception " + std::to_string(number) + ", " + m.exception_->name + " (in the block at " +
               hex(m.last_block_) + ")");
    }
};

machine::machine(uint32_t ram_size) : ram_size_(ram_size), seen_(new uint32_t[seen_slots])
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
        uc_hook_add(uc_, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(machine_hooks::block), this, 1, 0) != UC_ERR_OK ||
        uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void*>(machine_hooks::exception), this, 1, 0) !=
            UC_ERR_OK ||
        uc_hook_add(uc_, &h, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(machine_hooks::unmapped), this, 1, 0) !=
            UC_ERR_OK)
        fault_ = "unicorn: cannot map the board's memory";
}

machine::~machine()
{
    if (uc_)
        uc_close(uc_);
    if (ram_)
        munmap(ram_, ram_size_);
}

uint8_t* machine::ram(uint32_t addr, uint32_t len)
{
    uint32_t phys;
    if (!physical(addr, phys) || phys >= ram_size_ || len > ram_size_ - phys)
        return nullptr;
    return ram_ + phys;
}

uint32_t machine::word(uint32_t addr)
{
    const uint8_t* p = ram(addr, 4);
    return p ? uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3] : 0;
}

bool machine::put_words(uint32_t addr, const uint32_t* words, size_t count)
{
    uint8_t* p = ram(addr, uint32_t(count * 4));
    for (size_t i = 0; p && i < count; i++, p += 4) {
        p[0] = uint8_t(words[i] >> 24);
        p[1] = uint8_t(words[i] >> 16);
        p[2] = uint8_t(words[i] >> 8);
        p[3] = uint8_t(words[i]);
    }
    return p != nullptr;
}

uint32_t machine::reg(unsigned n)
{
    uint32_t v = 0;
    uc_reg_read(uc_, UC_MIPS_REG_0 + n, &v);
    return v;
}

void machine::set_regs(const uint32_t gpr[32])
{
    for (unsigned i = 1; i < 32; i++)
        uc_reg_write(uc_, UC_MIPS_REG_0 + i, &gpr[i]);
}

cpu_state machine::read_cpu()
{
    cpu_state s;
    for (unsigned i = 1; i < 32; i++)
        s.gpr[i] = reg(i);
    uc_reg_read(uc_, UC_MIPS_REG_PC, &s.pc);
    uc_reg_read(uc_, UC_MIPS_REG_CP0_STATUS, &s.status);
    return s;
}

void machine::set_own_code(uint32_t first, uint32_t size)
{
    own_first_ = first;
    own_size_ = size;
}

void machine::trap_halt(uint32_t addr, const std::string& why)
{
    trap_ = addr;
    trap_why_ = why;
    trap_set_ = true;
}

void machine::on_block(uint32_t addr, uint32_t size)
{
    uint32_t& seen = seen_[(addr >> 2) & (seen_slots - 1)];
    if (seen != addr) {
        seen = addr;
        if (listener_ && addr - own_first_ >= own_size_ && listener_->discover(addr, size)) {
            retranslate_first_ = addr;
            retranslate_end_ = addr + size;
            stop(event::resume);
            return;
        }
    }
    const uint32_t n = words_of(size);
    instructions_ += n;
    const bool again = addr == last_block_;
    prev_block_ = last_block_;
    last_block_ = addr;
    last_size_ = size;
    if (listener_)
        listener_->block(addr, n);
    if (again && halts(addr, size)) {
        if (trap_set_ && addr == trap_)
            stop(event::error, trap_why_);
        else
            stop(event::halt);
        return;
    }
    if (instructions_ >= next_check_)
        checkpoint();
}

// A block of no-ops ending in an unconditional branch back to its start
// (with a no-op in the delay slot), or MIPS16e's lone b . : a loop that
// nothing but a reset leaves.
bool machine::halts(uint32_t addr, uint32_t size)
{
    if (size == 2) {
        const uint8_t* p = ram(addr, 2);
        return p && (p[0] << 8 | p[1]) == mips::mips16_branch_to_self;
    }
    const uint32_t n = size >> 2;
    if (n < 2)
        return false;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t w = word(addr + 4 * i);
        uint32_t target;
        if (i == n - 2 ? !mips::unconditional_target(w, addr + 4 * i, target) || target != addr : w != mips::nop)
            return false;
    }
    return true;
}

uint64_t machine::limit() const
{
    const uint64_t n = limits_.max_instructions;
    return n > UINT64_MAX - origin_ ? UINT64_MAX : n + origin_;
}

// The block hook's one rare branch: the instruction limit, or the end of the
// short run that lets Unicorn drop a deleted hook.
void machine::checkpoint()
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
    stop(event::error,
         "instruction limit of " + std::to_string(limits_.max_instructions) +
             " reached (--max-instructions N raises it)");
}

void machine::interrupt(const char* why)
{
    interrupted_ = why;
    next_check_ = 0;
}

void machine::stop(event e, const std::string& why)
{
    if (event_ == event::none || event_ == event::resume) {
        event_ = e;
        why_ = why;
    }
    uc_emu_stop(uc_);
}

void machine::forget_blocks() { memset(seen_.get(), 0xff, seen_slots * sizeof seen_[0]); }

// Unicorn lets a deleted hook go only at the end of a run: the next one is
// made short. (A run from an address to itself would do, but leaves Unicorn
// unable to stop later and blind to code overwritten after it.)
void machine::release_hook(uc_hook h)
{
    uc_hook_del(uc_, h);
    release_pending_ = true;
    next_check_ = 0;
}

// The count from which instructions are reported and the limit applies.
void machine::start_count_at(uint64_t n)
{
    origin_ = n;
    next_check_ = limit();
    // A signal taken before the line above asked for a checkpoint that it undid.
    if (interrupted_)
        next_check_ = 0;
}

// A stop leaves the rest of the block counted but not run.
uint64_t machine::executed_before(uint32_t pc) const
{
    if (pc - last_block_ < last_size_)
        return instructions_ - words_of(last_block_ + last_size_ - pc);
    return instructions_;
}
