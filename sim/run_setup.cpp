// The boot monitor's registers, and the probes' ranges, as the layout gives them.
#include "run_setup.h"

#include <cstring>

#include "hex.h"
#include "hw/mips32.h"
#include "mips.h"

namespace {

void check_monitor_page(machine& m, uint32_t at, const loaded_image& image)
{
    if (!in_kseg01(at) || at % page_size || !m.ram(at, page_size))
        fail("the monitor's page must be a whole page of RAM in kseg0 or kseg1");
    const uint32_t phys = at & KSEG_PHYS_MASK;
    for (const placed& p : image.pieces)
        if ((p.addr & KSEG_PHYS_MASK) < phys + page_size && phys < (p.addr & KSEG_PHYS_MASK) + p.len)
            fail("the image overlaps the monitor's page; move it with --monitor-at");
    // Entered there, the monitor would run its own jump again and again, each
    // time starting the count, and so the instruction limit, anew.
    const uint32_t entry = in_kseg01(image.entry) ? image.entry & KSEG_PHYS_MASK : image.entry;
    if (entry - phys < page_size)
        fail("the entry " + hex(image.entry) + " lies in the monitor's page; move it with --monitor-at");
}

void enter_as_startup_leaves(machine& m, const loader_layout& l, monitor_setup& s)
{
    s.status = (s.status | STATUS_CU0) & ~status_low_bits;
    s.config = (s.config & ~CONFIG_K0) | CCA_CACHEABLE_NONCOHERENT;
    s.gpr[mips::sp] = l.initial_sp;
    uint8_t* g = m.ram(l.globals, l.globals_end - l.globals);
    if (!g)
        fail("the globals block lies outside RAM");
    memset(g, 0, l.globals_end - l.globals);
}

}   // namespace

monitor_setup make_monitor_setup(machine& m, const options& o, const loaded_image& image)
{
    monitor_setup s;
    s.at = o.have_monitor_at ? o.monitor_at : KSEG0 + o.ram - page_size;
    check_monitor_page(m, s.at, image);
    s.entry = image.entry;
    s.status = o.status;
    s.config = o.config;
    for (unsigned n = 1; n < 32; n++)
        s.gpr[n] = seeded_register(n);
    s.gpr[mips::sp] = s.at - monitor_stack_frame;
    for (int k = 0; k < 4; k++)
        if (o.have_args)
            s.gpr[mips::a0 + k] = o.args[k];
    for (const auto& [n, v] : o.regs)
        s.gpr[n] = v;
    return s;
}

probe_setup make_probe_setup(machine& m, const options& o, const loader_layout& l, const loaded_image& image,
                             monitor_setup& monitor)
{
    probe_setup s;
    s.kernel_entry = l.kernel_load_address;
    s.link_first = l.link_address;
    s.link_end = l.known ? l.image_end : l.link_address + image.pieces.front().len;
    s.run_kernel = o.run_kernel;
    s.stores.link_first = l.link_address;
    if (!l.known)
        return s;
    s.have_boot_main = true;
    s.boot_main = l.boot_main;
    s.stores.globals = l.globals;
    s.stores.globals_end = l.globals_end;
    s.stores.count_move = !o.enter_boot_main;
    for (const region& w : o.writable)
        s.stores.writable.push_back({w.addr, w.addr + w.len});
    if (o.enter_boot_main) {
        s.first_phase = phase::boot;
        enter_as_startup_leaves(m, l, monitor);
    }
    const decoder_map d = map_decoder(l);
    s.code_first = d.code_first;
    s.decoder_words = d.words;
    return s;
}
