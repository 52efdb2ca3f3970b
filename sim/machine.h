// The machine: Unicorn's MIPS32 24Kc with RAM from physical address 0 through
// kseg0 and kseg1, and nothing else mapped, so that a stray access faults. It
// runs code block by block, counts it, finds halts and stops on faults; what
// the code means is for the listener of each run to say.
#pragma once
#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <unicorn/unicorn.h>

// Unicorn maps memory in whole pages of this size: RAM, the UART, the monitor's page.
constexpr uint32_t page_size = 0x1000;

struct cpu_state {
    uint32_t gpr[32] = {};
    uint32_t pc = 0;
    uint32_t status = 0;
};

// What a run tells the code that watches it.
class run_listener {
public:
    // A block met for the first time in this run; true if hooks were added
    // in it, so that it is translated anew with them.
    virtual bool discover(uint32_t addr, uint32_t size) = 0;
    virtual void block(uint32_t addr, uint32_t words) = 0;
    // The run was stopped so that something could change between two starts.
    virtual void resumed() = 0;
    // The run paused at the listener's request: true to go on.
    virtual bool go_on_after_pause() = 0;

protected:
    ~run_listener() = default;
};

struct run_limits {
    uint64_t max_instructions = 0;
    double timeout_seconds = 0;   // 0: none
};

struct machine_run {
    enum class end { pause, halt, error, interrupted } how = end::error;
    std::string error;
    bool exception = false;       // the error was a processor exception; final.pc is then the
    std::string exception_kind;   // start of the block that raised it, as Unicorn tells no more
    bool exception_sets_badvaddr = false;
    cpu_state final;
    uint64_t instructions = 0;   // from the count's origin
    double seconds = 0;
};

struct exception_kind {
    const char* name;
    bool sets_badvaddr;
};
const exception_kind& exception_of(uint32_t number);

class machine {
public:
    explicit machine(uint32_t ram_size);
    ~machine();
    machine(const machine&) = delete;
    machine& operator=(const machine&) = delete;

    // Empty once the machine stands; the reason it could not be built otherwise.
    const std::string& fault() const { return fault_; }
    uc_engine* engine() { return uc_; }

    // Host view of len bytes at a kseg0, kseg1 or physical address; null outside RAM.
    uint8_t* ram(uint32_t addr, uint32_t len);
    uint32_t word(uint32_t addr);
    bool put_words(uint32_t addr, const uint32_t* words, size_t count);
    uint32_t reg(unsigned n);
    void set_regs(const uint32_t gpr[32]);
    cpu_state read_cpu();

    // Code of the simulator's own, whose blocks are not offered for discovery.
    void set_own_code(uint32_t first, uint32_t size);
    // A halt at addr is an error, for this reason.
    void trap_halt(uint32_t addr, const std::string& why);

    machine_run run(uint32_t pc, run_listener& listener, const run_limits& limits);
    // A few instructions of the simulator's own from first up to until, outside
    // any run's count; false unless they ran to the end.
    bool run_snippet(uint32_t first, uint32_t until);

    // For the listener, during a run.
    void fail(const std::string& why) { stop(event::error, why); }
    void pause() { stop(event::pause); }
    void restart() { stop(event::resume); }
    void forget_blocks();
    void release_hook(uc_hook h);
    void start_count_at(uint64_t n);
    uint64_t executed_before(uint32_t pc) const;
    uint64_t instructions() const { return instructions_; }
    uint64_t count_origin() const { return origin_; }
    uint32_t last_block() const { return last_block_; }
    uint32_t previous_block() const { return prev_block_; }

    // Ends the run under way as interrupted, why saying by what. Safe in a
    // signal handler: it only leaves a mark that the next block finds.
    void interrupt(const char* why);

private:
    enum class event { none, resume, pause, halt, error, interrupted };
    friend struct machine_hooks;

    void stop(event e, const std::string& why = {});
    void on_block(uint32_t addr, uint32_t size);
    bool halts(uint32_t addr, uint32_t size);
    void checkpoint();
    uint64_t limit() const;
    void begin(run_listener& listener, const run_limits& limits);
    std::string end_reason(uc_err err) const;
    void after_resume();

    uc_engine* uc_ = nullptr;
    uint8_t* ram_ = nullptr;
    uint32_t ram_size_ = 0;
    std::string fault_;
    // The blocks met so far, by start address, in a table that may forget
    // (a forgotten block is scanned again, which costs nothing but time).
    static constexpr uint32_t seen_slots = 1 << 16;
    std::unique_ptr<uint32_t[]> seen_;
    uint32_t retranslate_first_ = 0, retranslate_end_ = 0;
    uint32_t own_first_ = 0, own_size_ = 0;
    uint32_t trap_ = 0;
    std::string trap_why_;
    bool trap_set_ = false;

    // The run under way.
    run_listener* listener_ = nullptr;
    run_limits limits_;
    event event_ = event::none;
    std::string why_;
    const exception_kind* exception_ = nullptr;
    uint64_t instructions_ = 0;
    uint64_t origin_ = 0;
    uint64_t next_check_ = 0;   // the block hook calls checkpoint() from this count on
    std::atomic<const char*> interrupted_{nullptr};
    bool release_pending_ = false;
    uint32_t last_block_ = 0, last_size_ = 0, prev_block_ = 0;
};

// Hooks that go when their owner does, so that a second run counts nothing twice.
class hook_set {
public:
    explicit hook_set(machine& m) : m_(m) {}
    ~hook_set();
    hook_set(const hook_set&) = delete;
    hook_set& operator=(const hook_set&) = delete;

    // One callback over [first, last] (Unicorn's inclusive range); 0 if refused.
    template <typename F>
    uc_hook add(int type, F* callback, void* user, uint64_t first, uint64_t last)
    {
        uc_hook h = 0;
        if (uc_hook_add(m_.engine(), &h, type, reinterpret_cast<void*>(callback), user, first, last) != UC_ERR_OK)
            return 0;
        hooks_.push_back(h);
        return h;
    }
    // Takes one away in the middle of a run.
    void release(uc_hook h);

private:
    machine& m_;
    std::vector<uc_hook> hooks_;
};
