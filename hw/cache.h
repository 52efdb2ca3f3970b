/*
 * Primary cache facts of the 24K/74K cores: 32-byte lines, fixed here and
 * never read from Config1, and the two Hit operations the loader uses.
 */
#pragma once

#define CACHE_LINE_BITS 5 /* the offset within a line */
#define CACHE_LINE_SIZE (1 << CACHE_LINE_BITS)

/* cache instruction operations */
#define HIT_INVALIDATE_I    0x10
#define HIT_WRITEBACK_INV_D 0x15

#ifndef __ASSEMBLER__
#include <stdint.h>

constexpr uint32_t cache_line_size = CACHE_LINE_SIZE;
constexpr unsigned cache_hit_inv_i = HIT_INVALIDATE_I;
constexpr unsigned cache_hit_wb_inv_d = HIT_WRITEBACK_INV_D;
#endif
