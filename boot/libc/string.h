/* The part of <string.h> the LZMA SDK's decoder uses; boot/runtime.cpp has it.
 * Kept here so that a bare cross toolchain without a C library builds too. */
#ifndef LOADER_STRING_H
#define LOADER_STRING_H
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
void* memcpy(void* dest, const void* src, size_t n);
#ifdef __cplusplus
}
#endif
#endif
