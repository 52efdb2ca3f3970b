// boardsim's command line, read into options and checked before anything is
// loaded; bad usage or input ends boardsim through fail().
#pragma once
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

// Without options: the board's RAM and what the monitor leaves.
constexpr uint32_t default_ram = 64u << 20;
constexpr uint32_t default_status = 0x0040ff17;
constexpr uint32_t default_config = 0x80008082;
// A runaway is stopped within seconds (about 300 M/s in a tight loop, 150 M/s
// in the decoder) while the largest kernel, at ~46 per byte, still decodes.
constexpr uint64_t default_max_instructions = 1500000000;

// A size as the command line takes it with the M suffix.
inline std::string in_megabytes(uint32_t bytes) { return std::to_string(bytes >> 20) + "M"; }

// --help's text, its figures filled in from the constants that own them.
std::string usage_text();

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
