// Runs decode_lzma_data the way the loader does, with every boundary
// watched: the input ends right at an unreadable page, so a read at or past
// its end faults; the output and the workspace carry guard bytes past their
// ends, checked after every run.
#pragma once
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "boot/decompress.h"

namespace lzma_test {

constexpr uint8_t untouched = 0xA5;               // what the output holds before decoding
constexpr uint32_t untouched_prob = 0xDEADBEEF;   // and the workspace
constexpr size_t guard_bytes = 64;

// Bytes that end exactly where a PROT_NONE page begins.
class guarded_input {
public:
    explicit guarded_input(const std::vector<uint8_t>& bytes)
    {
        const size_t page = sysconf(_SC_PAGESIZE);
        readable_ = (bytes.size() + page - 1) / page * page;
        base_ = static_cast<uint8_t*>(
            mmap(nullptr, readable_ + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        EXPECT_NE(base_, MAP_FAILED);
        mprotect(base_ + readable_, page, PROT_NONE);
        data_ = base_ + readable_ - bytes.size();
        if (!bytes.empty())
            memcpy(data_, bytes.data(), bytes.size());
        size_ = bytes.size();
        total_ = readable_ + page;
    }
    ~guarded_input() { munmap(base_, total_); }
    guarded_input(const guarded_input&) = delete;
    guarded_input& operator=(const guarded_input&) = delete;

    const uint8_t* data() const { return data_; }
    uint32_t size() const { return size_; }

private:
    uint8_t* base_;
    uint8_t* data_;
    size_t readable_, total_;
    uint32_t size_;
};

struct decode_result {
    bool ok;
    std::vector<uint8_t> out;      // the kernel region and guard_bytes past it
    std::vector<uint32_t> probs;   // the workspace and guard words past it
};

// Decodes stream into a kernel region of out_size bytes.
inline decode_result decode(const std::vector<uint8_t>& stream, uint32_t out_size, lzma_props_t props = {1, 2, 2})
{
    decode_result r;
    r.out.assign(out_size + guard_bytes, untouched);
    r.probs.assign(lzma_prob_count(props) + guard_bytes / 4, untouched_prob);
    guarded_input in(stream);
    r.ok = decode_lzma_data(&props, in.data(), in.size(), r.out.data(), out_size, r.probs.data());

    for (size_t i = out_size; i < r.out.size(); i++)
        if (r.out[i] != untouched) {
            ADD_FAILURE() << "byte " << i << " written past an output of " << out_size;
            break;
        }
    for (size_t i = lzma_prob_count(props); i < r.probs.size(); i++)
        if (r.probs[i] != untouched_prob) {
            ADD_FAILURE() << "workspace word " << i << " written past " << lzma_prob_count(props) << " probabilities";
            break;
        }
    return r;
}

// The region as written: the expected bytes first, the rest untouched.
inline std::vector<uint8_t> region(const std::vector<uint8_t>& written, uint32_t out_size)
{
    std::vector<uint8_t> r(out_size + guard_bytes, untouched);
    std::copy(written.begin(), written.end(), r.begin());
    return r;
}

}   // namespace lzma_test
