// Reading the command line: every number is checked whole, every option's
// values counted, and the options that need each other are checked together.
#include "options.h"

#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "machine.h"
#include "mips.h"
#include "uart_device.h"

namespace {

constexpr uint32_t max_ram = 0x18000000;   // up to the UART's page

// Digits only, after an optional 0x: strtoull by itself would also take
// blanks and a sign, and turn -1 into the largest number.
bool parse_number(const std::string& s, uint64_t& v, bool size_suffix = false)
{
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const char* digits = s.c_str() + (hex ? 2 : 0);
    if (!(hex ? isxdigit(uint8_t(*digits)) : isdigit(uint8_t(*digits))))
        return false;
    char* end;
    errno = 0;
    v = strtoull(digits, &end, hex ? 16 : 10);
    if (errno)
        return false;
    if (size_suffix && (*end == 'K' || *end == 'k' || *end == 'M' || *end == 'm')) {
        const unsigned shift = (*end == 'K' || *end == 'k') ? 10 : 20;
        if (v > UINT64_MAX >> shift)
            return false;
        v <<= shift;
        end++;
    }
    return *end == 0;
}

// A positive, finite number of seconds, within what Unicorn's timeout (in
// microseconds, 64 bits) can hold.
bool parse_seconds(const std::string& s, double& v)
{
    constexpr double max_seconds = 1e9;
    if (!(isdigit(uint8_t(s[0])) || s[0] == '.'))
        return false;
    char* end;
    v = strtod(s.c_str(), &end);
    return *end == 0 && isfinite(v) && v > 0 && v <= max_seconds;
}

uint32_t word_arg(const std::string& s, const char* what)
{
    uint64_t v;
    if (!parse_number(s, v) || v > 0xffffffffull)
        fail(std::string("bad ") + what + ": " + s);
    return uint32_t(v);
}

std::vector<uint32_t> lsr_pattern(const std::string& s)
{
    std::vector<uint32_t> words;
    size_t start = 0;
    while (start <= s.size()) {
        const size_t comma = std::min(s.find(',', start), s.size());
        const std::string token = s.substr(start, comma - start);
        if (!token.empty() && token.find_first_not_of("rb") == std::string::npos)
            for (char c : token)
                words.push_back(c == 'r' ? lsr_ready : lsr_busy);
        else
            words.push_back(word_arg(token, "LSR word"));
        start = comma + 1;
    }
    return words;
}

// NAME=WORD for any general register but zero; s8 is fp's other name.
void reg_option(options& o, const std::string& r)
{
    const size_t eq = r.find('=');
    int n = -1;
    for (int k = 1; k < 32; k++)
        if (eq != std::string::npos && r.substr(0, eq) == mips::reg_names[k])
            n = k;
    if (r.substr(0, eq) == "s8")
        n = mips::fp;
    if (n < 0)
        fail("bad register: " + r);
    o.regs[n] = word_arg(r.substr(eq + 1), "register value");
}

// The command line, walked one option at a time.
struct args {
    int argc;
    char** argv;
    int i;
    std::string at(int k) const { return argv[i + k]; }
    // The option's n values are there (the caller moves i past them).
    void need(int n)
    {
        if (i + n >= argc)
            fail(std::string(argv[i]) + " needs " + std::to_string(n) + " value(s)");
    }
    std::string next()
    {
        need(1);
        return argv[++i];
    }
    uint32_t next_word(const char* what) { return word_arg(next(), what); }
};

// What runs, and where it is entered.
bool image_option(options& o, args& a, const std::string& opt)
{
    if (opt == "--raw") {
        const std::string file = a.next();
        if (!o.raw.empty())
            fail("one image only: --raw " + file);
        o.raw = file;
    } else if (opt == "--at") {
        o.raw_at = a.next_word("address");
        if (o.raw_at % 4)
            fail("--at " + a.at(0) + ": not a multiple of 4 (the image is entered at its first byte)");
        o.have_raw_at = true;
    } else if (opt == "--entry") {
        o.entry = a.next_word("address");
        o.have_entry = true;
    } else if (opt == "--symbols")
        o.symbols = a.next();
    else if (opt == "--enter-boot-main")
        o.enter_boot_main = true;
    else
        return false;
    return true;
}

// The boot monitor and the board.
bool board_option(options& o, args& a, const std::string& opt)
{
    if (opt == "--args") {
        a.need(4);
        for (int k = 0; k < 4; k++)
            o.args[k] = word_arg(a.argv[++a.i], "boot argument");
        o.have_args = true;
    } else if (opt == "--status")
        o.status = a.next_word("Status");
    else if (opt == "--config")
        o.config = a.next_word("Config");
    else if (opt == "--reg")
        reg_option(o, a.next());
    else if (opt == "--monitor-at") {
        o.monitor_at = a.next_word("address");
        o.have_monitor_at = true;
    } else if (opt == "--ram") {
        const std::string v = a.next();
        uint64_t n;
        if (!parse_number(v, n, true) || n < page_size || n > max_ram || n % page_size)
            fail("bad RAM size (whole pages, at most " + in_megabytes(max_ram) + "): " + v);
        o.ram = uint32_t(n);
    } else if (opt == "--lsr")
        o.lsr = lsr_pattern(a.next());
    else if (opt == "--fill") {
        a.need(3);
        region f{word_arg(a.at(1), "address"), word_arg(a.at(2), "length"), "", 0};
        const uint32_t b = word_arg(a.at(3), "byte");
        if (b > 255)
            fail("bad byte: " + a.at(3));
        f.byte = uint8_t(b);
        o.fills.push_back(f);
        a.i += 3;
    } else
        return false;
    return true;
}

// How the run goes and what it writes.
bool run_option(options& o, args& a, const std::string& opt)
{
    if (opt == "--writable") {
        a.need(2);
        region w{word_arg(a.at(1), "address"), word_arg(a.at(2), "length"), "", 0};
        if (w.len > 0xffffffffu - w.addr)
            fail("--writable " + a.at(1) + " " + a.at(2) + ": past the end of the address space");
        o.writable.push_back(w);
        a.i += 2;
    } else if (opt == "--run-kernel")
        o.run_kernel = true;
    else if (opt == "--max-instructions") {
        const std::string v = a.next();
        if (!parse_number(v, o.max_instructions) || o.max_instructions == 0)
            fail("bad instruction limit: " + v);
    } else if (opt == "--timeout") {
        const std::string v = a.next();
        if (!parse_seconds(v, o.timeout))
            fail("bad timeout: " + v);
    } else
        return false;
    return true;
}

bool output_option(options& o, args& a, const std::string& opt)
{
    if (opt == "--report")
        o.report = a.next();
    else if (opt == "--console")
        o.console = a.next();
    else if (opt == "--cache-log")
        o.cache_log = a.next();
    else if (opt == "--dump") {
        a.need(3);
        o.dumps.push_back({word_arg(a.at(1), "address"), word_arg(a.at(2), "length"), a.at(3), 0});
        a.i += 3;
    } else if (opt == "--quiet")
        o.quiet = true;
    else
        return false;
    return true;
}

void check_together(const options& o)
{
    if (!o.raw.empty() && !o.have_raw_at)
        fail("--raw needs --at ADDR");
    if (!o.raw.empty() && !o.image.empty())
        fail("an ELF image or --raw, not both");
    if (o.enter_boot_main && o.have_entry)
        fail("--entry ADDR or --enter-boot-main, not both");
    if (o.enter_boot_main && o.symbols.empty())
        fail("--enter-boot-main needs --symbols LINKED.elf");
    if (!o.writable.empty() && o.symbols.empty())
        fail("--writable needs --symbols LINKED.elf");
    if (o.raw.empty() && o.image.empty() && !o.enter_boot_main)
        fail("nothing to run (--help)");
}

}   // namespace

void fail(const std::string& why)
{
    fprintf(stderr, "boardsim: %s\n", why.c_str());
    exit(2);
}

options parse(int argc, char** argv)
{
    options o;
    o.status = default_status;
    o.config = default_config;
    o.ram = default_ram;
    o.lsr = {lsr_ready};
    o.max_instructions = default_max_instructions;
    for (args a{argc, argv, 1}; a.i < argc; a.i++) {
        const std::string opt = argv[a.i];
        if (image_option(o, a, opt) || board_option(o, a, opt) || run_option(o, a, opt) || output_option(o, a, opt))
            continue;
        if (opt == "--help" || opt == "-h") {
            fputs(usage_text().c_str(), stdout);
            exit(0);
        }
        if (!opt.empty() && opt[0] == '-')
            fail("unknown option " + opt + " (--help)");
        if (!o.image.empty())
            fail("one image only: " + opt);
        o.image = opt;
    }
    check_together(o);
    return o;
}
