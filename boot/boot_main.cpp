// The boot sequence: banner, payload header, decode, cache pass, hand-off.
#include <stdint.h>

#include "console/console.h"
#include "decompress.h"
#include "globals.h"
#include "hw.h"
#include "memory_map.h"
#include "payload.h"

namespace {

[[noreturn]] void halt() { hw::spin_forever(); }

// The last message of every failure.
[[noreturn]] void system_halted()
{
    console_printf("\nSystem halted!\n");
    halt();
}

[[noreturn]] void fail_data_error()
{
    console_printf("failed, ");
    console_printf("data error!\n");
    system_halted();
}

// Jumps to the kernel with the boot arguments back in a0 to a3 and sp where
// startup left it; a plain register jump, nothing to come back to.
// No sync or jr.hb after the cache pass: on these cores a barrier matters
// only for kernel lines that the instruction cache still holds or has begun
// to fetch. The pass invalidated every one of them, and nothing has fetched
// from the kernel region since, as the loader runs from its link address;
// so the kernel's first fetch misses the instruction cache and reads the
// bytes that the data pass wrote back.
[[noreturn]] void hand_off(uint32_t entry, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3)
{
    register uint32_t r_a0 asm("$4") = a0;
    register uint32_t r_a1 asm("$5") = a1;
    register uint32_t r_a2 asm("$6") = a2;
    register uint32_t r_a3 asm("$7") = a3;
    asm volatile(".set push\n\t.set noreorder\n\t"
                 "move $sp, %4\n\t"
                 "jr %5\n\t"
                 "nop\n\t"
                 ".set pop"
                 :
                 : "r"(r_a0), "r"(r_a1), "r"(r_a2), "r"(r_a3), "r"(address_of(initial_sp)), "r"(entry));
    __builtin_unreachable();
}

}   // namespace

extern "C" [[noreturn]] void boot_main(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3)
{
    console_printf("\n\nTarnvel kernel loader for AR7XXX/AR9XXX\n");
    console_printf("LZMA kernel image decoder, serial console on UART0\n");

    globals.kernel_load_addr = address_of(kernel_load_address);
    globals.payload_cursor = payload_start;
    globals.payload_remaining = image_end - payload_start;

    const uint32_t props = payload_read_header();
    if (props == no_header) {
        console_printf("Decompressing kernel... ");
        fail_data_error();
    }
    if (!decode_lzma_props(props)) {
        console_printf("Incorrect LZMA stream properties!\n");
        system_halted();
    }

    console_printf("Decompressing kernel... ");
    if (!decompress_kernel())
        fail_data_error();
    console_printf("done!\n");

    const uint32_t load = globals.kernel_load_addr;
    hw::cache_writeback_invalidate(load, load + globals.kernel_size);
    console_printf("Starting kernel at %08x...\n\n", load);
    hand_off(load, a0, a1, a2, a3);
}
