// Watches the loader's stores: counts those of start-up's move and of the
// globals block's zeroing, and, when writable ranges are given, stops the run
// on any store the loader has no business making before the hand-off.
#pragma once
#include <stdint.h>

#include <vector>

#include "machine.h"
#include "phase.h"

struct address_range {
    uint32_t first, end;   // [first, end), as the loader addresses it
};

struct guard_setup {
    uint32_t link_first = 0;   // the image at its link address, up to the globals block
    uint32_t globals = 0, globals_end = 0;
    bool count_move = false;   // count stores into [link_first, globals_end) until boot_main
    // Unless empty, until the hand-off, stores may go only to the UART, to
    // these ranges, to the globals block and, during start-up, to the image
    // at its link address, [link_first, globals).
    std::vector<address_range> writable;
};

struct store_counts {
    uint64_t copy = 0, globals = 0;
};

class store_guard {
public:
    // current is the phase the run is in, as the probes keep it.
    store_guard(machine& m, hook_set& hooks, const guard_setup& s, const phase& current, store_counts& out);

    bool counting() const { return move_hook_ != 0; }
    // Takes the counting hook away, which slows every store.
    void stop_counting();

private:
    friend struct guard_hooks;
    void add_guards();
    void fault(uint64_t address, int size, const char* where);

    machine& m_;
    hook_set& hooks_;
    const guard_setup& s_;
    const phase& phase_;
    store_counts& out_;
    uc_hook move_hook_ = 0;
};
