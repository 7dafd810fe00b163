// SPDX-License-Identifier: MIT
// The AVX2 implementation (compiled with -mavx2 -mbmi2, run only where the CPU has both): 32
// blocks at a time by the palindromic recurrence in 256-bit vectors, products by byte shuffles of
// nibble tables.  In a native build the pass keeps the state's upper words in registers from the
// first step to the last (x86_avx2_pass.h); elsewhere it goes through memory once a pair of steps.
#include "x86_avx2_pass.h"

namespace rs204::detail {
namespace {

// Runs of 20 to 31 blocks on the kernel padded with zero blocks: a pass of the kernel costs about
// what the four-chain path takes for 25 blocks (measured on Zen 5; 20 to 25 at about the same cost).
using avx2_policy = wide_policy<avx2_products, recurrence_kernel<avx2_products, 1>, 20>;

}  // namespace

constinit const kernel_set avx2_kernels = kernels_of<avx2_policy>();

}  // namespace rs204::detail
