// Writing the report, the figures of each room in turn.
#include "report.h"

#include <string>

#include "hex.h"
#include "mips.h"

namespace {

// What the report shows of a register set.
const int reported_regs[] = {4, 5, 6, 7, 29, 31, 16, 17, 18, 19, 20, 21, 22, 23, 30, 28, 26, 27};

void put(FILE* f, const std::string& key, const std::string& value)
{
    fprintf(f, "%s=%s\n", key.c_str(), value.c_str());
}
void put(FILE* f, const std::string& key, uint64_t value)
{
    fprintf(f, "%s=%llu\n", key.c_str(), (unsigned long long)value);
}
void put_hex(FILE* f, const std::string& key, uint32_t value) { put(f, key, hex(value)); }

void put_regs(FILE* f, const std::string& prefix, const cpu_state& s)
{
    for (int n : reported_regs)
        put_hex(f, prefix + mips::reg_names[n], s.gpr[n]);
    put_hex(f, prefix + "status", s.status);
}

const char* stop_name(stop_kind k)
{
    switch (k) {
    case stop_kind::handoff: return "handoff";
    case stop_kind::halt: return "halt";
    case stop_kind::error: return "error";
    case stop_kind::interrupted: return "interrupted";
    }
    return "?";
}

void put_stop(FILE* f, const run_result& r, uint32_t entry)
{
    const machine_run& m = r.machine;
    put(f, "stop", stop_name(r.stop));
    if (!stopped_well(r))
        put(f, "error", m.error);
    put_hex(f, "pc", m.final.pc);
    if (m.exception)
        put(f, "exception", m.exception_kind);
    put_regs(f, "", m.final);
    if (r.monitor.cp0_known)
        put_hex(f, "config", r.monitor.config);
    if (m.exception && m.exception_sets_badvaddr && r.monitor.cp0_known)
        put_hex(f, "badvaddr", r.monitor.badvaddr);
    put_hex(f, "entry", entry);
    put_hex(f, "entry_status", r.monitor.entry_status);
    put_hex(f, "entry_config", r.monitor.entry_config);
    put(f, "instructions", m.instructions);
    fprintf(f, "seconds=%.3f\n", m.seconds);
    put(f, "instructions_per_second", m.seconds > 0 ? uint64_t(m.instructions / m.seconds) : 0);
}

void put_phase(FILE* f, const std::string& n, const phase_record& ph)
{
    put(f, n + "_instructions", ph.instructions);
    put(f, n + "_cache_ops", ph.cache_ops);
    put(f, n + "_cache_lines", ph.cache_lines);
    if (ph.cache_lines) {
        put_hex(f, n + "_cache_first", ph.cache_first);
        put_hex(f, n + "_cache_last", ph.cache_last);
    } else {
        put(f, n + "_cache_first", "none");
        put(f, n + "_cache_last", "none");
    }
    put(f, n + "_cache_ordered", ph.cache_ordered ? 1 : 0);
    put(f, n + "_syncs", ph.syncs);
    put(f, n + "_ehbs", ph.ehbs);
}

void put_loader(FILE* f, const probe_record& p, const report_context& c)
{
    if (c.stores_counted) {
        put(f, "startup_copy_stores", p.stores.copy);
        put(f, "startup_globals_stores", p.stores.globals);
    }
    put(f, "boot_main", p.boot_main_reached ? 1 : 0);
    if (p.boot_main_reached) {
        put_regs(f, "boot_main_", p.at_boot_main);
        for (uint32_t i = 0; i < globals_words; i++)
            put_hex(f, "boot_main_global" + std::to_string(i), p.globals_at_boot_main[i]);
    }
    put(f, "handoff", p.handoff ? 1 : 0);
    if (p.handoff) {
        put_hex(f, "handoff_pc", p.at_handoff.pc);
        put_regs(f, "handoff_", p.at_handoff);
        put_hex(f, "handoff_from", p.handoff_from);
    }
    if (c.layout.known) {
        put(f, "decoder_instructions", p.decoder_instructions);
        put(f, "decoder_functions", c.layout.decoder.size());
    }
}

}   // namespace

void write_report(FILE* f, const run_result& r, const report_context& c)
{
    put_stop(f, r, c.entry);
    for (int p = 0; p < phase_count; p++)
        put_phase(f, phase_name(phase(p)), r.probes.phases[p]);
    put_loader(f, r.probes, c);
    put(f, "uart_bytes", r.uart.bytes);
    put(f, "uart_lsr_reads", r.uart.lsr_reads);
    put(f, "uart_overruns", r.uart.overruns);
    put(f, "instruction_hooks", r.probes.instruction_hooks);
}

void write_summary(FILE* f, const run_result& r)
{
    const machine_run& m = r.machine;
    const double rate = m.seconds > 0 ? m.instructions / m.seconds / 1e6 : 0;
    if (r.stop == stop_kind::error)
        fprintf(f, "boardsim: error: %s\n", m.error.c_str());
    if (r.stop == stop_kind::interrupted)
        fprintf(f, "boardsim: %s\n", m.error.c_str());
    fprintf(f, "boardsim: %s at %s after %llu instructions (%.1f s, %.1f M/s)\n",
            r.stop == stop_kind::handoff    ? "hand-off"
                : r.stop == stop_kind::halt ? "halt"
                                            : "stopped",
            hex(m.final.pc).c_str(), (unsigned long long)m.instructions, m.seconds, rate);
}
