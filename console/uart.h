// The SoC's 16550-compatible UART, reached through the uncached kseg1 window.
// Its registers are 32-bit words four bytes apart; only THR and LSR are used.
#pragma once
#include <stdint.h>

constexpr uint32_t uart_base = 0xB8020000;   // physical 0x18020000
constexpr uint32_t uart_thr = uart_base + 4 * 0;   // transmit holding register, stored
constexpr uint32_t uart_lsr = uart_base + 4 * 5;   // line status register, loaded
constexpr uint32_t lsr_thre = 0x20;                // transmit holding register empty
