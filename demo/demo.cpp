// A tiny kernel for trying the loader: prints the boot arguments it was
// entered with and a checksum of its own image, then halts.
#include <stdint.h>

#include "console/console.h"
#include "hw.h"

extern "C" {
extern const uint8_t demo_image_start[];
extern const uint8_t demo_image_end[];
}

namespace {

// CRC-32 as zlib and `gzip -l` compute it, bit by bit: no table to carry.
uint32_t crc32(const uint8_t* p, uint32_t len)
{
    uint32_t crc = 0xffffffff;
    while (len--) {
        crc ^= *p++;
        for (int bit = 0; bit < 8; bit++)
            crc = (crc >> 1) ^ (0xedb88320 & -(crc & 1));
    }
    return ~crc;
}

}   // namespace

extern "C" [[noreturn]] void demo_main(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3)
{
    const uint32_t size = static_cast<uint32_t>(demo_image_end - demo_image_start);
    console_printf("Demo kernel: boot arguments %08x %08x %08x %08x\n", a0, a1, a2, a3);
    console_printf("Demo kernel: image at %08x, %u bytes, crc32 %08x\n", reinterpret_cast<uintptr_t>(demo_image_start),
                   size, crc32(demo_image_start, size));
    console_printf("Demo kernel: halted.\n");
    hw::spin_forever();
}
