#include "decompress.h"
bool decompress_kernel() { return false; }
