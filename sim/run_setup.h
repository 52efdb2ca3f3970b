// From the options, the layout and the image as loaded to what the monitor
// and the probes are given: the state at entry and what to watch.
#pragma once
#include <stdint.h>

#include "hw/mips32.h"
#include "load.h"
#include "loader_layout.h"
#include "machine.h"
#include "monitor.h"
#include "options.h"
#include "probes.h"

// Every register at entry but zero and sp, unless set: this, its number twice.
constexpr uint32_t register_seed = 0x5eed0000;
constexpr uint32_t seeded_register(unsigned n) { return register_seed | n << 8 | n; }
// As start-up sets them: CU0 on, KSU, ERL, EXL and IE clear, kseg0 cached.
constexpr uint32_t status_low_bits = STATUS_KSU | STATUS_ERL | STATUS_EXL | STATUS_IE;

// fail()s for a monitor page that is not one, or one the image or its entry lies in.
monitor_setup make_monitor_setup(machine& m, const options& o, const loaded_image& image);
// With --enter-boot-main, also sets the monitor's state and the globals
// block as start-up leaves them.
probe_setup make_probe_setup(machine& m, const options& o, const loader_layout& l, const loaded_image& image,
                             monitor_setup& monitor);
