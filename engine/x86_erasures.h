// SPDX-License-Identifier: MIT
// The erasures' polynomial products (vector_erasures.h) in SSE's 16-byte vectors, for the x86
// implementations.
#pragma once

#include <cstdint>

#include "vector_erasures.h"
#include "x86_intrinsics.h"

namespace rs204::detail {
namespace {

// Supplies vector_erasures_of with stateless operations on one 16-byte register. A table lookup
// takes two steps: low_nibbles or high_nibbles reduces bytes to indexes 0 to 15, then shuffle
// reads a 16-entry table at them. Loads and stores accept unaligned addresses.
struct x86_vec128 {
    using vec = __m128i;
    static constexpr unsigned LANES = 1;

    static vec zero() { return _mm_setzero_si128(); }
    static vec load(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    static void store(uint8_t *p, vec v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
    static vec xor_(vec a, vec b) { return _mm_xor_si128(a, b); }
    static vec low_nibbles(vec a) { return _mm_and_si128(a, _mm_set1_epi8(0x0F)); }
    // SSE has no shift of single bytes, so the mask must drop bits that cross from a 16-bit unit's
    // upper byte: 0xAB12 shifts to 0x0AB1, then masks to 0x0A01.
    static vec high_nibbles(vec a) { return _mm_and_si128(_mm_srli_epi16(a, 4), _mm_set1_epi8(0x0F)); }
    static vec shuffle(vec table, vec index) { return _mm_shuffle_epi8(table, index); }
    template <int J>
    static vec shifted_up(vec v) {
        // Byte i moves to i + J and the low J bytes become zero; the count must be a compile-time
        // constant.
        return _mm_slli_si128(v, J);
    }
    static vec unpacklo8(vec a, vec b) { return _mm_unpacklo_epi8(a, b); }
    static vec unpackhi8(vec a, vec b) { return _mm_unpackhi_epi8(a, b); }
    static vec unpacklo16(vec a, vec b) { return _mm_unpacklo_epi16(a, b); }
    static vec unpackhi16(vec a, vec b) { return _mm_unpackhi_epi16(a, b); }
    static vec unpacklo32(vec a, vec b) { return _mm_unpacklo_epi32(a, b); }
    static vec unpackhi32(vec a, vec b) { return _mm_unpackhi_epi32(a, b); }
    static vec unpacklo64(vec a, vec b) { return _mm_unpacklo_epi64(a, b); }
    static vec unpackhi64(vec a, vec b) { return _mm_unpackhi_epi64(a, b); }
};

using vector_erasures = vector_erasures_of<x86_vec128>;

}  // namespace
}  // namespace rs204::detail
