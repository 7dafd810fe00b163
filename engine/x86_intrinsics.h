// SPDX-License-Identifier: MIT
// The x86 intrinsics: the compiler's own, or, in a build with RS204_EMULATE_SIMD, SIMDe's portable
// versions under the same names, so that every x86 implementation runs on any CPU for tests.
#pragma once

#if defined(RS204_EMULATE_SIMD)
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>
#include <simde/x86/gfni.h>
#else
#include <immintrin.h>
#endif

namespace rs204::detail {
namespace {
// AVX-512 masks, whose native names SIMDe does not alias.
#if defined(RS204_EMULATE_SIMD)
using mask8 = simde__mmask8;
using mask16 = simde__mmask16;
using mask64 = simde__mmask64;
#else
using mask8 = __mmask8;
using mask16 = __mmask16;
using mask64 = __mmask64;
#endif
}  // namespace
}  // namespace rs204::detail
