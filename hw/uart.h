/*
 * The SoC's 16550-compatible UART, reached through the uncached kseg1 window.
 * Its registers are 32-bit words four bytes apart; only THR and LSR are used.
 */
#pragma once
#include "hw/mips32.h"

#define UART_PHYS       0x18020000
#define UART_REG_STRIDE 4
#define UART_THR        0 /* transmit holding register, stored */
#define UART_LSR        5 /* line status register, loaded */

/* LSR bits */
#define LSR_THRE 0x20 /* transmit holding register empty */
#define LSR_TEMT 0x40 /* transmitter empty: holding and shift register */

#ifndef __ASSEMBLER__
#include <stdint.h>

constexpr uint32_t uart_base = KSEG1 | UART_PHYS;
constexpr uint32_t uart_thr = uart_base + UART_REG_STRIDE * UART_THR;
constexpr uint32_t uart_lsr = uart_base + UART_REG_STRIDE * UART_LSR;
constexpr uint32_t lsr_thre = LSR_THRE;
constexpr uint32_t lsr_temt = LSR_TEMT;
#endif
