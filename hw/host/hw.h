// Host stand-in for the hardware layer: the calls of the sources that both
// builds share, served by the fakes in fake_hw.cpp so that tests can watch
// every register access. The cache pass is boot_main's, which only the
// target builds; whole-image tests see it in the simulator.
#pragma once
#include <stdint.h>

namespace hw {

uint32_t read32(uint32_t addr);
void write32(uint32_t addr, uint32_t value);

// An 's' argument word stands for a text: host pointers do not fit a word,
// so text_word registers the text with the fake and hands out a word that
// text_at turns back into it. Word 0 stands for the null pointer.
uint32_t text_word(const char* text);
const char* text_at(uint32_t word);

// Throws fake::stopped: the host cannot loop forever, so it records the stop.
[[noreturn]] void spin_forever();

}   // namespace hw
