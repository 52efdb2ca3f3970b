#include "console.h"
void lp_Print(const char*, const uint32_t*) {}
