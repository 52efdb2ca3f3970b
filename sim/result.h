// A run's outcome as each room recorded it, for the report.
#pragma once
#include "machine.h"
#include "monitor.h"
#include "probes.h"
#include "uart_device.h"

enum class stop_kind { handoff, halt, error, interrupted };

struct run_result {
    stop_kind stop = stop_kind::error;
    machine_run machine;
    monitor_record monitor;
    probe_record probes;
    uart_record uart;
};

inline stop_kind stop_of(machine_run::end e)
{
    switch (e) {
    case machine_run::end::pause: return stop_kind::handoff;   // the probes pause only there
    case machine_run::end::halt: return stop_kind::halt;
    case machine_run::end::interrupted: return stop_kind::interrupted;
    case machine_run::end::error: break;
    }
    return stop_kind::error;
}

inline bool stopped_well(const run_result& r) { return r.stop == stop_kind::handoff || r.stop == stop_kind::halt; }
