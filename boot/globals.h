// The globals block: eight words just past the image, zeroed by startup.
#pragma once
#include <stdint.h>

#include "layout.h"

struct lzma_props_t {
    int32_t lc;   // literal context bits, 0 to 8
    int32_t lp;   // literal position bits, 0 to 4
    int32_t pb;   // position bits, 0 to 4
};

struct globals_block {
    int32_t payload_remaining;       // payload bytes not yet taken by payload_read_byte
    const uint8_t* payload_cursor;   // next payload byte
    lzma_props_t lzma_props;
    uint32_t* lzma_workspace_addr;   // where the probability array lies
    uint32_t kernel_size;
    uint32_t kernel_load_addr;
};

#if defined(__mips__)
static_assert(sizeof(globals_block) == globals_size, "the link reserves GLOBALS_SIZE bytes for the block");
#endif

extern "C" globals_block globals;
