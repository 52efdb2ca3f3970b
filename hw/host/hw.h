// Host stand-in for the hardware layer: the same calls, served by the fakes
// in fake_hw.cpp so that tests can watch every register access.
#pragma once
#include <stdint.h>

namespace hw {

uint32_t read32(uint32_t addr);
void write32(uint32_t addr, uint32_t value);

// Throws fake::stopped: the host cannot loop forever, so it records the stop.
[[noreturn]] void spin_forever();

} // namespace hw
