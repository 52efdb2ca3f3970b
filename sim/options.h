// boardsim's command line, read into options and checked before anything is
// loaded; bad usage or input ends boardsim through fail().
#pragma once
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

// --help's text.
extern const char usage[];

// Names the offender on standard error and exits with status 2.
[[noreturn]] void fail(const std::string& why);

struct region {
    uint32_t addr, len;
    std::string file;
    uint8_t byte;
};

struct options {
    std::string image, raw, symbols, report, console, cache_log;
    bool have_raw_at = false, have_entry = false, enter_boot_main = false, run_kernel = false, quiet = false;
    uint32_t raw_at = 0, entry = 0, status = 0, config = 0;
    uint32_t args[4] = {};
    bool have_args = false;
    std::map<int, uint32_t> regs;
    bool have_monitor_at = false;
    uint32_t monitor_at = 0;
    uint32_t ram = 0;
    std::vector<uint32_t> lsr;
    std::vector<region> fills, dumps, writable;
    uint64_t max_instructions = 0;
    double timeout = 0;
};

options parse(int argc, char** argv);
