// SPDX-License-Identifier: MIT
// The GFNI implementation (compiled with -mavx512f -mavx512bw -mgfni -mbmi2, run only where the CPU
// has them): 64 blocks at a time by the recurrence in 512-bit vectors as in the AVX-512 one, but a
// product by a constant is one GF2P8AFFINEQB: multiplication by c is linear over GF(2), an 8 x 8
// bit matrix (field.h's affine[c]) that the instruction applies to each of 64 bytes, in any field.
#include "x86_vec512.h"
#include "x86_wide.h"

namespace rs204::detail {
namespace {

struct affine_products : vec512 {
    using operand = vec;
    using coefficient = vec;
    static operand operand_of(vec v) { return v; }
    static coefficient constant(uint8_t c) { return _mm512_set1_epi64(static_cast<long long>(gf.affine[c])); }
    static operand powers(const layout_tables &t, int j, unsigned first) { return load(&t.chien_power[j][first]); }
    static vec product(coefficient c, operand v) { return _mm512_gf2p8affine_epi64_epi8(v, c, 0); }
};

using gfni_policy = wide_policy<affine_products, recurrence_kernel<affine_products, 1>>;

}  // namespace

constinit const kernel_set gfni_kernels = kernels_of<gfni_policy>();

}  // namespace rs204::detail
