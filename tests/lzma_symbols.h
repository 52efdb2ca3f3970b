// A test-only LZMA writer that emits exactly the symbols asked for, range
// coded with the format's adaptive model: literals, matches, repeated
// matches, short repeats and the end marker. It writes what no normal
// encoder would (a match reaching before the start, a repeat as the first
// symbol) and knows no dictionary limit.
#pragma once
#include <cstdint>
#include <vector>

namespace lzma_test {

class symbol_writer {
public:
    explicit symbol_writer(unsigned lc = 1, unsigned lp = 2, unsigned pb = 2)
        : lc_(lc), lp_mask_((1u << lp) - 1), pb_mask_((1u << pb) - 1), literal_(0x300u << (lc + lp), half)
    {
    }

    void literal(uint8_t byte)
    {
        bit(is_match_[state_ * 16 + pos_state()], 0);
        const uint32_t pos = decoded_.size();
        const unsigned prev = decoded_.empty() ? 0 : decoded_.back();
        // Low position bits and high bits of the previous byte pick the context: with the
        // defaults, position 5 after byte 0x80 gives (1 << 1) + 1 = 3, so the probabilities start
        // at entry 0x900.
        prob* probs = &literal_[0x300 * (((pos & lp_mask_) << lc_) + (prev >> (8 - lc_)))];
        if (state_ < 7) {
            tree(probs, 8, byte);
        } else {
            // After a match the byte at rep0 steers the model until the first differing bit.
            unsigned match_byte = earlier(reps_[0]), offs = 0x100, symbol = 1;
            for (int i = 7; i >= 0; i--) {
                match_byte <<= 1;
                const unsigned match_bit = match_byte & offs, b = (byte >> i) & 1;
                bit(probs[offs + match_bit + symbol], b);
                symbol = symbol << 1 | b;
                // offs stays 0x100 while the bits agree and drops to 0 at the first difference;
                // from there the index is plain symbol, as in the branch above.
                offs &= b ? match_bit : ~match_bit;
            }
        }
        // States below 7 mean the last symbol was a literal. After a match in state 7, three
        // literals lead through 4 and 1 to 0.
        state_ = state_ < 4 ? 0 : state_ < 10 ? state_ - 3 : state_ - 6;
        decoded_.push_back(byte);
    }

    // back: the back offset, the match's distance plus 1; len 2 to 273.
    void match(uint32_t back, unsigned len)
    {
        // Coded before anything below changes, because it reads state_ and the position. A back of
        // 0 would wrap to the end marker's distance.
        new_distance(back - 1, len);
        reps_[3] = reps_[2], reps_[2] = reps_[1], reps_[1] = reps_[0], reps_[0] = back;
        state_ = state_ < 7 ? 7 : 10;
        copy(len);
    }

    // A repeated match with the index-th most recent distance (0 to 3).
    void rep(unsigned index, unsigned len)
    {
        const unsigned ps = pos_state();
        bit(is_match_[state_ * 16 + ps], 1);
        bit(is_rep_[state_], 1);
        if (index == 0) {
            bit(is_rep_g0_[state_], 0);
            bit(is_rep0_long_[state_ * 16 + ps], 1);
        } else {
            bit(is_rep_g0_[state_], 1);
            if (index == 1) {
                bit(is_rep_g1_[state_], 0);
            } else {
                bit(is_rep_g1_[state_], 1);
                bit(is_rep_g2_[state_], index == 3);
            }
            const uint32_t back = reps_[index];
            // Offsets more recent than the chosen one move down, older ones stay: index 2 of {5,
            // 9, 20, 7} gives {20, 5, 9, 7}.
            for (unsigned i = index; i > 0; i--)
                reps_[i] = reps_[i - 1];
            reps_[0] = back;
        }
        length(rep_len_, len, ps);
        state_ = state_ < 7 ? 8 : 11;
        copy(len);
    }

    // One byte from the most recent distance.
    void short_rep()
    {
        const unsigned ps = pos_state();
        bit(is_match_[state_ * 16 + ps], 1);
        bit(is_rep_[state_], 1);
        bit(is_rep_g0_[state_], 0);
        // This 0 sets it apart from rep(0, len); no length follows and reps_ keeps its order.
        bit(is_rep0_long_[state_ * 16 + ps], 0);
        state_ = state_ < 7 ? 9 : 11;
        copy(1);
    }

    // A match whose distance has all 32 bits set.
    void end_marker() { new_distance(0xFFFFFFFF, 2); }

    // The raw stream, with the range coder's closing bytes.
    std::vector<uint8_t> finish()
    {
        // Five shifts push out the held byte and the four bytes of low_.
        for (int i = 0; i < 5; i++)
            shift_low();
        return out_;
    }

    // The bytes a decoder writes for the symbols so far (zeros where a
    // match reached before the start).
    const std::vector<uint8_t>& decoded() const { return decoded_; }

private:
    using prob = uint16_t;
    static constexpr prob half = 1024;

    struct len_model {
        prob choice = half, choice2 = half;
        std::vector<prob> low = std::vector<prob>(16 * 8, half), mid = std::vector<prob>(16 * 8, half),
                          high = std::vector<prob>(256, half);
    };

    unsigned pos_state() const { return decoded_.size() & pb_mask_; }
    uint8_t earlier(uint32_t back) const { return back <= decoded_.size() ? decoded_[decoded_.size() - back] : 0; }

    void copy(unsigned len)
    {
        // Byte by byte, since a match may overlap its own output: offset 1 with length 5 repeats
        // the last byte five times.
        while (len--)
            decoded_.push_back(earlier(reps_[0]));
    }

