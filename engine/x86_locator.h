// SPDX-License-Identifier: MIT
// The vector operations of the locator (vector_locator.h) in AVX2: a pair is one 256-bit vector,
// its halves the two 128-bit lanes, so that a product is two byte shuffles for all 32 bytes.
#pragma once

#include <cstdint>

#include "vector_locator.h"
#include "x86_intrinsics.h"

namespace rs204::detail {
namespace {

inline __m128i load16(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

struct x86_locator_vectors {
    using pair = __m256i;
    using part = __m128i;

    static part load(const uint8_t *p) { return load16(p); }
    static pair pair_of(part low, part high) { return _mm256_set_m128i(high, low); }
    static pair scale(pair v, unsigned c) {
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        const uint8_t *row = nibble_tables.row[c];
        return _mm256_xor_si256(
            _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(load16(row)), _mm256_and_si256(v, nibble)),
            _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(load16(row + 16)),
                                _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
    }
    static pair xor_(pair a, pair b) { return _mm256_xor_si256(a, b); }
    static pair choose(bool first, pair a, pair b) {
        const __m256i keep = _mm256_set1_epi8(static_cast<int8_t>(first - 1));  // 0 or all ones: b
        return _mm256_or_si256(_mm256_and_si256(keep, b), _mm256_andnot_si256(keep, a));
    }
    static pair shifted(pair v) { return _mm256_bslli_epi128(v, 1); }
    // A byte shuffle and a move, on the chain from one discrepancy to the next.
    template <int N>
    static unsigned discrepancy(pair v) {
        const __m256i broadcast = _mm256_shuffle_epi8(v, _mm256_set1_epi8(N));
        return static_cast<unsigned>(_mm_cvtsi128_si32(_mm256_castsi256_si128(broadcast))) & 0xFFu;
    }
    template <int N>
    static unsigned byte(pair v) {
        return static_cast<unsigned>(_mm_extract_epi8(_mm256_castsi256_si128(v), N)) & 0xFFu;
    }
    static void store(uint8_t out[32], pair v) { _mm256_store_si256(reinterpret_cast<__m256i *>(out), v); }

    static part scale16(part v, unsigned c) {
        const __m128i nibble = _mm_set1_epi8(0x0F);
        const uint8_t *row = nibble_tables.row[c];
        return _mm_xor_si128(_mm_shuffle_epi8(load16(row), _mm_and_si128(v, nibble)),
                             _mm_shuffle_epi8(load16(row + 16), _mm_and_si128(_mm_srli_epi16(v, 4), nibble)));
    }
    static part down1(part v) { return _mm_srli_si128(v, 1); }
    static bool equal_below_15(part a, part b) { return (_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)) & 0x7FFF) == 0x7FFF; }
};

using vector_locator = vector_locator_of<x86_locator_vectors>;

}  // namespace
}  // namespace rs204::detail
