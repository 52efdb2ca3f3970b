// What a run of a loader is watched for, built from the layout of the linked
// image: its phases, the cache maintenance and barriers of each, the
// instructions spent in the decoder, the state at boot_main and at the
// hand-off to the kernel, and its stores (store_guard).
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <set>
#include <vector>

#include "boot/layout.h"
#include "machine.h"
#include "phase.h"
#include "store_guard.h"

constexpr uint32_t globals_words = GLOBALS_SIZE / 4;

struct probe_setup {
    phase first_phase = phase::startup;
    uint32_t kernel_entry = 0;
    uint32_t link_first = 0, link_end = 0;   // the image at its link address
    bool have_boot_main = false;
    uint32_t boot_main = 0;
    guard_setup stores;
    uint32_t code_first = 0;   // one flag per instruction word from here: inside the decoder
    std::vector<uint8_t> decoder_words;
    bool run_kernel = false;
    FILE* cache_log = nullptr;
};

struct probe_record {
    phase_record phases[phase_count];
    bool boot_main_reached = false;
    cpu_state at_boot_main;
    uint32_t globals_at_boot_main[globals_words] = {};
    bool handoff = false;
    cpu_state at_handoff;
    uint32_t handoff_from = 0;   // the block that jumped to the kernel
    uint64_t decoder_instructions = 0;
    store_counts stores;
    size_t instruction_hooks = 0;   // cache, sync and ehb instructions hooked, each as first met
};

class probes final : public run_listener {
public:
    probes(machine& m, const probe_setup& s, probe_record& out);

    bool discover(uint32_t addr, uint32_t size) override;
    void block(uint32_t addr, uint32_t words) override;
    void resumed() override;
    bool go_on_after_pause() override { return s_.run_kernel; }

    // The instructions of each phase, once the run has ended.
    void finish();

private:
    friend struct probe_hooks;
    void enter(phase p, uint64_t mark);
    void instruction(uint32_t w);

    machine& m_;
    const probe_setup& s_;
    probe_record& out_;
    hook_set hooks_;
    phase phase_;
    store_guard stores_;
    std::set<uint32_t> hooked_;
    bool watch_link_entry_;   // no boot_main known: the boot phase begins at the link address
    uint64_t phase_mark_[phase_count] = {};
    uint32_t code_span_;
};
