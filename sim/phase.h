// The phases of a loader's run and what is recorded in each: instructions,
// barriers and cache maintenance, the last checked line by line.
#pragma once
#include <stdint.h>
#include <stdio.h>

// Start-up runs until boot_main begins, boot until the jump to the kernel.
enum class phase { startup, boot, kernel };
constexpr int phase_count = 3;
const char* phase_name(phase p);

struct phase_record {
    uint64_t instructions = 0;
    uint64_t cache_ops = 0;
    uint64_t cache_lines = 0;   // Hit_Writeback_Inv_D then Hit_Invalidate_I on one line
    uint32_t cache_first = 0;   // line addresses
    uint32_t cache_last = 0;
    // Every op belongs to such a pair and each pair's line is one line above the last one's.
    bool cache_ordered = true;
    uint64_t syncs = 0;
    uint64_t ehbs = 0;
    bool d_pending = false;   // a Hit_Writeback_Inv_D waiting for its Hit_Invalidate_I
    uint32_t d_line = 0;
};

// One cache instruction's operation and effective address.
void record_cache(phase_record& p, unsigned op, uint32_t address);
