// The serial console: every byte the loader prints goes
// console_printf -> lp_Print -> console_write -> uart_putc.
#pragma once
#include <stdint.h>

#include "hw.h"

void uart_putc(int32_t c);
void console_write(uint32_t context, const char* chars, int32_t count);
int32_t format_number(char* buffer, uint32_t value, uint32_t base, int32_t negative, int32_t width,
                      int32_t left_justify, char pad, int32_t upper_case);
void lp_Print(const char* format, const uint32_t* args);

// Every argument travels as one 32-bit word: a number as itself, a text as
// the word that stands for its address.
constexpr uint32_t console_word(uint32_t number) { return number; }
inline uint32_t console_word(const char* text) { return hw::text_word(text); }

// Gathers the arguments, one 32-bit word each, in the order written. A
// format without arguments reads no word, so it is handed no list.
template <typename... Args>
[[gnu::always_inline]] inline void console_printf(const char* format, Args... args)
{
    if constexpr (sizeof...(Args) == 0) {
        lp_Print(format, nullptr);
    } else {
        const uint32_t words[] = {console_word(args)...};
        lp_Print(format, words);
    }
}
