// The bottom of the console: characters to the UART's holding register,
// polled, with a carriage return after every newline.
#include "console.h"
#include "hw.h"
#include "hw/uart.h"

namespace {

void wait_holding_register_empty()
{
    while ((hw::read32(uart_lsr) & lsr_thre) == 0) {}
}

}   // namespace

// Waiting after the store too means the character has left the holding
// register when we return, whatever FIFO the boot monitor left enabled.
void uart_putc(int32_t c)
{
    wait_holding_register_empty();
    hw::write32(uart_thr, static_cast<uint32_t>(c));
    wait_holding_register_empty();
}

// The single-NUL test comes first: it is how lp_Print's closing empty text
// sends nothing. A count of 0 or less must not touch chars at all.
void console_write(uint32_t, const char* chars, int32_t count)
{
    if (count == 1 && chars[0] == '\0')
        return;
    for (int32_t i = 0; i < count; i++) {
        const signed char c = static_cast<signed char>(chars[i]);
        uart_putc(c);
        if (c == '\n')
            uart_putc('\r');
    }
}
