#include "fake_hw.h"

#include <stdexcept>

#include "hw.h"
#include "../../console/uart.h"

namespace fake {

uart_state uart;

void reset() { uart = uart_state{}; }

std::string wire()
{
    std::string bytes;
    for (const access& a : uart.log)
        if (a.store && a.addr == uart_thr)
            bytes += static_cast<char>(a.value & 0xff);
    return bytes;
}

} // namespace fake

namespace hw {

uint32_t read32(uint32_t addr)
{
    if (addr != uart_lsr)
        throw std::logic_error("load from a register the loader never reads");
    uint32_t word = fake::uart.lsr_idle;
    if (!fake::uart.lsr_script.empty()) {
        word = fake::uart.lsr_script.front();
        fake::uart.lsr_script.pop_front();
    }
    fake::uart.log.push_back({addr, false, word});
    return word;
}

void write32(uint32_t addr, uint32_t value)
{
    if (addr != uart_thr)
        throw std::logic_error("store to a register the loader never writes");
    fake::uart.log.push_back({addr, true, value});
}

void spin_forever() { throw fake::stopped{}; }

} // namespace hw
