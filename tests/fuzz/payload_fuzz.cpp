// payload_fuzz: a libFuzzer target whose input is a whole payload (13-byte
// header, then raw LZMA data), run through boot_main's reading and decoding
// path over the real sources: payload_read_header, decode_lzma_props,
// decompress_kernel and the SDK's LzmaDec.c.
//
// The memory map, the host way. decompress_kernel() takes its addresses from
// the link-time symbols kernel_load_address, link_address and lzma_workspace,
// and globals.kernel_load_addr holds a 32-bit address. The sub-build
// (tests/fuzz/CMakeLists.txt) therefore links this program non-PIE with the
// three symbols set by memory_map.lds.S to fixed addresses between 1 and 2 GiB: in
// the low memory that ASan shadows (the target's 0x8xxxxxxx lies in ASan's
// shadow), clear of the brk heap, which Linux places at random in the first
// GiB, with the target's distances kept: kernel_room() is the target's
// 24,772,608 bytes. At start-up the harness maps those regions at exactly the
// symbols' addresses (refusing to replace any mapping), so
// decompress_kernel.cpp runs unchanged:
//
//   [kernel_load_address - 64K, kernel_load_address)   no access
//   [kernel_load_address, link_address)                 the kernel region
//   [link_address, lzma_workspace)                      no access (the image's place)
//   [lzma_workspace, + the largest workspace)           the probability array
//   [that end, + 64K)                                   no access
//
// Guards. A stray access into the inaccessible pages faults, and ASan reports
// the SEGV. Inside the mapped regions ASan's manual poisoning is exact to the
// byte: the kernel region and the workspace stay poisoned between runs, and a
// run that reaches decompress_kernel unpoisons only [kernel_load_address,
// + kernel_size) and the N = 1846 + (768 << (lc + lp)) words the decoder may
// use, poisoning them again afterwards. So any access past the kernel's end
// or past the N probabilities is reported, and a refused header, properties
// byte or kernel size finds everything poisoned: any write into the kernel
// region or the workspace would be reported too. The cost of a run is that of
// the bytes it can use, never a memset of 24 MB. The input is copied to the
// end of a buffer whose next page is inaccessible: a read at or past the
// input's end faults. The buffer before the input is poisoned (from the
// input's 8-byte granule down, as fine as ASan's shadow goes).
//
// What must hold after each step is asserted below; a failure aborts, which
// libFuzzer reports as a crash.
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "boot/decompress.h"
#include "boot/globals.h"
#include "boot/memory_map.h"
#include "boot/payload.h"

namespace {

constexpr uintptr_t guard_size = 64 << 10;

// The largest probability array: lc + lp = 12.
constexpr uintptr_t workspace_size =
    (lzma_prob_count({8, 4, 0}) * uintptr_t{4} + guard_size - 1) / guard_size * guard_size;

// Where the fixed regions may lie: past the first GiB, where the brk heap may
// be, and below ASan's shadow of the low memory.
constexpr uintptr_t fixed_low = uintptr_t{1} << 30, fixed_high = 0x7fff8000;

// The largest payload the input buffer takes; libFuzzer's -max_len stays below.
constexpr uintptr_t input_capacity = 16 << 20;

uint8_t* input_end;   // the first byte of the input's guard page

[[noreturn]] void fail(const char* what)
{
    fprintf(stderr, "payload_fuzz: %s\n", what);
    abort();
}

#define CHECK(cond)                                                                                                    \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            fail("check failed: " #cond);                                                                              \
    } while (0)

uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Maps [at, at + size) at exactly that address, accessible or not.
void map_fixed(uintptr_t at, uintptr_t size, int prot, const char* what)
{
    void* p = mmap(reinterpret_cast<void*>(at), size, prot,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (p != reinterpret_cast<void*>(at)) {
        fprintf(stderr, "payload_fuzz: cannot map the %s at 0x%" PRIxPTR " (+0x%" PRIxPTR "): %s\n", what, at, size,
                strerror(errno));
        abort();
    }
}

void map_memory()
{
    const uintptr_t kernel = addr(kernel_load_address), link = addr(link_address), ws = addr(lzma_workspace);
    if (kernel % guard_size || link % guard_size || ws % guard_size || !(kernel < link && link < ws) ||
        kernel - guard_size < fixed_low || ws + workspace_size + guard_size > fixed_high)
        fail("the memory map's symbols are not as the sub-build sets them");

    map_fixed(kernel - guard_size, guard_size, PROT_NONE, "guard below the kernel region");
    map_fixed(kernel, link - kernel, PROT_READ | PROT_WRITE, "kernel region");
    map_fixed(link, ws - link, PROT_NONE, "guard at the link address");
    map_fixed(ws, workspace_size, PROT_READ | PROT_WRITE, "workspace");
    map_fixed(ws + workspace_size, guard_size, PROT_NONE, "guard past the workspace");
    ASAN_POISON_MEMORY_REGION(kernel_load_address, link - kernel);
    ASAN_POISON_MEMORY_REGION(lzma_workspace, workspace_size);

    auto* in = static_cast<uint8_t*>(mmap(nullptr, input_capacity + guard_size, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    if (in == MAP_FAILED)
        fail("cannot map the input buffer");
    input_end = in + input_capacity;
    if (mprotect(input_end, guard_size, PROT_NONE) != 0)
        fail("cannot guard the input buffer");
    ASAN_POISON_MEMORY_REGION(in, input_capacity);
}

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }

bool same(const lzma_props_t& a, const lzma_props_t& b) { return a.lc == b.lc && a.lp == b.lp && a.pb == b.pb; }

// boot_main's path from the payload to the kernel, without the console.
void boot(const uint8_t* payload, int32_t size)
{
    memset(&globals, 0, sizeof globals);   // startup zeroes the block
    globals.kernel_load_addr = address_of(kernel_load_address);
    globals.payload_cursor = payload;
    globals.payload_remaining = size;

    const uint32_t props = payload_read_header();
    if (props == no_header) {
        CHECK(size < payload_header_size);
        CHECK(globals.payload_cursor == payload && globals.payload_remaining == size);
        CHECK(globals.kernel_size == 0);
        CHECK(globals.lzma_workspace_addr == nullptr);
        return;   // data error
    }
    CHECK(size >= payload_header_size);
    CHECK(props == payload[0]);
    CHECK(globals.payload_cursor == payload + payload_header_size);
    CHECK(globals.payload_remaining == size - payload_header_size);
    CHECK(globals.kernel_size == le32(payload + 5));

    if (!decode_lzma_props(props)) {
        CHECK(props >= 9 * 5 * 5);
        CHECK(same(globals.lzma_props, {0, 0, 0}));
        CHECK(globals.lzma_workspace_addr == nullptr);
        return;   // properties error
    }
    const lzma_props_t expected = {static_cast<int32_t>(props % 9), static_cast<int32_t>(props / 9 % 5),
                                   static_cast<int32_t>(props / 45)};
    CHECK(same(globals.lzma_props, expected));

    // Open exactly what the decoder may use; a refused size opens nothing.
    const globals_block before = globals;
    const bool fits = globals.kernel_size <= kernel_room();
    const uintptr_t kernel_bytes = fits ? globals.kernel_size : 0;
    const uintptr_t prob_bytes = fits ? lzma_prob_count(expected) * 4 : 0;
    ASAN_UNPOISON_MEMORY_REGION(kernel_load_address, kernel_bytes);
    ASAN_UNPOISON_MEMORY_REGION(lzma_workspace, prob_bytes);

    const bool ok = decompress_kernel();

    ASAN_POISON_MEMORY_REGION(kernel_load_address, kernel_bytes);
    ASAN_POISON_MEMORY_REGION(lzma_workspace, prob_bytes);
    CHECK(fits || !ok);
    CHECK(globals.lzma_workspace_addr == lzma_workspace);
    // The decoder moves its own copies of the cursor and the count.
    CHECK(globals.payload_cursor == before.payload_cursor);
    CHECK(globals.payload_remaining == before.payload_remaining);
    CHECK(same(globals.lzma_props, before.lzma_props));
    CHECK(globals.kernel_size == before.kernel_size);
    CHECK(globals.kernel_load_addr == before.kernel_load_addr);
}

}   // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    map_memory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > input_capacity)
        return -1;   // not a payload this harness takes: keep it out of the corpus
    uint8_t* payload = input_end - size;
    ASAN_UNPOISON_MEMORY_REGION(payload, size);
    if (size != 0)
        memcpy(payload, data, size);
    boot(payload, static_cast<int32_t>(size));
    ASAN_POISON_MEMORY_REGION(payload, size);
    return 0;
}
