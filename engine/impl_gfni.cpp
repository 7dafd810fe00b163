// SPDX-License-Identifier: MIT
// The GFNI implementation (compiled with -mavx512f -mavx512bw -mgfni -mbmi2, run only where the CPU
// has them): 64 blocks at a time by the recurrence in 512-bit vectors as in the AVX-512 one, but a
// product by a constant is one GF2P8AFFINEQB: multiplication by c is linear over GF(2), an 8 x 8
// bit matrix (field.h's affine[c]) that the instruction applies to each of 64 bytes, in any field.
// In a native optimized build the steps run as x86_zmm_pass.h's text with the products below: the
// matrices of h_1..h_4 in registers, those of h_5..h_8 and of the data bytes as broadcast memory
// operands (which cost no shuffle pipe).
#include "x86_zmm_pass.h"

namespace rs204::detail {
namespace {

#if defined(RS204_ZMM_ASSEMBLY)
#define RS204_GFNI_H_1 "%%zmm28"
#define RS204_GFNI_H_2 "%%zmm29"
#define RS204_GFNI_H_3 "%%zmm30"
#define RS204_GFNI_H_4 "%%zmm31"
#define RS204_GFNI_H_5 "32(%[h])"
#define RS204_GFNI_H_6 "40(%[h])"
#define RS204_GFNI_H_7 "48(%[h])"
#define RS204_GFNI_H_8 "56(%[h])"
// P = F times the matrix H, a register, or the 8 bytes at address H broadcast.
#define RS204_GFNI_TIMES(H, F, P) "vgf2p8affineqb $0, " H ", " F ", " P "\n\t"
#define RS204_GFNI_TIMES_AT(H, F, P) RS204_GFNI_TIMES(H "%{1to8%}", F, P)
#define RS204_GFNI_MUL(K, F, P) RS204_GFNI_MUL_##K(F, P)
#define RS204_GFNI_MUL_1(F, P) RS204_GFNI_TIMES(RS204_GFNI_H_1, F, P)
#define RS204_GFNI_MUL_2(F, P) RS204_GFNI_TIMES(RS204_GFNI_H_2, F, P)
#define RS204_GFNI_MUL_3(F, P) RS204_GFNI_TIMES(RS204_GFNI_H_3, F, P)
#define RS204_GFNI_MUL_4(F, P) RS204_GFNI_TIMES(RS204_GFNI_H_4, F, P)
#define RS204_GFNI_MUL_5(F, P) RS204_GFNI_TIMES_AT(RS204_GFNI_H_5, F, P)
#define RS204_GFNI_MUL_6(F, P) RS204_GFNI_TIMES_AT(RS204_GFNI_H_6, F, P)
#define RS204_GFNI_MUL_7(F, P) RS204_GFNI_TIMES_AT(RS204_GFNI_H_7, F, P)
#define RS204_GFNI_MUL_8(F, P) RS204_GFNI_TIMES_AT(RS204_GFNI_H_8, F, P)
// p_k = f h_k into P, added to the registers A and B.
#define RS204_GFNI_ADD(K, F, P, A, B)                                                                          \
    RS204_GFNI_MUL(K, F, P) "vpxorq " P ", " A ", " A "\n\t" "vpxorq " P ", " B ", " B "\n\t"
#define RS204_GFNI_STEP(E, NEXT, WORK, R0, R1, R2, R3, R4, R5, R6, R7, R8, R9, R10, R11, R12, R13, R14, R15) \
    NEXT(E, R14)                                                                                               \
    RS204_GFNI_MUL(1, R15, "%%zmm26")                                                                          \
    "vpternlogq $0x96, %%zmm25, %%zmm26, " R14 "\n\t" "vpxorq %%zmm26, " R0 ", " R0 "\n\t"                 \
    RS204_GFNI_ADD(2, R15, "%%zmm27", R13, R1)                                                                 \
    RS204_GFNI_ADD(3, R15, "%%zmm26", R12, R2)                                                                 \
    RS204_GFNI_ADD(4, R15, "%%zmm27", R11, R3)                                                                 \
    WORK                                                                                                       \
    RS204_GFNI_ADD(5, R15, "%%zmm26", R10, R4)                                                                 \
    RS204_GFNI_ADD(6, R15, "%%zmm27", R9, R5)                                                                  \
    RS204_GFNI_ADD(7, R15, "%%zmm26", R8, R6)                                                                  \
    RS204_GFNI_MUL(8, R15, "%%zmm27") "vpxorq %%zmm27, " R7 ", " R7 "\n\t"
#define RS204_GFNI_ENTER(BUF, HALF, LH, ROW, TO)                                                               \
    "vmovdqa64 64*" #HALF "(%[" #BUF "]), %%zmm25\n\t"                                                         \
    "vpunpck" LH "qdq 512+64*" #HALF "(%[" #BUF "]), %%zmm25, %%zmm26\n\t"                                     \
    RS204_GFNI_TIMES_AT("8*" #ROW "(%[in])", "%%zmm26", "%%zmm25")
#define RS204_GFNI_ENTER_TO(BUF, HALF, LH, ROW, TO)                                                            \
    RS204_GFNI_ENTER(BUF, HALF, LH, ROW, TO) "vpxorq %%zmm25, " TO ", " TO "\n\t"
#define RS204_GFNI_SETUP                                                                                       \
    "vpbroadcastq 0(%[h]), %%zmm28\n\t" "vpbroadcastq 8(%[h]), %%zmm29\n\t"                                    \
    "vpbroadcastq 16(%[h]), %%zmm30\n\t" "vpbroadcastq 24(%[h]), %%zmm31\n\t"
#endif

struct affine_products : vec512 {
    using operand = vec;
    using coefficient = vec;
    static operand operand_of(vec v) { return v; }
    static coefficient constant(uint8_t c) { return _mm512_set1_epi64(static_cast<long long>(gf.affine[c])); }
    static operand powers(const layout_tables &t, int j, unsigned first) { return load(&t.chien_power[j][first]); }
    static vec product(coefficient c, operand v) { return _mm512_gf2p8affine_epi64_epi8(v, c, 0); }

#if defined(RS204_ZMM_ASSEMBLY)
    // The state after the 188 data bytes of the 64 blocks at first, first + Stride, ... (x86_wide.h).
    template <std::size_t Stride>
    [[gnu::always_inline]] static void state_after_data(const layout_tables &t, const uint8_t *first, vec (&s)[16]) {
        RS204_ZMM_PASS_VARIABLES(first, reinterpret_cast<const uint8_t *>(t.recurrence_in_affine));
        asm volatile(RS204_ZMM_PASS_TEXT(RS204_GFNI_STEP, RS204_GFNI_ENTER, RS204_GFNI_ENTER_TO, RS204_GFNI_SETUP)
                         RS204_ZMM_PASS_OPERANDS(8, t.recurrence_affine));
    }
#endif
};

// Runs of 20 to 63 blocks on the kernel padded with zero blocks: a pass of the kernel costs about
// what the four-chain path takes for 19 blocks (measured on Zen 5).
using gfni_policy = wide_policy<affine_products, recurrence_kernel<affine_products, 1>, 20>;

}  // namespace

constinit const kernel_set gfni_kernels = kernels_of<gfni_policy>();

}  // namespace rs204::detail
