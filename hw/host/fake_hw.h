// Fakes of the board for host tests: a UART that records every register
// access and can show its holding register busy, a table of the texts that
// stand behind argument words, and a stop that throws.
#pragma once
#include <stdint.h>
#include <deque>
#include <string>
#include <vector>

#include "hw/uart.h"

namespace fake {

struct access {
    uint32_t addr;
    bool store;
    uint32_t value;   // the word stored, or the word a load returned
    bool operator==(const access&) const = default;
};

// Thrown where the target would loop forever.
struct stopped {};

// What an LSR load returns: first the script, word by word; then, for the
// first busy_after_store loads after each THR store, busy_word; else idle.
struct uart_state {
    std::vector<access> log;
    std::deque<uint32_t> lsr_script;           // words the next LSR loads return
    uint32_t lsr_idle = lsr_thre | lsr_temt;   // returned once the script is used up
    uint32_t busy_after_store = 0;             // loads that show busy after each store
    uint32_t busy_word = 0x00;
    uint32_t busy_left = 0;   // of the current store's busy loads
};

extern uart_state uart;

// Clears the UART's log, script and busy pattern, and the text table.
void reset();

// The low bytes of every word stored in THR, in order.
std::string wire();

}   // namespace fake
