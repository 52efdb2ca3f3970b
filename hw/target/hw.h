// The few things only the processor and the board can do: uncached 32-bit
// register access, cache maintenance and the endless stop loop.
#pragma once
#include <stdint.h>

#include "cache_ops.h"

namespace hw {

inline uint32_t read32(uint32_t addr) { return *reinterpret_cast<volatile uint32_t*>(addr); }

inline void write32(uint32_t addr, uint32_t value) { *reinterpret_cast<volatile uint32_t*>(addr) = value; }

// An 's' argument word is the text's address: pointers are 32 bits here.
inline const char* text_at(uint32_t word) { return reinterpret_cast<const char*>(word); }

inline uint32_t text_word(const char* text) { return reinterpret_cast<uint32_t>(text); }

// A branch to itself; interrupts are off, so only a reset leaves it.
[[noreturn]] inline void spin_forever()
{
    for (;;)
        asm volatile("");
}

// Write back and invalidate every line from first up to end, end rounded up
// to a whole line: written in place, no stack, no barrier.
inline void cache_writeback_invalidate(uint32_t first, uint32_t end)
{
    asm volatile("cache_writeback_invalidate %0, %1, 1" : "+r"(first), "+r"(end) : : "memory");
}

}   // namespace hw
