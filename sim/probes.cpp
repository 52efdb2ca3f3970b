// The probes' hooks. Unicorn runs cache, sync and ehb as no-ops, so they are
// seen through hooks on their exact addresses, found as each block is first
// met; boot_main and the kernel's entry are hooked where the layout puts them.
#include "probes.h"

#include <cstring>

#include "mips.h"

struct probe_hooks {
    static void instruction(uc_engine*, uint64_t address, uint32_t, void* user)
    {
        probes& p = *static_cast<probes*>(user);
        // The code may have been overwritten since it was scanned: go by what is there now.
        p.instruction(p.m_.word(uint32_t(address)));
    }

    static void boot_main(uc_engine*, uint64_t address, uint32_t, void* user)
    {
        probes& p = *static_cast<probes*>(user);
        probe_record& r = p.out_;
        if (r.boot_main_reached)
            return;
        r.boot_main_reached = true;
        r.at_boot_main = p.m_.read_cpu();
        for (uint32_t i = 0; i < globals_words; i++)
            r.globals_at_boot_main[i] = p.m_.word(p.s_.stores.globals + 4 * i);
        if (p.phase_ == phase::startup)
            p.enter(phase::boot, p.m_.executed_before(uint32_t(address)));
        if (p.stores_.counting())
            p.m_.restart();   // to take the store hook away
    }

    static void kernel_entry(uc_engine*, uint64_t address, uint32_t, void* user)
    {
        probes& p = *static_cast<probes*>(user);
        if (p.phase_ != phase::boot)
            return;   // start-up itself, entered at the kernel load address
        probe_record& r = p.out_;
        r.handoff = true;
        r.at_handoff = p.m_.read_cpu();
        r.handoff_from = p.m_.previous_block();
        p.enter(phase::kernel, p.m_.executed_before(uint32_t(address)));
        // The kernel now lies where the image was placed: its blocks are new whatever their addresses.
        p.m_.forget_blocks();
        p.m_.pause();
    }
};

probes::probes(machine& m, const probe_setup& s, probe_record& out)
    : m_(m), s_(s), out_(out), hooks_(m), phase_(s.first_phase), stores_(m, hooks_, s.stores, phase_, out.stores),
      watch_link_entry_(!s.have_boot_main && s.first_phase == phase::startup),
      code_span_(uint32_t(s.decoder_words.size() * 4))
{
    hooks_.add(UC_HOOK_CODE, probe_hooks::kernel_entry, this, s.kernel_entry, s.kernel_entry);
    if (s.have_boot_main)
        hooks_.add(UC_HOOK_CODE, probe_hooks::boot_main, this, s.boot_main, s.boot_main);
}

void probes::enter(phase p, uint64_t mark)
{
    phase_mark_[int(p)] = mark;
    phase_ = p;
}

// A block met for the first time: its cache, sync and ehb instructions hooked.
bool probes::discover(uint32_t addr, uint32_t size)
{
    bool added = false;
    for (uint32_t a = addr; a - addr < size; a += 4) {
        const uint32_t w = m_.word(a);
        if (!(mips::is_cache(w) || mips::is_sync(w) || mips::is_ehb(w)) || !hooked_.insert(a).second)
            continue;
        hooks_.add(UC_HOOK_CODE, probe_hooks::instruction, this, a, a);
        added = true;
    }
    out_.instruction_hooks = hooked_.size();
    return added;
}

void probes::instruction(uint32_t w)
{
    phase_record& p = out_.phases[int(phase_)];
    if (mips::is_cache(w)) {
        const uint32_t address = m_.reg(mips::rs(w)) + uint32_t(mips::simm16(w));
        record_cache(p, mips::rt(w), address);
        if (s_.cache_log)
            fprintf(s_.cache_log, "%s 0x%02x 0x%08x\n", phase_name(phase_), mips::rt(w), address);
    } else if (mips::is_sync(w)) {
        p.syncs++;
    } else if (mips::is_ehb(w)) {
        p.ehbs++;
    }
}

void probes::block(uint32_t addr, uint32_t words)
{
    if (addr - s_.code_first < code_span_ && s_.decoder_words[(addr - s_.code_first) >> 2])
        out_.decoder_instructions += words;
    if (watch_link_entry_ && addr - s_.link_first < s_.link_end - s_.link_first) {
        watch_link_entry_ = false;
        enter(phase::boot, m_.instructions() - words);
    }
}

void probes::resumed()
{
    if (stores_.counting() && phase_ != phase::startup)
        stores_.stop_counting();
}

void probes::finish()
{
    phase_mark_[int(s_.first_phase)] = m_.count_origin();
    for (int p = 0; p < phase_count; p++) {
        uint64_t end = m_.instructions();
        for (int q = p + 1; q <= int(phase_); q++)
            if (phase_mark_[q]) {
                end = phase_mark_[q];
                break;
            }
        out_.phases[p].instructions = p <= int(phase_) && p >= int(s_.first_phase) ? end - phase_mark_[p] : 0;
        if (out_.phases[p].d_pending)
            out_.phases[p].cache_ordered = false;
    }
}
