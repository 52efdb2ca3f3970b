// The host's hardware layer: a recording UART and a table of texts in place
// of the target's registers and 32-bit addresses.
#include "fake_hw.h"

#include <stdexcept>

#include "hw.h"

namespace fake {

uart_state uart;

namespace {
std::vector<const char*> texts;   // word n stands for texts[n - 1]
}

void reset()
{
    // A fresh state also puts lsr_idle back to 0x60, which has the lsr_thre bit set, so
    // uart_putc's waits end.
    uart = uart_state{};
    texts.clear();
}

std::string wire()
{
    std::string bytes;
    // console_write sign-extends characters, so byte 0xE9 is logged as 0xFFFFFFE9; the mask brings
    // back 0xE9.
    for (const access& a : uart.log)
        if (a.store && a.addr == uart_thr)
            bytes += static_cast<char>(a.value & 0xff);
    return bytes;
}

}   // namespace fake

namespace hw {

uint32_t read32(uint32_t addr)
{
    if (addr != uart_lsr)
        throw std::logic_error("load from a register the loader never reads");
    uint32_t word = fake::uart.lsr_idle;
    // Scripted words leave busy_left untouched. With no script and busy_after_store 2, the wait
    // after a store loads busy_word twice, then lsr_idle.
    if (!fake::uart.lsr_script.empty()) {
        word = fake::uart.lsr_script.front();
        fake::uart.lsr_script.pop_front();
    } else if (fake::uart.busy_left > 0) {
        word = fake::uart.busy_word;
        fake::uart.busy_left--;
    }
    fake::uart.log.push_back({addr, false, word});
    return word;
}

void write32(uint32_t addr, uint32_t value)
{
    if (addr != uart_thr)
        throw std::logic_error("store to a register the loader never writes");
    fake::uart.log.push_back({addr, true, value});
    fake::uart.busy_left = fake::uart.busy_after_store;
}

uint32_t text_word(const char* text)
{
    if (text == nullptr)
        return 0;
    // Pushing before taking the size makes the first word 1, keeping 0 for null. Only the pointer
    // is kept, so the text must outlive its word.
    fake::texts.push_back(text);
    return static_cast<uint32_t>(fake::texts.size());
}

const char* text_at(uint32_t word)
{
    if (word == 0)
        return nullptr;
    if (word > fake::texts.size())
        throw std::logic_error("an argument word that stands for no text");
    return fake::texts[word - 1];
}

// stopped has no std::exception base, so a handler for that type catches the logic_errors above
// but not this.
void spin_forever() { throw fake::stopped{}; }

}   // namespace hw
