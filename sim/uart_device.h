// The board's UART as the loader sees it: THR and LSR, 32-bit words at their
// place in the page at UART_PHYS, reached through any segment. LSR's loads
// take the words of a pattern in turn, so a busy transmitter can be shown.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <vector>

#include "hw/uart.h"
#include "machine.h"

// Line status words: THRE and TEMT both, ready for a byte; TEMT alone, busy.
constexpr uint32_t lsr_ready = lsr_thre | lsr_temt;
constexpr uint32_t lsr_busy = lsr_temt;
// The two registers' places in the page.
constexpr uint32_t thr_offset = uart_thr - uart_base;
constexpr uint32_t lsr_offset = uart_lsr - uart_base;

struct uart_record {
    uint64_t bytes = 0, lsr_reads = 0;
    uint64_t overruns = 0;   // stores to THR while the last load of LSR showed it busy
};

class uart_device {
public:
    // Every byte stored in THR goes to console.
    uart_device(machine& m, const std::vector<uint32_t>& lsr_pattern, FILE* console, uart_record& out);
    ~uart_device();
    uart_device(const uart_device&) = delete;
    uart_device& operator=(const uart_device&) = delete;

    bool mapped() const { return mapped_; }

private:
    friend struct uart_hooks;

    machine& m_;
    const std::vector<uint32_t> lsr_pattern_;
    FILE* console_;
    uart_record& out_;
    size_t lsr_next_ = 0;
    bool thr_empty_ = true;
    bool mapped_ = false;
};
