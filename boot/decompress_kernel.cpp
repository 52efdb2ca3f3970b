// decompress_kernel: the decoding core bound to the globals block and the
// memory map. The host unit tests drive decode_lzma_data directly; the fuzz
// target gives this binding a memory map of its own.
#include "decompress.h"
#include "globals.h"
#include "memory_map.h"

bool decompress_kernel()
{
    globals.lzma_workspace_addr = lzma_workspace;
    // A kernel reaching the link address would overwrite the loader as it
    // runs: refuse it before a byte is decoded.
    if (globals.kernel_size > kernel_room())
        return false;
    // The cursor and count go by value: the decoder moves its own copies.
    return decode_lzma_data(&globals.lzma_props, globals.payload_cursor, globals.payload_remaining,
                            reinterpret_cast<uint8_t*>(globals.kernel_load_addr), globals.kernel_size, lzma_workspace);
}
