// Cache maintenance as the loader must do it: each line written back and
// invalidated in the data cache, then invalidated in the instruction cache,
// the lines in ascending order.
#include "phase.h"

#include "hw/cache.h"

const char* phase_name(phase p)
{
    switch (p) {
    case phase::startup: return "startup";
    case phase::boot: return "boot";
    case phase::kernel: return "kernel";
    }
    return "?";
}

void record_cache(phase_record& p, unsigned op, uint32_t address)
{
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
}
