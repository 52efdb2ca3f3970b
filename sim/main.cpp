// boardsim: tries a loader image without a board. Plays the boot monitor
// (loads the image, sets Status and Config, jumps to the entry with the boot
// arguments), models the RAM and the UART, records cache maintenance and
// stops on the hand-off to the kernel, on a halt or on a fault. The command
// line and the report are described in usage.cpp, which --help prints.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "load.h"
#include "loader_layout.h"
#include "machine.h"
#include "monitor.h"
#include "options.h"
#include "probes.h"
#include "report.h"
#include "result.h"
#include "run_setup.h"
#include "uart_device.h"

namespace {

FILE* open_output(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        fail(path + ": cannot be written (" + strerror(errno) + ")");
    return f;
}

void close_output(FILE* f, const std::string& path)
{
    if (fclose(f) != 0)
        fail(path + ": cannot be written (" + strerror(errno) + ")");
}

// Every output, opened before the run so that one that cannot be written is
// found before the run's time is spent.
struct outputs {
    FILE* console = stdout;
    FILE* cache_log = nullptr;
    FILE* report = nullptr;
    std::vector<FILE*> dumps;
};

// A regular file's identity; devices such as /dev/null take any number of outputs.
using file_id = std::pair<dev_t, ino_t>;

bool regular_file(const struct stat& st, file_id& id)
{
    id = {st.st_dev, st.st_ino};
    return S_ISREG(st.st_mode);
}

bool regular_file(const std::string& path, file_id& id)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && regular_file(st, id);
}

// An output is opened only if it is no input, which opening would empty, and
// no other output's file, where the two would mix or lose their bytes.
outputs open_outputs(const options& o)
{
    std::vector<std::pair<file_id, std::string>> inputs, opened;
    for (const std::string& path : {o.image, o.raw, o.symbols}) {
        file_id id;
        if (!path.empty() && regular_file(path, id))
            inputs.push_back({id, path});
    }
    auto open = [&](const std::string& path) {
        file_id id;
        if (regular_file(path, id))
            for (const auto& [input_id, input] : inputs)
                if (id == input_id)
                    fail(path + ": also the input " + input + "; writing it would destroy it");
        FILE* f = open_output(path);
        struct stat st;
        if (fstat(fileno(f), &st) == 0 && regular_file(st, id)) {
            for (const auto& [other_id, other] : opened)
                if (id == other_id)
                    fail(other + " and " + path + ": one file for two outputs");
            opened.push_back({id, path});
        }
        return f;
    };
    outputs out;
    if (!o.console.empty())
        out.console = open(o.console);
    if (!o.cache_log.empty())
        out.cache_log = open(o.cache_log);
    if (!o.report.empty())
        out.report = o.report == "-" ? stderr : open(o.report);
    for (const region& d : o.dumps)
        out.dumps.push_back(open(d.file));
    return out;
}

void write_outputs(const outputs& out, const options& o, machine& m, const run_result& r, const report_context& c)
{
    for (size_t i = 0; i < o.dumps.size(); i++) {
        const region& d = o.dumps[i];
        if (fwrite(m.ram(d.addr, d.len), 1, d.len, out.dumps[i]) != d.len)
            fail(d.file + ": cannot be written (" + strerror(errno) + ")");
        close_output(out.dumps[i], d.file);
    }
    if (out.console != stdout)
        close_output(out.console, o.console);
    if (out.cache_log)
        close_output(out.cache_log, o.cache_log);
    if (out.report) {
        write_report(out.report, r, c);
        if (out.report != stderr)
            close_output(out.report, o.report);
    }
    if (!o.quiet)
        write_summary(stderr, r);
}

machine* running = nullptr;   // for the signal handler

void on_signal(int sig) { running->interrupt(sig == SIGINT ? "interrupted by SIGINT" : "interrupted by SIGTERM"); }

// SIGINT and SIGTERM end the run as interrupted, its outputs written; a
// second one ends boardsim at once, as it would without this.
void catch_interruptions(machine& m)
{
    running = &m;
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

loader_layout read_symbols(const options& o, elf_file& linked)
{
    if (o.symbols.empty())
        return {};
    std::string error;
    if (!read_elf(o.symbols, o.ram, linked, error))
        fail(error);
    return read_layout(linked, o.symbols);
}

}   // namespace

int main(int argc, char** argv)
{
    const options o = parse(argc, argv);
    machine m(o.ram);
    if (!m.fault().empty())
        fail(m.fault());
    elf_file linked;
    const loader_layout l = read_symbols(o, linked);
    const loaded_image image = load_image(m, o, linked, l);
    prepare_memory(m, o);
    monitor_setup ms = make_monitor_setup(m, o, image);
    probe_setup ps = make_probe_setup(m, o, l, image, ms);
    const outputs out = open_outputs(o);
    ps.cache_log = out.cache_log;

    run_result r;
    uart_device uart(m, o.lsr, out.console, r.uart);
    if (!uart.mapped())
        fail("unicorn: cannot map the board's memory");
    boot_monitor monitor(m, ms, r.monitor);
    probes watch(m, ps, r.probes);
    catch_interruptions(m);
    r.machine = m.run(monitor.start(), watch, {o.max_instructions, o.timeout});
    r.stop = stop_of(r.machine.how);
    watch.finish();
    fflush(out.console);
    monitor.read_cp0(r.machine.final.status);

    write_outputs(out, o, m, r, {l, image.entry, ps.stores.count_move});
    return stopped_well(r) ? 0 : 1;
}
