// SPDX-License-Identifier: MIT
// The AVX-512 implementation (compiled with -mavx512f -mavx512bw -mbmi2, run only where the CPU
// has them): 64 blocks at a time by the recurrence in 512-bit vectors, products by byte shuffles of
// nibble tables.  With 32 vector registers the recurrence's state and coefficients stay in them:
// a data byte costs 18 shuffles per 64 blocks, against 32 by a 16 x 16 matrix step of Horner's rule.
// In a native optimized build the steps run as x86_zmm_pass.h's text with the products below, the
// tables of h_1..h_8 loaded from a copy on the stack (loads cost no shuffle pipe).
#include "x86_vec512.h"
#include "x86_zmm_pass.h"

namespace rs204::detail {
namespace {

#if defined(RS204_ZMM_ASSEMBLY)
// The low nibbles of each byte, as a broadcast memory operand.
constexpr uint32_t low_nibbles = 0x0F0F0F0F;

// p_k = f h_k (nibbles of f in zmm28, zmm29; h_k's tables at 128 (k - 1) from %[h]), added to A and B.
#define RS204_SHUFFLE_PRODUCT(K)                                                                               \
    "vmovdqa64 128*(" #K "-1)(%[h]), %%zmm26\n\t" "vmovdqa64 128*(" #K "-1)+64(%[h]), %%zmm27\n\t"              \
    "vpshufb %%zmm28, %%zmm26, %%zmm26\n\t" "vpshufb %%zmm29, %%zmm27, %%zmm27\n\t"
#define RS204_SHUFFLE_ADD(K, A, B)                                                                             \
    RS204_SHUFFLE_PRODUCT(K) "vpternlogq $0x96, %%zmm27, %%zmm26, " A "\n\t"                                   \
    "vpternlogq $0x96, %%zmm27, %%zmm26, " B "\n\t"
#define RS204_SHUFFLE_STEP(E, NEXT, WORK, R0, R1, R2, R3, R4, R5, R6, R7, R8, R9, R10, R11, R12, R13, R14, R15) \
    NEXT(E, R14)                                                                                               \
    "vpandd %[nibble]%{1to16%}, " R15 ", %%zmm28\n\t" "vpsrlw $4, " R15 ", %%zmm29\n\t"                        \
    "vpandd %[nibble]%{1to16%}, %%zmm29, %%zmm29\n\t"                                                          \
    RS204_SHUFFLE_ADD(1, R14, R0)                                                                              \
    RS204_SHUFFLE_ADD(2, R13, R1)                                                                              \
    RS204_SHUFFLE_ADD(3, R12, R2)                                                                              \
    RS204_SHUFFLE_ADD(4, R11, R3)                                                                              \
    WORK                                                                                                       \
    RS204_SHUFFLE_ADD(5, R10, R4)                                                                              \
    RS204_SHUFFLE_ADD(6, R9, R5)                                                                               \
    RS204_SHUFFLE_ADD(7, R8, R6)                                                                               \
    RS204_SHUFFLE_PRODUCT(8) "vpternlogq $0x96, %%zmm27, %%zmm26, " R7 "\n\t"
// The data byte's tables at 32 ROW from %[in].
#define RS204_SHUFFLE_ENTER(BUF, HALF, LH, ROW, TO)                                                            \
    "vmovdqa64 64*" #HALF "(%[" #BUF "]), %%zmm25\n\t"                                                         \
    "vpunpck" LH "qdq 512+64*" #HALF "(%[" #BUF "]), %%zmm25, %%zmm25\n\t"                                     \
    "vpsrlw $4, %%zmm25, %%zmm30\n\t"                                                                          \
    "vpandd %[nibble]%{1to16%}, %%zmm25, %%zmm25\n\t"                                                          \
    "vpandd %[nibble]%{1to16%}, %%zmm30, %%zmm30\n\t"                                                          \
    "vbroadcasti32x4 32*" #ROW "(%[in]), %%zmm31\n\t"                                                          \
    "vpshufb %%zmm25, %%zmm31, %%zmm31\n\t"                                                                    \
    "vbroadcasti32x4 32*" #ROW "+16(%[in]), %%zmm25\n\t"                                                       \
    "vpshufb %%zmm30, %%zmm25, %%zmm25\n\t"                                                                    \
    "vpternlogq $0x96, %%zmm31, %%zmm25, " TO "\n\t"
#endif

struct avx512_products : shuffle_products<vec512> {
#if defined(RS204_ZMM_ASSEMBLY)
    // The state after the 188 data bytes of the 64 blocks at first, first + Stride, ... (x86_wide.h).
    template <std::size_t Stride>
    [[gnu::always_inline]] static void state_after_data(const layout_tables &t, const uint8_t *first, vec (&s)[16]) {
        alignas(64) coefficient h[8];
        for (unsigned m = 0; m < 8; m++) h[m] = constant(t.recurrence[m]);
        RS204_ZMM_PASS_VARIABLES(first, &t.recurrence_in_nibbles[0][0][0]);
        asm volatile(RS204_ZMM_PASS_TEXT(RS204_SHUFFLE_STEP, RS204_SHUFFLE_ENTER, RS204_SHUFFLE_ENTER, "")
                         RS204_ZMM_PASS_OPERANDS(32, h, , [nibble] "m"(low_nibbles)));
    }
#endif
};

// Runs of 30 to 63 blocks on the kernel padded with zero blocks: a pass of the kernel costs about
// what the four-chain path takes for 29 blocks (measured on Zen 5).
using avx512_policy = wide_policy<avx512_products, recurrence_kernel<avx512_products, 1>, 30>;

}  // namespace

constinit const kernel_set avx512_kernels = kernels_of<avx512_policy>();

}  // namespace rs204::detail
