// The kernel-like payload the boot tests and the benchmarks share: a kernel's
// size of real MIPS machine code and data, packed as images are packed.
#pragma once
#include <stddef.h>

#include <string>

#include "support.h"

namespace support {

// The size of the kernel this loader is built around.
constexpr size_t kernel_like_size = 15618869;

// The cross toolchain's MIPS shared libraries, then its static archives,
// largest first, end to end up to kernel_like_size; throws if there are none.
bytes make_kernel_like();

// A kernel packed into an LZMA-alone payload by lzma_pack, with its defaults
// or the options given.
bytes pack(const bytes& kernel, const std::string& options = "");

}   // namespace support
