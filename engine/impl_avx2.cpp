// SPDX-License-Identifier: MIT
// The AVX2 implementation (compiled with -mavx2 -mbmi2, run only where the CPU has both): 32
// blocks at a time by the palindromic recurrence in 256-bit vectors, products by byte shuffles of
// nibble tables.  In a native build the pass keeps the state's upper words in registers from the
// first step to the last (x86_avx2_pass.h); elsewhere it goes through memory once a pair of steps.
#include "x86_avx2_pass.h"

namespace rs204::detail {
namespace {

// Runs of 25 to 31 blocks on the kernel padded with zero blocks, shorter ones on the four-chain
// path: measured on Zen 3 (rs204_bench --run_lengths), a padded pass cost less from 25 blocks on
// (60.6 against 64.0 ns a block there, 62.7 against 61.7 at 24), and on Zen 5 runs of 20 to 25
// cost about the same either way.
using avx2_policy = x86_wide_policy<avx2_products, recurrence_kernel<avx2_products, 1>, 25>;

}  // namespace

constinit const kernel_set avx2_kernels = kernels_of<avx2_policy>();

}  // namespace rs204::detail
