// The UART's two registers as Unicorn memory-mapped I/O: any other access to
// the page stops the run with an error naming it.
#include "uart_device.h"

#include "hex.h"

namespace {

constexpr unsigned register_bytes = 4;

}   // namespace

struct uart_hooks {
    static uint64_t load(uc_engine*, uint64_t offset, unsigned size, void* user)
    {
        uart_device& u = *static_cast<uart_device*>(user);
        if (offset != lsr_offset || size != register_bytes) {
            u.m_.fail("UART: " + std::to_string(size) + "-byte load from register offset " + hex(uint32_t(offset)) +
                      " (only LSR is loaded, as a 32-bit word)");
            return 0;
        }
        const uint32_t w = u.lsr_pattern_[u.lsr_next_++ % u.lsr_pattern_.size()];
        u.out_.lsr_reads++;
        if (w & lsr_thre)
            u.thr_empty_ = true;
        return w;
    }

    static void store(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user)
    {
        uart_device& u = *static_cast<uart_device*>(user);
        if (offset != thr_offset || size != register_bytes) {
            u.m_.fail("UART: " + std::to_string(size) + "-byte store to register offset " + hex(uint32_t(offset)) +
                      " (only THR is stored, as a 32-bit word)");
            return;
        }
        if (!u.thr_empty_)
            u.out_.overruns++;
        u.thr_empty_ = false;
        u.out_.bytes++;
        fputc(int(value & 0xff), u.console_);
    }
};

uart_device::uart_device(machine& m, const std::vector<uint32_t>& lsr_pattern, FILE* console, uart_record& out)
    : m_(m), lsr_pattern_(lsr_pattern), console_(console), out_(out)
{
    mapped_ =
        uc_mmio_map(m.engine(), UART_PHYS, page_size, uart_hooks::load, this, uart_hooks::store, this) == UC_ERR_OK;
}

uart_device::~uart_device()
{
    if (mapped_)
        uc_mem_unmap(m_.engine(), UART_PHYS, page_size);
}
