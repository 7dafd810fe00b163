// SPDX-License-Identifier: MIT
// The AVX2 products, with four steps of the recurrence (x86_wide.h) written out by hand for a
// native build.  Each of the 16 state slots is read once and written once in four steps, and each
// constant's two tables are loaded about once for the products of all four feedbacks.  The
// assembly is used where the build defines RS204_ASSEMBLY (the CMake option, on by default in
// native x86-64 builds) and optimizes; otherwise the intrinsics path of x86_wide.h runs: with
// RS204_EMULATE_SIMD (any CPU, for tests), with the option off, and in a build without
// optimization, where the compiler cannot find registers for the addresses of the assembly's
// operands.
//
// Four steps from S_0..S_15 with data products e_0..e_3 (e_j = d_j times its constant): the
// feedbacks
//     f_0 = S_15 + e_0,  f_1 = S_14 + e_1 + f_0 h_1,  f_2 = S_13 + e_2 + f_0 h_2 + f_1 h_1,
//     f_3 = S_12 + e_3 + f_0 h_3 + f_1 h_2 + f_2 h_1,
// then S'_m = S_(m-4) + f_0 h_(m-3) + f_1 h_(m-2) + f_2 h_(m-1) + f_3 h_m (S_i = 0, h_i = 0 for
// i < 0; h_0 = 1), and S'_m takes the slot of S_(m-4).  By the palindrome h_k = h_(16-k) each
// product f_j h_k goes to S'_(k+3-j) and S'_(19-k-j).  After the feedbacks the products are taken
// a constant at a time, k = 1..8, so that the slots being summed form two windows of at most six
// registers: S'_m is complete after constant m (ascending side) or 19 - m (descending side).
#pragma once

#include <cstdint>

#include "x86_vec256.h"
#include "x86_wide.h"

#if defined(RS204_ASSEMBLY) && !defined(RS204_EMULATE_SIMD) && defined(__OPTIMIZE__)
#define RS204_AVX2_ASSEMBLY 1
#endif

