// SPDX-License-Identifier: MIT
// The NEON implementation (Advanced SIMD, in every aarch64 CPU): 16 blocks at a time by the
// palindromic recurrence of wide.h in 128-bit vectors, products by 16-byte table look-ups
// (TBL) of nibble tables.  With 32 vector registers the recurrence's 16 state vectors stay in
// them.  A product by a constant is two TBL and an EOR once the operand's nibbles are split (an
// AND and a shift, shared by the 8 products of a feedback); PMULL.8 (vmull_p8) would take two
// multiplies for 16 bytes and four more with their narrowing to reduce the 15-bit products
// modulo the field's polynomial.  In a build with RS204_EMULATE_SIMD the same code runs on SIMDe's
// NEON on any CPU.
#if defined(RS204_EMULATE_SIMD)
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>
#else
#include <arm_neon.h>
#endif

#include "vector_erasures.h"
#include "vector_locator.h"
#include "wide.h"

namespace rs204::detail {
namespace {

// 128-bit vectors for wide.h: one lane of 16 bytes.
struct vec128 {
    using vec = uint8x16_t;
    using part = uint8x16_t;
    static constexpr unsigned LANES = 1;
    static constexpr unsigned REGISTERS = 32;       // vector registers
    static constexpr bool RELOAD_CONSTANTS = true;  // wide.h's step_pair

    static part load_part(const uint8_t *p) { return vld1q_u8(p); }
    static vec zero() { return vdupq_n_u8(0); }
    static vec set1(int8_t c) { return vdupq_n_u8(static_cast<uint8_t>(c)); }
    static vec load(const uint8_t *p) { return vld1q_u8(p); }
    static vec broadcast16(const uint8_t *p) { return vld1q_u8(p); }
    static vec xor_(vec a, vec b) { return veorq_u8(a, b); }
    static vec and_(vec a, vec b) { return vandq_u8(a, b); }
    static vec low_nibbles(vec a) { return vandq_u8(a, vdupq_n_u8(0x0F)); }
    static vec high_nibbles(vec a) { return vshrq_n_u8(a, 4); }  // a byte shift: no mask
    // TBL gives 0 for an index above 15, PSHUFB for one with the top bit set: the same for nibbles.
    static vec shuffle(vec table, vec index) { return vqtbl1q_u8(table, index); }
    static vec unpacklo8(vec a, vec b) { return vzip1q_u8(a, b); }
    static vec unpackhi8(vec a, vec b) { return vzip2q_u8(a, b); }
    static vec unpacklo16(vec a, vec b) {
        return vreinterpretq_u8_u16(vzip1q_u16(vreinterpretq_u16_u8(a), vreinterpretq_u16_u8(b)));
    }
    static vec unpackhi16(vec a, vec b) {
        return vreinterpretq_u8_u16(vzip2q_u16(vreinterpretq_u16_u8(a), vreinterpretq_u16_u8(b)));
    }
    static vec unpacklo32(vec a, vec b) {
        return vreinterpretq_u8_u32(vzip1q_u32(vreinterpretq_u32_u8(a), vreinterpretq_u32_u8(b)));
    }
    static vec unpackhi32(vec a, vec b) {
        return vreinterpretq_u8_u32(vzip2q_u32(vreinterpretq_u32_u8(a), vreinterpretq_u32_u8(b)));
    }
    static vec unpacklo64(vec a, vec b) {
        return vreinterpretq_u8_u64(vzip1q_u64(vreinterpretq_u64_u8(a), vreinterpretq_u64_u8(b)));
    }
    static vec unpackhi64(vec a, vec b) {
        return vreinterpretq_u8_u64(vzip2q_u64(vreinterpretq_u64_u8(a), vreinterpretq_u64_u8(b)));
    }
    static vec combine(const part p[LANES]) { return p[0]; }
    template <int J>
    static vec shifted_up(vec v) {  // bytes moved up by J, zeros in (vector_erasures.h)
        if constexpr (J == 0)
            return v;
        else
            return vextq_u8(vdupq_n_u8(0), v, 16 - J);
    }
    static void store(uint8_t *p, vec v) { vst1q_u8(p, v); }
    // Bit k set where byte k is zero: each zero byte's mask keeps bit k % 8 of its half, and the
    // halves' bytes are summed across.
    static uint64_t zero_bytes(vec v) {
        static constexpr uint8_t bit[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
        const uint8x16_t bits = vandq_u8(vceqzq_u8(v), vld1q_u8(bit));
        return vaddv_u8(vget_low_u8(bits)) | unsigned{vaddv_u8(vget_high_u8(bits))} << 8;
    }
};

using neon_products = shuffle_products<vec128>;

// The locator's vector operations (vector_locator.h): a pair is two 128-bit vectors.
struct neon_locator_vectors {
    struct pair {
        uint8x16_t low, high;
    };
    using part = uint8x16_t;

    static part load(const uint8_t *p) { return vld1q_u8(p); }
    static pair pair_of(part low, part high) { return {low, high}; }
    static part times(part v, uint8x16_t low_table, uint8x16_t high_table) {
        return veorq_u8(vqtbl1q_u8(low_table, vandq_u8(v, vdupq_n_u8(0x0F))), vqtbl1q_u8(high_table, vshrq_n_u8(v, 4)));
    }
    static part scale16(part v, unsigned c) {
        const uint8_t *row = nibble_tables.row[c];
        return times(v, vld1q_u8(row), vld1q_u8(row + 16));
    }
    static pair scale(pair v, unsigned c) {
        const uint8_t *row = nibble_tables.row[c];
        const uint8x16_t low_table = vld1q_u8(row), high_table = vld1q_u8(row + 16);
        return {times(v.low, low_table, high_table), times(v.high, low_table, high_table)};
    }
    static pair xor_(pair a, pair b) { return {veorq_u8(a.low, b.low), veorq_u8(a.high, b.high)}; }
    static pair choose(bool first, pair a, pair b) {
        const uint8x16_t keep = vdupq_n_u8(first ? 0xFF : 0);
        return {vbslq_u8(keep, a.low, b.low), vbslq_u8(keep, a.high, b.high)};
    }
    static pair shifted(pair v) {
        const uint8x16_t zero = vdupq_n_u8(0);
        return {vextq_u8(zero, v.low, 15), vextq_u8(zero, v.high, 15)};
    }
    template <int N>
    static unsigned discrepancy(pair v) {
        return vgetq_lane_u8(v.low, N);
    }
    template <int N>
    static unsigned byte(pair v) {
        return vgetq_lane_u8(v.low, N);
    }
    static void store(uint8_t out[32], pair v) {
        vst1q_u8(out, v.low);
        vst1q_u8(out + 16, v.high);
    }
    static part down1(part v) { return vextq_u8(v, vdupq_n_u8(0), 1); }
    static bool equal_below_15(part a, part b) { return vminvq_u8(vsetq_lane_u8(0xFF, vceqq_u8(a, b), 15)) == 0xFF; }
};

// Runs of 14 and 15 blocks on the kernel padded with zero blocks: a pass of 16 executes about the
// instructions of 13 blocks on the four-chain path (887 a block against portable's 1102, counted
// under qemu: no ARM core measured it).
using neon_policy = wide_policy<neon_products, recurrence_kernel<neon_products, 1>, 14,
                                vector_locator_of<neon_locator_vectors>, vector_erasures_of<vec128>>;

}  // namespace

constinit const kernel_set neon_kernels = kernels_of<neon_policy>();

}  // namespace rs204::detail
