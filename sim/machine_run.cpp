// The machine's run: Unicorn started again and again from where it stopped,
// each stop taken as the end of the run or as a chance to change something
// (hooks, translations) between two starts.
#include <algorithm>
#include <chrono>

#include "hex.h"
#include "machine.h"

void machine::begin(run_listener& listener, const run_limits& limits)
{
    listener_ = &listener;
    limits_ = limits;
    event_ = event::none;
    exception_ = nullptr;
    instructions_ = origin_ = 0;
    next_check_ = limit();
    release_pending_ = false;
    last_block_ = last_size_ = prev_block_ = 0;
    forget_blocks();   // no block starts at an odd address
    retranslate_first_ = retranslate_end_ = 0;
}

void machine::after_resume()
{
    if (retranslate_end_) {
        uc_ctl_remove_cache(uc_, retranslate_first_, retranslate_end_);
        retranslate_first_ = retranslate_end_ = 0;
    }
    listener_->resumed();
}

std::string machine::end_reason(uc_err err) const
{
    if (event_ == event::error)
        return why_;
    if (err != UC_ERR_OK)
        return std::string("unicorn: ") + uc_strerror(err) + " (in the block at " + hex(last_block_) + ")";
    return "timeout of " + std::to_string(limits_.timeout_seconds) + " s reached";
}

machine_run machine::run(uint32_t pc, run_listener& listener, const run_limits& limits)
{
    begin(listener, limits);
    machine_run r;
    const auto started = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
    for (;;) {
        if (interrupted_) {
            r.how = machine_run::end::interrupted;
            r.error = interrupted_;
            break;
        }
        uint64_t timeout_us = 0;
        if (limits.timeout_seconds > 0) {
            const double left = limits.timeout_seconds - elapsed();
            timeout_us = left > 1e-6 ? uint64_t(left * 1e6) : 1;
        }
        event_ = event::none;
        const uc_err err = uc_emu_start(uc_, pc, 0, timeout_us, 0);
        uc_reg_read(uc_, UC_MIPS_REG_PC, &pc);
        if (event_ != event::none && !retranslate_end_)   // a block to translate anew was not counted
            instructions_ = executed_before(pc);
        if (event_ == event::resume || event_ == event::interrupted) {
            after_resume();
            continue;
        }
        if (event_ == event::pause && listener.go_on_after_pause())
            continue;
        if (event_ == event::pause || event_ == event::halt) {
            r.how = event_ == event::pause ? machine_run::end::pause : machine_run::end::halt;
            break;
        }
        r.how = machine_run::end::error;
        r.error = end_reason(err);
        break;
    }
    r.seconds = elapsed();
    r.final = read_cpu();
    r.final.pc = exception_ ? last_block_ : pc;
    if (exception_) {
        r.exception = true;
        r.exception_kind = exception_->name;
        r.exception_sets_badvaddr = exception_->sets_badvaddr;
    }
    r.instructions = instructions_ - origin_;
    listener_ = nullptr;
    return r;
}

bool machine::run_snippet(uint32_t first, uint32_t until)
{
    constexpr uint64_t timeout_us = 1000000;   // a snippet takes a few instructions
    const event saved_event = event_;
    const uint64_t saved_count = instructions_;
    event_ = event::none;
    instructions_ = origin_ = 0;
    const bool ran = uc_emu_start(uc_, first, until, timeout_us, 0) == UC_ERR_OK && event_ == event::none;
    event_ = saved_event;
    instructions_ = saved_count;
    return ran;
}

hook_set::~hook_set()
{
    for (uc_hook h : hooks_)
        uc_hook_del(m_.engine(), h);
}

void hook_set::release(uc_hook h)
{
    hooks_.erase(std::remove(hooks_.begin(), hooks_.end(), h), hooks_.end());
    m_.release_hook(h);
}
