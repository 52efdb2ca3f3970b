// The loader's memory map, as the image's link fixes it (image/loader.lds.S,
// from the numbers in layout.h). Each address is a link-time symbol; the
// code never writes one down.
#pragma once
#include <stdint.h>

extern "C" {
extern const char link_address[];
extern const char kernel_load_address[];
extern const uint8_t payload_start[];
extern const uint8_t image_end[];
extern uint32_t lzma_workspace[];
extern uint32_t initial_sp[];
}

inline uint32_t address_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Room for the kernel: from its load address up to the running loader.
inline uint32_t kernel_room() { return address_of(link_address) - address_of(kernel_load_address); }
