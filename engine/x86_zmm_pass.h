// SPDX-License-Identifier: MIT
// The whole 188 steps of the recurrence (wide.h) over 64 blocks in 512-bit vectors, the 16
// state vectors in registers throughout, as assembly (x86_zmm_pass.S) for both 512-bit
// implementations' products: byte shuffles of nibble tables (impl_avx512.cpp) and GF2P8AFFINEQB
// (impl_gfni.cpp).  In an optimized native build with RS204_ASSEMBLY; with RS204_EMULATE_SIMD (any
// CPU, for tests), without optimization or with RS204_ASSEMBLY off the intrinsics path of
// wide.h runs instead.
#pragma once

#include <cstddef>
#include <cstdint>

#include "x86_vec512.h"
#include "x86_wide.h"

#if defined(RS204_ASSEMBLY) && !defined(RS204_EMULATE_SIMD) && defined(__OPTIMIZE__)
#define RS204_ZMM_ASSEMBLY 1

// The state after the 188 data bytes of the 64 blocks at first, first + STRIDE, ... (STRIDE 204 or
// 188): in the 16 vectors at state (64-byte aligned), as wide.h's finish reads them.  in: the
// first data byte's constants (the products' tables, a row a byte); h: the recurrence's.  Only on a
// CPU that runs the implementation calling it.
extern "C" {
[[gnu::visibility("hidden")]] void rs204_zmm_pass_shuffle_204(const std::uint8_t *first, const std::uint8_t *in,
                                                             const void *h, void *state);
[[gnu::visibility("hidden")]] void rs204_zmm_pass_shuffle_188(const std::uint8_t *first, const std::uint8_t *in,
                                                             const void *h, void *state);
[[gnu::visibility("hidden")]] void rs204_zmm_pass_affine_204(const std::uint8_t *first, const std::uint8_t *in,
                                                            const void *h, void *state);
[[gnu::visibility("hidden")]] void rs204_zmm_pass_affine_188(const std::uint8_t *first, const std::uint8_t *in,
                                                            const void *h, void *state);
}
#endif
