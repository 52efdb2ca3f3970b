// The report: key=value lines, every key described in --help; and the
// summary line on standard error.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "loader_layout.h"
#include "result.h"

struct report_context {
    const loader_layout& layout;
    uint32_t entry;        // the monitor's jump target
    bool stores_counted;   // the move's stores were watched
};

void write_report(FILE* f, const run_result& r, const report_context& c);
void write_summary(FILE* f, const run_result& r);
