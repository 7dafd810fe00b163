// SPDX-License-Identifier: MIT
// The AVX-512 implementation (compiled with -mavx512f -mavx512bw -mbmi2, run only where the CPU
// has them): 64 blocks at a time by the recurrence in 512-bit vectors, products by byte shuffles of
// nibble tables.  With 32 vector registers the recurrence's state and coefficients stay in them:
// a data byte costs 18 shuffles per 64 blocks, against 32 by a 16 x 16 matrix step of Horner's rule.
// In a native optimized build the steps run as x86_zmm_pass.S with these products, the tables of
// h_1..h_8 loaded from a copy on the stack (loads cost no shuffle pipe).
#include "x86_vec512.h"
#include "x86_zmm_pass.h"

namespace rs204::detail {
namespace {

struct avx512_products : shuffle_products<vec512> {
#if defined(RS204_ZMM_ASSEMBLY)
    // The state after the 188 data bytes of the 64 blocks at first, first + Stride, ... (wide.h).
    template <std::size_t Stride>
    [[gnu::always_inline]] static void state_after_data(const layout_tables &t, const uint8_t *first, vec (&s)[16]) {
        static_assert(Stride == BLOCK || Stride == PACKET);
        alignas(64) coefficient h[8];
        for (unsigned m = 0; m < 8; m++) h[m] = constant(t.recurrence[m]);
        (Stride == BLOCK ? rs204_zmm_pass_shuffle_204 : rs204_zmm_pass_shuffle_188)(first, &t.recurrence_in_nibbles[0][0][0], h, s);
    }
#endif
};

// Runs of 30 to 63 blocks on the kernel padded with zero blocks: a pass of the kernel costs about
// what the four-chain path takes for 29 blocks (measured on Zen 5).
using avx512_policy = x86_wide_policy<avx512_products, recurrence_kernel<avx512_products, 1>, 30>;

}  // namespace

constinit const kernel_set avx512_kernels = kernels_of<avx512_policy>();

}  // namespace rs204::detail
