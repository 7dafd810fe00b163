// SPDX-License-Identifier: MIT
// The GFNI implementation (compiled with -mavx512f -mavx512bw -mgfni -mbmi2, run only where the CPU
// has them): 64 blocks at a time by the recurrence in 512-bit vectors as in the AVX-512 one, but a
// product by a constant is one GF2P8AFFINEQB: multiplication by c is linear over GF(2), an 8 x 8
// bit matrix (field.h's affine[c]) that the instruction applies to each of 64 bytes, in any field.
// In a native optimized build the steps run as x86_zmm_pass.S with these products: the matrices
// of h_1..h_4 in registers, those of h_5..h_8 and of the data bytes as broadcast memory operands
// (which cost no shuffle pipe).
#include "x86_zmm_pass.h"

namespace rs204::detail {
namespace {

struct affine_products : vec512 {
    using operand = vec;
    using coefficient = vec;
    static operand operand_of(vec v) { return v; }
    static coefficient constant(uint8_t c) { return _mm512_set1_epi64(static_cast<long long>(gf.affine[c])); }
    static operand powers(const layout_tables &t, int j, unsigned first) { return load(&t.chien_power[j][first]); }
    static vec product(coefficient c, operand v) { return _mm512_gf2p8affine_epi64_epi8(v, c, 0); }

#if defined(RS204_ZMM_ASSEMBLY)
    // The state after the 188 data bytes of the 64 blocks at first, first + Stride, ... (wide.h).
    template <std::size_t Stride>
    [[gnu::always_inline]] static void state_after_data(const layout_tables &t, const uint8_t *first, vec (&s)[16]) {
        static_assert(Stride == BLOCK || Stride == PACKET);
        (Stride == BLOCK ? rs204_zmm_pass_affine_204 : rs204_zmm_pass_affine_188)(
            first, reinterpret_cast<const uint8_t *>(t.recurrence_in_affine), t.recurrence_affine, s);
    }
#endif
};

// Runs of 20 to 63 blocks on the kernel padded with zero blocks: a pass of the kernel costs about
// what the four-chain path takes for 19 blocks (measured on Zen 5).
using gfni_policy = x86_wide_policy<affine_products, recurrence_kernel<affine_products, 1>, 20>;

}  // namespace

constinit const kernel_set gfni_kernels = kernels_of<gfni_policy>();

}  // namespace rs204::detail
