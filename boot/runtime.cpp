// The one C library routine the LZMA SDK's decoder calls.
#include <string.h>

extern "C" void* memcpy(void* dest, const void* src, size_t n)
{
    auto d = static_cast<unsigned char*>(dest);
    auto s = static_cast<const unsigned char*>(src);
    while (n--)
        *d++ = *s++;
    return dest;
}
