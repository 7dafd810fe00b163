// The AVX2 products, with the recurrence's pair of steps (x86_wide.h) written out by hand for a
// native build.  Here each of the 16 state slots is read once (as an operand of an addition) and
// written once a pair, and each of the 8 constants' two tables is loaded once a pair for the
// products of both feedbacks: 9 stores a step where GCC's schedule of the intrinsics took 11, and
// the slots and tables at 8-bit displacements from four pointers.  Measured 10-20 % faster for the
// clean check and 3-10 % for encoding than the intrinsics.  With RS204_EMULATE_SIMD (any CPU, for
// tests) the intrinsics path of x86_wide.h runs instead.
#pragma once

#include <cstdint>

#include "x86_vec256.h"
#include "x86_wide.h"

namespace rs204::detail {
namespace {

#if !defined(RS204_EMULATE_SIMD)
// Products f h_k (table registers T1, T2 -> A) and f' h_k (-> T1) of the k-th constant, whose
// tables are at LO(%[H]) and HI(%[H]), with f's nibbles in ymm12/13 and f''s in ymm9/10; then
//     S_k += f h_(k-1) + f' h_k,   S_(17-k) += f h_k + f' h_(k-1)
// with f h_(k-1) in P and f' h_(k-1) in Q, by the palindrome h_k = h_(16-k).
#define RS204_PAIR_CONSTANT(H, LO, HI, SK, BK, SM, BM, T1, T2, A, B, P, Q)                                     \
    "vmovdqa " #LO "(%[" #H "]), %%" #T1 "\n\t"                                                                \
    "vmovdqa " #HI "(%[" #H "]), %%" #T2 "\n\t"                                                                \
    "vpshufb %%ymm12, %%" #T1 ", %%" #A "\n\t"                                                                 \
    "vpshufb %%ymm13, %%" #T2 ", %%" #B "\n\t"                                                                 \
    "vpshufb %%ymm9, %%" #T1 ", %%" #T1 "\n\t"                                                                 \
    "vpshufb %%ymm10, %%" #T2 ", %%" #T2 "\n\t"                                                                \
    "vpxor %%" #B ", %%" #A ", %%" #A "\n\t"                                                                   \
    "vpxor %%" #T2 ", %%" #T1 ", %%" #T1 "\n\t"                                                                \
    "vpxor %c[" #SK "](%[" #BK "]), %%" #P ", %%" #B "\n\t"                                                    \
    "vpxor %%" #T1 ", %%" #B ", %%" #B "\n\t"                                                                  \
    "vmovdqa %%" #B ", %c[" #SK "](%[" #BK "])\n\t"                                                            \
    "vpxor %c[" #SM "](%[" #BM "]), %%" #A ", %%" #T2 "\n\t"                                                   \
    "vpxor %%" #Q ", %%" #T2 ", %%" #T2 "\n\t"                                                                 \
    "vmovdqa %%" #T2 ", %c[" #SM "](%[" #BM "])\n\t"
// The pair's text, with BK the pointer (a or b) under which S_K's slot is.  S_0 and S_1 take the
// slots of the old S_14 and S_15: f = S_15 + d0 c0 (ymm14), f' = S_14 + d1 c1 + f h_1 (ymm2);
// S_0 = f', S_1 = f + f' h_1; f h_1 stays in ymm6, f' h_1 in ymm4 for the constants h_2..h_8,
// which take two register sets in turn.
#define RS204_PAIR_TEXT(B0, B1, B2, B3, B4, B5, B6, B7, B8, B9, B10, B11, B12, B13, B14, B15)                  \
    "vpand %[nibble], %[d0], %%ymm0\n\t"                                                                       \
    "vpsrlw $4, %[d0], %%ymm1\n\t"                                                                             \
    "vpand %[nibble], %%ymm1, %%ymm1\n\t"                                                                      \
    "vbroadcasti128 %[e0l], %%ymm2\n\t"                                                                        \
    "vbroadcasti128 %[e0h], %%ymm3\n\t"                                                                        \
    "vpshufb %%ymm0, %%ymm2, %%ymm2\n\t"                                                                       \
    "vpshufb %%ymm1, %%ymm3, %%ymm3\n\t"                                                                       \
    "vpxor %%ymm3, %%ymm2, %%ymm2\n\t"                                                                         \
    "vpxor %c[s1](%[" #B1 "]), %%ymm2, %%ymm14\n\t"                                                            \
    "vpand %[nibble], %[d1], %%ymm0\n\t"                                                                       \
    "vpsrlw $4, %[d1], %%ymm1\n\t"                                                                             \
    "vpand %[nibble], %%ymm1, %%ymm1\n\t"                                                                      \
    "vbroadcasti128 %[e1l], %%ymm2\n\t"                                                                        \
    "vbroadcasti128 %[e1h], %%ymm3\n\t"                                                                        \
    "vpshufb %%ymm0, %%ymm2, %%ymm2\n\t"                                                                       \
    "vpshufb %%ymm1, %%ymm3, %%ymm3\n\t"                                                                       \
    "vpxor %%ymm3, %%ymm2, %%ymm2\n\t"                                                                         \
    "vpxor %c[s0](%[" #B0 "]), %%ymm2, %%ymm2\n\t"                                                             \
    "vpand %[nibble], %%ymm14, %%ymm12\n\t"                                                                    \
    "vpsrlw $4, %%ymm14, %%ymm13\n\t"                                                                          \
    "vpand %[nibble], %%ymm13, %%ymm13\n\t"                                                                    \
    "vmovdqa -128(%[h]), %%ymm4\n\t"                                                                           \
    "vmovdqa -96(%[h]), %%ymm5\n\t"                                                                            \
    "vpshufb %%ymm12, %%ymm4, %%ymm6\n\t"                                                                      \
    "vpshufb %%ymm13, %%ymm5, %%ymm7\n\t"                                                                      \
    "vpxor %%ymm7, %%ymm6, %%ymm6\n\t"                                                                         \
    "vpxor %%ymm6, %%ymm2, %%ymm2\n\t"                                                                         \
    "vpand %[nibble], %%ymm2, %%ymm9\n\t"                                                                      \
    "vpsrlw $4, %%ymm2, %%ymm10\n\t"                                                                           \
    "vpand %[nibble], %%ymm10, %%ymm10\n\t"                                                                    \
    "vpshufb %%ymm9, %%ymm4, %%ymm4\n\t"                                                                       \
    "vpshufb %%ymm10, %%ymm5, %%ymm5\n\t"                                                                      \
    "vpxor %%ymm5, %%ymm4, %%ymm4\n\t"                                                                         \
    "vmovdqa %%ymm2, %c[s0](%[" #B0 "])\n\t"                                                                   \
    "vpxor %%ymm4, %%ymm14, %%ymm14\n\t"                                                                       \
    "vmovdqa %%ymm14, %c[s1](%[" #B1 "])\n\t"                                                                  \
    RS204_PAIR_CONSTANT(h, -64, -32, s2, B2, s15, B15, ymm0, ymm1, ymm2, ymm3, ymm6, ymm4)                     \
    RS204_PAIR_CONSTANT(h, 0, 32, s3, B3, s14, B14, ymm4, ymm5, ymm6, ymm7, ymm2, ymm0)                        \
    RS204_PAIR_CONSTANT(h, 64, 96, s4, B4, s13, B13, ymm0, ymm1, ymm2, ymm3, ymm6, ymm4)                       \
    RS204_PAIR_CONSTANT(g, -128, -96, s5, B5, s12, B12, ymm4, ymm5, ymm6, ymm7, ymm2, ymm0)                    \
    RS204_PAIR_CONSTANT(g, -64, -32, s6, B6, s11, B11, ymm0, ymm1, ymm2, ymm3, ymm6, ymm4)                     \
    RS204_PAIR_CONSTANT(g, 0, 32, s7, B7, s10, B10, ymm4, ymm5, ymm6, ymm7, ymm2, ymm0)                        \
    RS204_PAIR_CONSTANT(g, 64, 96, s8, B8, s9, B9, ymm0, ymm1, ymm2, ymm3, ymm6, ymm4)

#define RS204_PAIR_OPERANDS                                                                                    \
    : "+m"(s)                                                                                                  \
    : [a] "r"(state + 128), [b] "r"(state + 384), [s0] "i"(offset(0)), [s1] "i"(offset(1)),                    \
      [s2] "i"(offset(2)), [s3] "i"(offset(3)), [s4] "i"(offset(4)), [s5] "i"(offset(5)),                      \
      [s6] "i"(offset(6)), [s7] "i"(offset(7)), [s8] "i"(offset(8)), [s9] "i"(offset(9)),                      \
      [s10] "i"(offset(10)), [s11] "i"(offset(11)), [s12] "i"(offset(12)), [s13] "i"(offset(13)),              \
      [s14] "i"(offset(14)), [s15] "i"(offset(15)), [d0] "x"(d0), [d1] "x"(d1), [e0l] "m"(e0l),                \
      [e0h] "m"(e0h), [e1l] "m"(e1l), [e1h] "m"(e1h), [nibble] "x"(nibbles), [h] "r"(tables + 128),            \
      [g] "r"(tables + 384), "m"(h)                                                                            \
    : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm9", "xmm10", "xmm12",                \
      "xmm13", "xmm14"
#endif

struct avx2_products : shuffle_products<vec256> {
#if !defined(RS204_EMULATE_SIMD)
    // The pair of steps T, T + 1 of recurrence<P, 1>::step_pair, for data bytes d0, d1 entering
    // with the constants c0, c1.
    template <unsigned T>
    [[gnu::always_inline]] static void step_pair(vec (&s)[16], const vec &d0, const vec &d1, uint8_t c0, uint8_t c1,
                                                 const coefficient (&h)[8]) {
        // The byte offset of the new S_m's slot from the pointer (a: slots 0..7, b: 8..15) that
        // reaches it at an 8-bit displacement.
        constexpr auto offset = [](unsigned m) {
            const unsigned slot = (m + 14 - T) & 15;
            return static_cast<int>(32 * slot) - (slot < 8 ? 128 : 384);
        };
        char *const state = reinterpret_cast<char *>(&s[0]);
        const vec nibbles = _mm256_set1_epi8(0x0F);
        using row = uint8_t[16];
        // Two pointers into h, so that every table is at an 8-bit displacement (shorter code).
        const char *tables = reinterpret_cast<const char *>(&h[0]);
        const auto &e0l = *reinterpret_cast<const row *>(gf.mul_lo[c0]);
        const auto &e0h = *reinterpret_cast<const row *>(gf.mul_hi[c0]);
        const auto &e1l = *reinterpret_cast<const row *>(gf.mul_lo[c1]);
        const auto &e1h = *reinterpret_cast<const row *>(gf.mul_hi[c1]);
        if constexpr (T == 0)
            asm(RS204_PAIR_TEXT(b, b, a, a, a, a, a, a, a, a, b, b, b, b, b, b) RS204_PAIR_OPERANDS);
        else if constexpr (T == 2)
            asm(RS204_PAIR_TEXT(b, b, b, b, a, a, a, a, a, a, a, a, b, b, b, b) RS204_PAIR_OPERANDS);
        else if constexpr (T == 4)
            asm(RS204_PAIR_TEXT(b, b, b, b, b, b, a, a, a, a, a, a, a, a, b, b) RS204_PAIR_OPERANDS);
        else if constexpr (T == 6)
            asm(RS204_PAIR_TEXT(b, b, b, b, b, b, b, b, a, a, a, a, a, a, a, a) RS204_PAIR_OPERANDS);
        else if constexpr (T == 8)
            asm(RS204_PAIR_TEXT(a, a, b, b, b, b, b, b, b, b, a, a, a, a, a, a) RS204_PAIR_OPERANDS);
        else if constexpr (T == 10)
            asm(RS204_PAIR_TEXT(a, a, a, a, b, b, b, b, b, b, b, b, a, a, a, a) RS204_PAIR_OPERANDS);
        else if constexpr (T == 12)
            asm(RS204_PAIR_TEXT(a, a, a, a, a, a, b, b, b, b, b, b, b, b, a, a) RS204_PAIR_OPERANDS);
        else if constexpr (T == 14)
            asm(RS204_PAIR_TEXT(a, a, a, a, a, a, a, a, b, b, b, b, b, b, b, b) RS204_PAIR_OPERANDS);
    }
#endif
};

#if !defined(RS204_EMULATE_SIMD)
#undef RS204_PAIR_CONSTANT
#undef RS204_PAIR_TEXT
#undef RS204_PAIR_OPERANDS
#endif

}  // namespace
}  // namespace rs204::detail
