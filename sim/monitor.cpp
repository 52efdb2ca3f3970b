// The boot monitor's instructions and the read-back of coprocessor 0.
#include "monitor.h"

#include <cstring>

#include "hw/mips32.h"
#include "mips.h"

namespace {

constexpr uint32_t monitor_jump = 44;     // the jalr
constexpr uint32_t monitor_return = 52;   // where ra points
constexpr uint32_t cp0_snippet = 64;      // the simulator's own read of coprocessor 0
constexpr uint32_t jump_and_slot = 2;     // instructions: the jalr and its delay slot
constexpr uint32_t snippet_reads = 3;     // the mfc0s before its branch to itself

}   // namespace

using namespace mips;

struct monitor_hooks {
    static void jump(uc_engine*, uint64_t address, uint32_t, void* user)
    {
        boot_monitor& b = *static_cast<boot_monitor*>(user);
        b.out_.entry_config = b.m_.reg(t1);
        b.out_.entry_status = b.m_.reg(t2);
        b.m_.start_count_at(b.m_.executed_before(uint32_t(address)) + jump_and_slot);
    }
};

boot_monitor::boot_monitor(machine& m, const monitor_setup& s, monitor_record& out)
    : m_(m), at_(s.at), out_(out), hooks_(m)
{
    const uint32_t code[] = {
        lui(t0, s.config >> 16),
        ori(t0, t0, s.config),
        mtc0(t0, CP0_CONFIG),
        lui(t0, s.status >> 16),
        ori(t0, t0, s.status),
        mtc0(t0, CP0_STATUS),
        ehb,
        mfc0(t1, CP0_CONFIG),
        mfc0(t2, CP0_STATUS),
        lui(t9, s.entry >> 16),
        ori(t9, t9, s.entry),
        jalr(t9),
        nop,
        branch_to_self,
        nop,
    };
    static_assert(sizeof code / 4 * 4 - 8 == monitor_return && monitor_return - 8 == monitor_jump);
    m.put_words(s.at, code, sizeof code / 4);
    m.set_regs(s.gpr);
    m.set_own_code(s.at, page_size);
    m.trap_halt(s.at + monitor_return, "the image returned to the boot monitor");
    hooks_.add(UC_HOOK_CODE, monitor_hooks::jump, this, s.at + monitor_jump, s.at + monitor_jump);
}

// Unicorn's register interface does not reach Config, so a few instructions
// of the simulator's own read it, where the monitor's lie, and the bytes they
// stood on are put back.
void boot_monitor::read_cp0(uint32_t final_status)
{
    const uint32_t first = at_ + cp0_snippet;
    const uint32_t code[] = {mfc0(t0, CP0_CONFIG), mfc0(t1, CP0_STATUS), mfc0(t2, CP0_BADVADDR), branch_to_self, nop};
    uint8_t* at = m_.ram(first, sizeof code);
    if (!at)
        return;
    uint8_t saved[sizeof code];
    memcpy(saved, at, sizeof saved);
    m_.put_words(first, code, sizeof code / 4);
    if (m_.run_snippet(first, first + 4 * snippet_reads)) {
        out_.config = m_.reg(t0);
        out_.badvaddr = m_.reg(t2);
        out_.cp0_known = m_.reg(t1) == final_status;
    }
    memcpy(at, saved, sizeof saved);
}
