#include "decompress.h"
bool decode_lzma_props(uint32_t) { return false; }
