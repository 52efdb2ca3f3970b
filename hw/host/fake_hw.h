// Fakes of the board for host tests: a UART that records every register
// access and can show its holding register busy, and a stop that throws.
#pragma once
#include <stdint.h>
#include <deque>
#include <string>
#include <vector>

namespace fake {

struct access {
    uint32_t addr;
    bool store;
    uint32_t value;   // the word stored, or the word a load returned
    bool operator==(const access&) const = default;
};

// Thrown where the target would loop forever.
struct stopped {};

struct uart_state {
    std::vector<access> log;
    std::deque<uint32_t> lsr_script;   // words the next LSR loads return
    uint32_t lsr_idle = 0x60;          // returned once the script is used up
};

extern uart_state uart;

// Clears the log and the script.
void reset();

// The low bytes of every word stored in THR, in order.
std::string wire();

} // namespace fake