namespace rs204::detail {
namespace {

#if defined(RS204_AVX2_ASSEMBLY)
// The mask of a byte's low nibble, read from memory: all 16 vector registers hold values.
alignas(32) constexpr uint8_t low_nibble_mask[32] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
                                                     15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15};

// Slot n's address: slots 0..7 from pointer a, 8..15 from b, at 8-bit displacements.
#define RS204_SLOT_0 "-128(%[a])"
#define RS204_SLOT_1 "-96(%[a])"
#define RS204_SLOT_2 "-64(%[a])"
#define RS204_SLOT_3 "-32(%[a])"
#define RS204_SLOT_4 "(%[a])"
#define RS204_SLOT_5 "32(%[a])"
#define RS204_SLOT_6 "64(%[a])"
#define RS204_SLOT_7 "96(%[a])"
#define RS204_SLOT_8 "-128(%[b])"
#define RS204_SLOT_9 "-96(%[b])"
#define RS204_SLOT_10 "-64(%[b])"
#define RS204_SLOT_11 "-32(%[b])"
#define RS204_SLOT_12 "(%[b])"
#define RS204_SLOT_13 "32(%[b])"
#define RS204_SLOT_14 "64(%[b])"
#define RS204_SLOT_15 "96(%[b])"
#define RS204_SLOT_OF(n) RS204_SLOT_##n
#define RS204_SLOT(n) RS204_SLOT_OF(n)

// LO = F's low nibbles, HI = its high nibbles.
#define RS204_NIBBLES(F, LO, HI)                                                                               \
    "vpand %[nibble], " F ", " LO "\n\t"                                                                       \
    "vpsrlw $4, " F ", " HI "\n\t"                                                                             \
    "vpand %[nibble], " HI ", " HI "\n\t"
// P = the product of the operand with nibbles NL, NH by the constant with tables TL, TH (Q spoiled).
#define RS204_PRODUCT(TL, TH, NL, NH, P, Q)                                                                    \
    "vpshufb " NL ", " TL ", " P "\n\t"                                                                        \
    "vpshufb " NH ", " TH ", " Q "\n\t"                                                                        \
    "vpxor " Q ", " P ", " P "\n\t"
// The same with the tables at addresses TL, TH.
#define RS204_LOADED_PRODUCT(TL, TH, NL, NH, P, Q)                                                             \
    "vmovdqa " TL ", " P "\n\t"                                                                                \
    "vmovdqa " TH ", " Q "\n\t"                                                                                \
    "vpshufb " NL ", " P ", " P "\n\t"                                                                         \
    "vpshufb " NH ", " Q ", " Q "\n\t"                                                                         \
    "vpxor " Q ", " P ", " P "\n\t"
// %[D] = D's data byte times its constant (tables EL, EH) plus the slot at S: the feedback but for
// the products of the earlier feedbacks.
#define RS204_ENTER(D, EL, EH, S)                                                                              \
    "vpsrlw $4, %[" #D "], %%ymm0\n\t"                                                                         \
    "vpand %[nibble], %[" #D "], %[" #D "]\n\t"                                                                \
    "vpand %[nibble], %%ymm0, %%ymm0\n\t"                                                                      \
    "vbroadcasti128 %[" #EL "], %%ymm1\n\t"                                                                    \
    "vbroadcasti128 %[" #EH "], %%ymm2\n\t"                                                                    \
    "vpshufb %[" #D "], %%ymm1, %%ymm1\n\t"                                                                    \
    "vpshufb %%ymm0, %%ymm2, %%ymm2\n\t"                                                                       \
    "vpxor %%ymm2, %%ymm1, %[" #D "]\n\t"                                                                      \
    "vpxor " S ", %[" #D "], %[" #D "]\n\t"
// From here on the tables of the current constant are in ymm10/11, the nibbles of f_1, f_2, f_3
// in ymm5/6, ymm7/8, ymm9/0, those of f_0 in memory, and %[d0], %[d3] hold the product.
#define RS204_TERM(NL, NH) RS204_PRODUCT("%%ymm10", "%%ymm11", NL, NH, "%[d0]", "%[d3]")
#define RS204_F0 "%[n0l]", "%[n0h]"
#define RS204_F1 "%%ymm5", "%%ymm6"
#define RS204_F2 "%%ymm7", "%%ymm8"
#define RS204_F3 "%%ymm9", "%%ymm0"
#define RS204_TABLES(LO, HI)                                                                                   \
    "vmovdqa " LO ", %%ymm10\n\t"                                                                              \
    "vmovdqa " HI ", %%ymm11\n\t"
// The term of feedback F added to the sums in registers A and B.
#define RS204_ADD(F, A, B) RS204_TERM(F) "vpxor %[d0], " A ", " A "\n\t" "vpxor %[d0], " B ", " B "\n\t"
// The term added to A, which is then complete and stored at TO, and to B; or the same with B
// complete and A stored.
#define RS204_ADD_STORE_A(F, A, TO, B) RS204_TERM(F)                                                          \
    "vpxor %[d0], " A ", " A "\n\t" "vmovdqa " A ", " TO "\n\t" "vpxor %[d0], " B ", " B "\n\t"
// The term completes the sum in A, stored at TO, and starts in A the sum with the slot at FROM.
#define RS204_ADD_STORE_START(F, A, TO, FROM) RS204_TERM(F)                                                    \
    "vpxor %[d0], " A ", " A "\n\t" "vmovdqa " A ", " TO "\n\t" "vpxor " FROM ", %[d0], " A "\n\t"
// The term completes the sum in A (its only slot), stored at TO.
#define RS204_ADD_LAST(F, A, TO) RS204_TERM(F) "vpxor %[d0], " A ", " A "\n\t" "vmovdqa " A ", " TO "\n\t"

// The four steps' text with S_i in slot Si; S'_m goes to the slot of S_(m-4).
#define RS204_QUAD_TEXT(S0, S1, S2, S3, S4, S5, S6, S7, S8, S9, S10, S11, S12, S13, S14, S15)                   \
    RS204_ENTER(d0, e0l, e0h, RS204_SLOT(S15))                                                                \
    RS204_ENTER(d1, e1l, e1h, RS204_SLOT(S14))                                                                \
    RS204_ENTER(d2, e2l, e2h, RS204_SLOT(S13))                                                                \
    RS204_ENTER(d3, e3l, e3h, RS204_SLOT(S12))                                                                \
    /* f_0 = %[d0], then the sum of S'_3; its products by h_1..h_3: S'_4, S'_5, S'_6 */                      \
    RS204_NIBBLES("%[d0]", "%%ymm0", "%%ymm1")                                                                \
    "vmovdqa %%ymm0, %[n0l]\n\t"                                                                               \
    "vmovdqa %%ymm1, %[n0h]\n\t"                                                                               \
    RS204_TABLES("-128(%[h])", "-96(%[h])")                                                                    \
    RS204_PRODUCT("%%ymm10", "%%ymm11", "%%ymm0", "%%ymm1", "%%ymm2", "%%ymm3")                               \
    "vpxor %%ymm2, %[d1], %[d1]\n\t"                                                                           \
    "vpxor " RS204_SLOT(S0) ", %%ymm2, %%ymm2\n\t"                                                            \
    RS204_LOADED_PRODUCT("-64(%[h])", "-32(%[h])", "%%ymm0", "%%ymm1", "%%ymm3", "%%ymm4")                    \
    "vpxor %%ymm3, %[d2], %[d2]\n\t"                                                                           \
    "vpxor " RS204_SLOT(S1) ", %%ymm3, %%ymm3\n\t"                                                            \
    RS204_LOADED_PRODUCT("(%[h])", "32(%[h])", "%%ymm0", "%%ymm1", "%%ymm4", "%%ymm5")                        \
    "vpxor %%ymm4, %[d3], %[d3]\n\t"                                                                           \
    "vpxor " RS204_SLOT(S2) ", %%ymm4, %%ymm4\n\t"                                                            \
    /* f_1 = %[d1], then the sum of S'_2 */                                                                   \
    RS204_NIBBLES("%[d1]", "%%ymm5", "%%ymm6")                                                                \
    RS204_PRODUCT("%%ymm10", "%%ymm11", "%%ymm5", "%%ymm6", "%%ymm0", "%%ymm1")                               \
    "vpxor %%ymm0, %[d2], %[d2]\n\t"                                                                           \
    "vpxor %%ymm0, %[d0], %[d0]\n\t"                                                                           \
    RS204_LOADED_PRODUCT("-64(%[h])", "-32(%[h])", "%%ymm5", "%%ymm6", "%%ymm0", "%%ymm1")                    \
    "vpxor %%ymm0, %[d3], %[d3]\n\t"                                                                           \
    "vpxor %%ymm0, %%ymm2, %%ymm2\n\t"                                                                         \
    /* f_2 = %[d2], then the sum of S'_1 */                                                                   \
    RS204_NIBBLES("%[d2]", "%%ymm7", "%%ymm8")                                                                \
    RS204_PRODUCT("%%ymm10", "%%ymm11", "%%ymm7", "%%ymm8", "%%ymm0", "%%ymm1")                               \
    "vpxor %%ymm0, %[d3], %[d3]\n\t"                                                                           \
    "vpxor %%ymm0, %[d1], %[d1]\n\t"                                                                           \
    /* f_3 = %[d3] = S'_0; f_3 h_1 completes S'_1 and starts S'_15 in ymm1 */                                 \
    "vmovdqa %[d3], " RS204_SLOT(S12) "\n\t"                                                                   \
    RS204_NIBBLES("%[d3]", "%%ymm9", "%%ymm0")                                                                \
    RS204_PRODUCT("%%ymm10", "%%ymm11", "%%ymm9", "%%ymm0", "%%ymm1", "%[d3]")                                \
    "vpxor %%ymm1, %[d2], %[d2]\n\t"                                                                           \
    "vmovdqa %[d2], " RS204_SLOT(S13) "\n\t"                                                                   \
    "vpxor " RS204_SLOT(S11) ", %%ymm1, %%ymm1\n\t"                                                           \
    /* h_2: S'_2 complete, S'_14 starts in %[d2] */                                                           \
    RS204_TABLES("-64(%[h])", "-32(%[h])")                                                                     \
    RS204_PRODUCT("%%ymm10", "%%ymm11", "%%ymm7", "%%ymm8", "%[d2]", "%[d3]") \
    "vpxor %[d2], %[d0], %[d0]\n\t"                                                                            \
    "vpxor %[d2], %%ymm1, %%ymm1\n\t"                                                                          \
    RS204_PRODUCT("%%ymm10", "%%ymm11", "%%ymm9", "%%ymm0", "%[d2]", "%[d3]") \
    "vpxor %[d2], %[d1], %[d1]\n\t"                                                                            \
    "vmovdqa %[d1], " RS204_SLOT(S14) "\n\t"                                                                   \
    "vpxor " RS204_SLOT(S10) ", %[d2], %[d2]\n\t"                                                             \
    /* h_3: S'_3 complete, S'_13 starts in %[d1] */                                                           \
    RS204_TABLES("(%[h])", "32(%[h])")                                                                         \
    RS204_PRODUCT("%%ymm10", "%%ymm11", "%%ymm5", "%%ymm6", "%[d1]", "%[d3]") \
    "vpxor %[d1], %%ymm3, %%ymm3\n\t"                                                                          \
    "vpxor %[d1], %%ymm1, %%ymm1\n\t"                                                                          \
    RS204_PRODUCT("%%ymm10", "%%ymm11", "%%ymm7", "%%ymm8", "%[d1]", "%[d3]") \
    "vpxor %[d1], %%ymm2, %%ymm2\n\t"                                                                          \
    "vpxor %[d1], %[d2], %[d2]\n\t"                                                                            \
    RS204_PRODUCT("%%ymm10", "%%ymm11", "%%ymm9", "%%ymm0", "%[d1]", "%[d3]") \
    "vpxor %[d1], %[d0], %[d0]\n\t"                                                                            \
    "vmovdqa %[d0], " RS204_SLOT(S15) "\n\t"                                                                   \
    "vpxor " RS204_SLOT(S9) ", %[d1], %[d1]\n\t"                                                              \
    /* Sums: S'_4 ymm2, S'_5 ymm3, S'_6 ymm4, S'_13 %[d1], S'_14 %[d2], S'_15 ymm1 */                         \
    RS204_TABLES("64(%[h])", "96(%[h])")                                                                       \
    RS204_ADD_STORE_START(RS204_F3, "%%ymm2", RS204_SLOT(S0), RS204_SLOT(S8))                       \
    RS204_ADD(RS204_F2, "%%ymm3", "%[d1]")                                                                     \
    RS204_ADD(RS204_F1, "%%ymm4", "%[d2]")                                                                     \
    RS204_ADD_STORE_START(RS204_F0, "%%ymm1", RS204_SLOT(S11), RS204_SLOT(S3))                      \
    /* S'_5 ymm3, S'_6 ymm4, S'_7 ymm1, S'_12 ymm2, S'_13 %[d1], S'_14 %[d2] */                               \
    RS204_TABLES("-128(%[g])", "-96(%[g])")                                                                    \
    RS204_ADD_STORE_START(RS204_F3, "%%ymm3", RS204_SLOT(S1), RS204_SLOT(S7))                       \
    RS204_ADD(RS204_F2, "%%ymm4", "%%ymm2")                                                                    \
    RS204_ADD(RS204_F1, "%%ymm1", "%[d1]")                                                                     \
    RS204_ADD_STORE_START(RS204_F0, "%[d2]", RS204_SLOT(S10), RS204_SLOT(S4))                        \
    /* S'_6 ymm4, S'_7 ymm1, S'_8 %[d2], S'_11 ymm3, S'_12 ymm2, S'_13 %[d1] */                               \
    RS204_TABLES("-64(%[g])", "-32(%[g])")                                                                     \
    RS204_ADD_STORE_START(RS204_F3, "%%ymm4", RS204_SLOT(S2), RS204_SLOT(S6))                       \
    RS204_ADD(RS204_F2, "%%ymm1", "%%ymm3")                                                                    \
    RS204_ADD(RS204_F1, "%[d2]", "%%ymm2")                                                                     \
    RS204_ADD_STORE_START(RS204_F0, "%[d1]", RS204_SLOT(S9), RS204_SLOT(S5))                         \
    /* S'_7 ymm1, S'_8 %[d2], S'_9 %[d1], S'_10 ymm4, S'_11 ymm3, S'_12 ymm2 */                               \
    RS204_TABLES("(%[g])", "32(%[g])")                                                                         \
    RS204_ADD_STORE_A(RS204_F3, "%%ymm1", RS204_SLOT(S3), "%[d1]")                                             \
    RS204_ADD(RS204_F2, "%[d2]", "%%ymm4")                                                                     \
    RS204_ADD(RS204_F1, "%[d1]", "%%ymm3")                                                                     \
    RS204_ADD_STORE_A(RS204_F0, "%%ymm2", RS204_SLOT(S8), "%%ymm4")                                            \
    /* S'_8 %[d2], S'_9 %[d1], S'_10 ymm4, S'_11 ymm3 */                                                      \
    RS204_TABLES("64(%[g])", "96(%[g])")                                                                       \
    RS204_ADD_LAST(RS204_F3, "%[d2]", RS204_SLOT(S4))                                                          \
    RS204_ADD_LAST(RS204_F2, "%[d1]", RS204_SLOT(S5))                                                          \
    RS204_ADD_LAST(RS204_F1, "%%ymm4", RS204_SLOT(S6))                                                         \
    RS204_ADD_LAST(RS204_F0, "%%ymm3", RS204_SLOT(S7))

#define RS204_QUAD_OPERANDS                                                                                    \
    : "+m"(s), [n0l] "=m"(n0[0]), [n0h] "=m"(n0[1]), [d0] "+x"(d0), [d1] "+x"(d1), [d2] "+x"(d2),             \
      [d3] "+x"(d3)                                                                                            \
    : [a] "r"(state + 128), [b] "r"(state + 384), [e0l] "m"(row(gf.mul_lo[c[0]])),                            \
      [e0h] "m"(row(gf.mul_hi[c[0]])), [e1l] "m"(row(gf.mul_lo[c[1]])), [e1h] "m"(row(gf.mul_hi[c[1]])),      \
      [e2l] "m"(row(gf.mul_lo[c[2]])), [e2h] "m"(row(gf.mul_hi[c[2]])), [e3l] "m"(row(gf.mul_lo[c[3]])),      \
      [e3h] "m"(row(gf.mul_hi[c[3]])), [nibble] "m"(low_nibble_mask), [h] "r"(tables + 128), [g] "r"(tables + 384),  \
      "m"(h)                                                                                                   \
    : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11"
#endif

struct avx2_products : shuffle_products<vec256> {
#if defined(RS204_AVX2_ASSEMBLY)
    // Steps T..T + 3 of the recurrence (x86_wide.h: S_m in slot (m - T) mod 16) for data bytes
    // d0..d3 entering with the constants c[0..3].
    template <unsigned T>
    [[gnu::always_inline]] static void step_quad(vec (&s)[16], vec d0, vec d1, vec d2, vec d3, const uint8_t *c,
                                                 const coefficient (&h)[8]) {
        char *const state = reinterpret_cast<char *>(&s[0]);
        vec n0[2];  // f_0's nibbles
        // Two pointers into h, so that every table is at an 8-bit displacement (shorter code).
        const char *tables = reinterpret_cast<const char *>(&h[0]);
        using bytes16 = uint8_t[16];
        const auto row = [](const uint8_t *p) -> const bytes16 & { return *reinterpret_cast<const bytes16 *>(p); };
        if constexpr (T == 0)
            asm(RS204_QUAD_TEXT(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15) RS204_QUAD_OPERANDS);
        else if constexpr (T == 4)
            asm(RS204_QUAD_TEXT(12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11) RS204_QUAD_OPERANDS);
        else if constexpr (T == 8)
            asm(RS204_QUAD_TEXT(8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7) RS204_QUAD_OPERANDS);
        else if constexpr (T == 12)
            asm(RS204_QUAD_TEXT(4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3) RS204_QUAD_OPERANDS);
    }
#endif
};

#if defined(RS204_AVX2_ASSEMBLY)
#undef RS204_SLOT_0
#undef RS204_SLOT_1
#undef RS204_SLOT_2
#undef RS204_SLOT_3
#undef RS204_SLOT_4
#undef RS204_SLOT_5
#undef RS204_SLOT_6
#undef RS204_SLOT_7
#undef RS204_SLOT_8
#undef RS204_SLOT_9
#undef RS204_SLOT_10
#undef RS204_SLOT_11
#undef RS204_SLOT_12
#undef RS204_SLOT_13
#undef RS204_SLOT_14
#undef RS204_SLOT_15
#undef RS204_SLOT_OF
#undef RS204_SLOT
#undef RS204_NIBBLES
#undef RS204_PRODUCT
#undef RS204_LOADED_PRODUCT
#undef RS204_ENTER
#undef RS204_TERM
#undef RS204_F0
#undef RS204_F1
#undef RS204_F2
#undef RS204_F3
#undef RS204_TABLES
#undef RS204_ADD
#undef RS204_ADD_STORE_A
#undef RS204_ADD_STORE_START
#undef RS204_ADD_LAST
#undef RS204_QUAD_TEXT
#undef RS204_QUAD_OPERANDS
#undef RS204_AVX2_ASSEMBLY
#endif

}  // namespace
}  // namespace rs204::detail
