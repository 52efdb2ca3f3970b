// The payload reader, over payload_cursor and payload_remaining.
#include "payload.h"

#include "globals.h"

uint32_t payload_read_byte()
{
    globals.payload_remaining--;
    return *globals.payload_cursor++;
}

uint32_t payload_read_header()
{
    // A payload too short for its header would have us read past the image.
    if (globals.payload_remaining < payload_header_size)
        return no_header;
    const uint32_t props = payload_read_byte();
    // Then the dictionary size, which goes unused (the kernel region is the
    // dictionary), the size field's low half, little-endian, and its high half.
    uint32_t size = 0;
    for (int i = 1; i < payload_header_size; i++) {
        const uint32_t b = payload_read_byte();
        if (i >= 5 && i < 9)
            size = size >> 8 | b << 24;
    }
    globals.kernel_size = size;
    return props;
}
