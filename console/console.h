// The serial console: every byte the loader prints goes
// console_printf -> lp_Print -> console_write -> uart_putc.
#pragma once
#include <stdint.h>

void uart_putc(int32_t c);
void console_write(uint32_t context, const char* chars, int32_t count);
int32_t format_number(char* buffer, uint32_t value, uint32_t base, int32_t negative, int32_t width,
                      int32_t left_justify, char pad, int32_t upper_case);
void lp_Print(const char* format, const uint32_t* args);

// Gathers the arguments, one 32-bit word each, in the order written.
template <typename... Args>
void console_printf(const char* format, Args... args)
{
    const uint32_t words[sizeof...(Args) + 1] = {static_cast<uint32_t>(args)...};
    lp_Print(format, words);
}
