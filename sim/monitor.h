// The boot monitor's part: a few instructions of its own in a page of RAM
// that set Config and Status, read them back and jump to the entry with the
// boot arguments, ra left at a branch to itself so an image that returns is
// caught; after the run, the same page reads coprocessor 0 back.
#pragma once
#include <stdint.h>

#include "machine.h"

// sp at entry lies this far below the monitor's page, for an image that expects a frame.
constexpr uint32_t monitor_stack_frame = 16;

struct monitor_setup {
    uint32_t at = 0;   // a page of RAM, kseg0 or kseg1
    uint32_t entry = 0;
    uint32_t status = 0;
    uint32_t config = 0;
    uint32_t gpr[32] = {};   // at entry; the monitor's own instructions use t0 to t2, t9 and ra
};

struct monitor_record {
    uint32_t entry_status = 0, entry_config = 0;   // as the monitor read them back
    bool cp0_known = false;                        // read back by instructions of the simulator's own
    uint32_t config = 0, badvaddr = 0;
};

class boot_monitor {
public:
    // Writes the monitor's instructions and the registers it leaves.
    boot_monitor(machine& m, const monitor_setup& s, monitor_record& out);

    uint32_t start() const { return at_; }
    // Config and BadVAddr as the run left them, if Status reads back as final_status.
    void read_cp0(uint32_t final_status);

private:
    friend struct monitor_hooks;

    machine& m_;
    uint32_t at_;
    monitor_record& out_;
    hook_set hooks_;
};
