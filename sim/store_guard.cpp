// The store hooks: one over the move's range, and guards over every stretch
// of the address space that no writable range covers, so that allowed
// stores, the decoder's among them, call nothing.
#include "store_guard.h"

#include <algorithm>

#include "hex.h"
#include "hw/uart.h"

namespace {

constexpr uint64_t address_space_end = 0x100000000;

}   // namespace

struct guard_hooks {
    static void move(uc_engine*, uc_mem_type, uint64_t address, int, int64_t, void* user)
    {
        store_guard& g = *static_cast<store_guard*>(user);
        if (uint32_t(address) < g.s_.globals)
            g.out_.copy++;
        else
            g.out_.globals++;
    }

    static void forbidden(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t, void* user)
    {
        store_guard& g = *static_cast<store_guard*>(user);
        if (g.phase_ != phase::kernel)
            g.fault(address, size, ", outside the regions the loader may write");
    }

    static void image(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t, void* user)
    {
        store_guard& g = *static_cast<store_guard*>(user);
        if (g.phase_ == phase::startup)
            return;
        for (const address_range& w : g.s_.writable)
            if (address - w.first < w.end - w.first)
                return;
        g.fault(address, size, " into the image at its link address, after start-up");
    }
};

store_guard::store_guard(machine& m, hook_set& hooks, const guard_setup& s, const phase& current, store_counts& out)
    : m_(m), hooks_(hooks), s_(s), phase_(current), out_(out)
{
    if (s.count_move)
        move_hook_ = hooks.add(UC_HOOK_MEM_WRITE, guard_hooks::move, this, s.link_first, s.globals_end - 1);
    if (!s.writable.empty())
        add_guards();
}

void store_guard::stop_counting()
{
    hooks_.release(move_hook_);
    move_hook_ = 0;
}

void store_guard::add_guards()
{
    std::vector<address_range> allowed = s_.writable;
    allowed.push_back({s_.link_first, s_.globals_end});
    allowed.push_back({uart_base, uart_base + page_size});
    std::sort(allowed.begin(), allowed.end(), [](auto& x, auto& y) { return x.first < y.first; });
    uint64_t from = 0;
    for (const address_range& a : allowed) {
        if (a.first > from)
            hooks_.add(UC_HOOK_MEM_WRITE, guard_hooks::forbidden, this, from, a.first - 1);
        from = std::max<uint64_t>(from, a.end);
    }
    if (from < address_space_end)
        hooks_.add(UC_HOOK_MEM_WRITE, guard_hooks::forbidden, this, from, address_space_end - 1);
    hooks_.add(UC_HOOK_MEM_WRITE, guard_hooks::image, this, s_.link_first, s_.globals - 1);
}

void store_guard::fault(uint64_t address, int size, const char* where)
{
    m_.fail("store of " + std::to_string(size) + " bytes at " + hex(uint32_t(address)) + where + " (in the block at " +
            hex(m_.last_block()) + ")");
}