    void new_distance(uint32_t distance, unsigned len)
    {
        const unsigned ps = pos_state();
        bit(is_match_[state_ * 16 + ps], 1);
        bit(is_rep_[state_], 0);
        length(match_len_, len, ps);

        unsigned slot = distance;
        if (distance >= 4) {
            const unsigned log2 = 31 - __builtin_clz(distance);
            // Twice the top bit's index plus the bit below it: distance 10, binary 1010, gives 2 *
            // 3 + 0 = 6.
            slot = 2 * log2 + ((distance >> (log2 - 1)) & 1);
        }
        // Lengths 2, 3 and 4 have their own slot trees; 5 and up share the fourth.
        tree(&pos_slot_[(len - 2 < 3 ? len - 2 : 3) * 64], 6, slot);
        if (slot < 4)
            return;
        const unsigned footer = (slot >> 1) - 1;
        const uint32_t base = (2 | (slot & 1)) << footer, reduced = distance - base;
        if (slot < 14) {
            // Distance 10 has slot 6, footer 2 and base 8, so it codes 2 in the tree at 8 - 6 = 2.
            // Slot 13 reaches entry 83 + 31 = 114, the last one.
            reverse_tree(&spec_pos_[base - slot], footer, reduced);
        } else {
            // Distance 200 has slot 15, base 192 and footer 6: of the remaining 8, the upper two
            // bits go out here at even odds, the low four through align_.
            for (int i = footer - 5; i >= 0; i--) {   // direct bits, most significant first
                range_ >>= 1;
                if ((reduced >> (i + 4)) & 1)
                    low_ += range_;
                normalize();
            }
            reverse_tree(align_, 4, reduced & 15);
        }
    }

    void length(len_model& m, unsigned len, unsigned ps)
    {
        // A len below 2 would wrap. The longest, 273, gives 271, coded as 255 in the high tree.
        const unsigned l = len - 2;
        if (l < 8) {
            bit(m.choice, 0);
            tree(&m.low[ps * 8], 3, l);
        } else if (l < 16) {
            bit(m.choice, 1);
            bit(m.choice2, 0);
            tree(&m.mid[ps * 8], 3, l - 8);
        } else {
            bit(m.choice, 1);
            bit(m.choice2, 1);
            tree(m.high.data(), 8, l - 16);
        }
    }

    void tree(prob* probs, unsigned bits, uint32_t value)
    {
        // m is the path so far behind a leading 1: value 5 in 3 bits uses entries 1, 3 and 6.
        unsigned m = 1;
        for (int i = bits - 1; i >= 0; i--) {
            const unsigned b = (value >> i) & 1;
            bit(probs[m], b);
            m = m << 1 | b;
        }
    }

    void reverse_tree(prob* probs, unsigned bits, uint32_t value)
    {
        unsigned m = 1;
        for (unsigned i = 0; i < bits; i++) {
            const unsigned b = (value >> i) & 1;
            bit(probs[m], b);
            m = m << 1 | b;
        }
    }

    // The range coder.
    void bit(prob& p, unsigned b)
    {
        // p is the chance of a 0 in 2048ths. It moves by a 32nd of the way, from 1024 to 1056 or
        // 992, and stays within 31 to 2017, so neither part of the range is empty.
        const uint32_t bound = (range_ >> 11) * p;
        if (b == 0) {
            range_ = bound;
            p += (2048 - p) >> 5;
        } else {
            low_ += bound;
            range_ -= bound;
            p -= p >> 5;
        }
        normalize();
    }

    void normalize()
    {
        while (range_ < (1u << 24)) {
            range_ <<= 8;
            shift_low();
        }
    }

    void shift_low()
    {
        // A top byte of 0xFF without a carry may still roll over, so it is only counted. Otherwise
        // the held bytes go out with the carry added: 0x12 and two 0xFF become 13 00 00.
        if (static_cast<uint32_t>(low_) < 0xFF000000u || (low_ >> 32) != 0) {
            const uint8_t carry = low_ >> 32;
            uint8_t pending = cache_;
            do {
                out_.push_back(pending + carry);
                pending = 0xFF;
            } while (--cache_size_ != 0);
            cache_ = static_cast<uint8_t>(low_ >> 24);
        }
        cache_size_++;
        low_ = (low_ & 0x00FFFFFF) << 8;
    }

    unsigned lc_, lp_mask_, pb_mask_;
    unsigned state_ = 0;
    uint32_t reps_[4] = {1, 1, 1, 1};
    std::vector<prob> is_match_ = std::vector<prob>(12 * 16, half), is_rep_ = std::vector<prob>(12, half),
                      is_rep_g0_ = std::vector<prob>(12, half), is_rep_g1_ = std::vector<prob>(12, half),
                      is_rep_g2_ = std::vector<prob>(12, half), is_rep0_long_ = std::vector<prob>(12 * 16, half),
                      pos_slot_ = std::vector<prob>(4 * 64, half);
    std::vector<prob> spec_pos_ = std::vector<prob>(1 + 114, half);   // entry 0 unused: trees index from 1
    prob align_[16] = {half, half, half, half, half, half, half, half, half, half, half, half, half, half, half, half};
    len_model match_len_, rep_len_;
    std::vector<prob> literal_;
    std::vector<uint8_t> decoded_;

    uint64_t low_ = 0;
    uint32_t range_ = 0xFFFFFFFF;
    uint8_t cache_ = 0;
    // Counts the held byte and the 0xFF bytes behind it; starting at 1 with cache_ 0 makes the
    // stream open with a zero byte.
    uint64_t cache_size_ = 1;
    std::vector<uint8_t> out_;
};

}   // namespace lzma_test
