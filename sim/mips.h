// MIPS32r2 encodings the simulator writes (the boot monitor's few
// instructions) and recognises (cache, sync, ehb, a branch to itself).
#pragma once
#include <stdint.h>

namespace mips {

// General register numbers.
constexpr unsigned zero = 0, a0 = 4, t0 = 8, t1 = 9, t2 = 10, t3 = 11, s0 = 16, t9 = 25, k1 = 27, gp = 28, sp = 29,
                   fp = 30, ra = 31;
constexpr const char* reg_names[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                       "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                       "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

constexpr uint32_t nop = 0;
constexpr uint32_t ehb = 0x000000c0;   // sll $0, $0, 3

constexpr uint32_t lui(unsigned rt, uint32_t imm) { return 0x3c000000 | rt << 16 | (imm & 0xffff); }
constexpr uint32_t ori(unsigned rt, unsigned rs, uint32_t imm)
{
    return 0x34000000 | rs << 21 | rt << 16 | (imm & 0xffff);
}
constexpr uint32_t mtc0(unsigned rt, unsigned rd) { return 0x40800000 | rt << 16 | rd << 11; }
constexpr uint32_t mfc0(unsigned rt, unsigned rd) { return 0x40000000 | rt << 16 | rd << 11; }
constexpr uint32_t jalr(unsigned rs) { return 0x00000009 | rs << 21 | ra << 11; }
constexpr uint32_t branch_to_self = 0x1000ffff;      // b .
constexpr uint32_t mips16_branch_to_self = 0x17ff;   // b . in MIPS16e: no delay slot

constexpr unsigned opcode(uint32_t w) { return w >> 26; }
constexpr unsigned rs(uint32_t w) { return w >> 21 & 31; }
constexpr unsigned rt(uint32_t w) { return w >> 16 & 31; }
constexpr int32_t simm16(uint32_t w) { return int16_t(w & 0xffff); }

// cache op, offset(base): the operation is in the rt field.
constexpr bool is_cache(uint32_t w) { return opcode(w) == 0x2f; }
// sync with any stype.
constexpr bool is_sync(uint32_t w) { return (w & 0xfffff83f) == 0x0000000f; }
constexpr bool is_ehb(uint32_t w) { return w == ehb; }

// Where an unconditional branch or jump at pc goes; false for anything else.
constexpr bool unconditional_target(uint32_t w, uint32_t pc, uint32_t& target)
{
    if (opcode(w) == 0x04 && rs(w) == rt(w)) {   // beq rs, rs (b)
        target = pc + 4 + uint32_t(simm16(w) * 4);
        return true;
    }
    if (opcode(w) == 0x02) {   // j
        target = ((pc + 4) & 0xf0000000) | (w & 0x03ffffff) << 2;
        return true;
    }
    return false;
}

}   // namespace mips
