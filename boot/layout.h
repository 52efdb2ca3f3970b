/*
 * The loader's memory map in numbers: the two fixed addresses and the sizes
 * from which the link places everything past the image end. Plain numbers,
 * so that assembly, C++, the linker scripts and the host tools all read them
 * from here; the addresses that depend on the image are link-time symbols
 * (memory_map.h).
 */
#pragma once

#define LINK_ADDRESS        0x81800000 /* the image runs here */
#define KERNEL_LOAD_ADDRESS 0x80060000 /* the kernel is decoded and entered here */
#define STACK_SIZE          8192
#define GLOBALS_SIZE        32 /* eight 32-bit words */
/* The stack pointer startup sets lies this far below the stack's top; the
   bytes between are never written. */
#define SP_RESERVE          16

#ifndef __ASSEMBLER__
#include <stdint.h>

constexpr uint32_t globals_size = GLOBALS_SIZE;
#endif
