// The one way the simulator writes a 32-bit word, in its report and its
// messages alike: 0x and eight hexadecimal digits.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <string>

inline std::string hex(uint32_t v)
{
    char s[16];
    snprintf(s, sizeof s, "0x%08x", v);
    return s;
}
