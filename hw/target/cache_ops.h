/*
 * The one cache-line routine, the assembler macro cache_writeback_invalidate,
 * for startup.S and for the C++ code's inline asm alike. The macro is plain
 * assembler (cache_macro.inc, which no preprocessor sees on the C++ side), so
 * it reads the cache facts as assembler symbols, set here from hw/cache.h.
 */
#pragma once
#include "hw/cache.h"

#define CACHE_MACRO_DEFINITION                                                                                         \
    .equ cache_line_size, CACHE_LINE_SIZE;                                                                             \
    .equ cache_line_bits, CACHE_LINE_BITS;                                                                             \
    .equ hit_writeback_inv_d, HIT_WRITEBACK_INV_D;                                                                     \
    .equ hit_invalidate_i, HIT_INVALIDATE_I;                                                                           \
    .include "cache_macro.inc"

#ifdef __ASSEMBLER__
CACHE_MACRO_DEFINITION
#else
#define CACHE_OPS_TEXT_(...) #__VA_ARGS__
#define CACHE_OPS_TEXT(...)  CACHE_OPS_TEXT_(__VA_ARGS__)
asm(CACHE_OPS_TEXT(CACHE_MACRO_DEFINITION));
#endif
