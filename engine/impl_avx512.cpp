// SPDX-License-Identifier: MIT
// The AVX-512 implementation (compiled with -mavx512f -mavx512bw -mbmi2, run only where the CPU
// has them): 64 blocks at a time by the recurrence in 512-bit vectors, products by byte shuffles of
// nibble tables.  With 32 vector registers the recurrence's state and coefficients stay in them:
// a data byte costs 18 shuffles per 64 blocks, against 32 by a 16 x 16 matrix step of Horner's rule.
#include "x86_vec512.h"
#include "x86_wide.h"

namespace rs204::detail {
namespace {

using avx512_products = shuffle_products<vec512>;
using avx512_policy = wide_policy<avx512_products, recurrence_kernel<avx512_products, 1>>;

}  // namespace

constinit const kernel_set avx512_kernels = kernels_of<avx512_policy>();

}  // namespace rs204::detail
