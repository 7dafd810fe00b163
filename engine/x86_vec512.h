// SPDX-License-Identifier: MIT
// 512-bit vectors (AVX-512F and BW) for wide.h: four 128-bit lanes, 64 bytes.
#pragma once

#include <cstdint>

#include "x86_intrinsics.h"

namespace rs204::detail {
namespace {

// Where GCC 12's plain intrinsic merges into an uninitialised vector (and warns of it), the
// zero-masking form with every lane selected stands in: the same instruction.
constexpr mask16 ALL16 = 0xFFFF;
constexpr mask8 ALL8 = 0xFF;

struct vec512 {
    using vec = __m512i;
    static constexpr unsigned LANES = 4;
    static constexpr unsigned REGISTERS = 32;  // vector registers

    using part = __m128i;  // a 128-bit lane
    static part load_part(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    static vec zero() { return _mm512_setzero_si512(); }
    static vec set1(int8_t c) { return _mm512_set1_epi8(c); }
    static vec load(const uint8_t *p) { return _mm512_loadu_si512(reinterpret_cast<const void *>(p)); }
    static vec broadcast16(const uint8_t *p) {
        return _mm512_maskz_broadcast_i32x4(ALL16, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
    }
    static vec xor_(vec a, vec b) { return _mm512_xor_si512(a, b); }
    static vec and_(vec a, vec b) { return _mm512_and_si512(a, b); }
    static vec low_nibbles(vec a) { return and_(a, set1(0x0F)); }
    static vec high_nibbles(vec a) { return and_(_mm512_srli_epi16(a, 4), set1(0x0F)); }
    static vec shuffle(vec table, vec index) { return _mm512_shuffle_epi8(table, index); }
    static vec unpacklo8(vec a, vec b) { return _mm512_unpacklo_epi8(a, b); }
    static vec unpackhi8(vec a, vec b) { return _mm512_unpackhi_epi8(a, b); }
    static vec unpacklo16(vec a, vec b) { return _mm512_unpacklo_epi16(a, b); }
    static vec unpackhi16(vec a, vec b) { return _mm512_unpackhi_epi16(a, b); }
    static vec unpacklo32(vec a, vec b) { return _mm512_maskz_unpacklo_epi32(ALL16, a, b); }
    static vec unpackhi32(vec a, vec b) { return _mm512_maskz_unpackhi_epi32(ALL16, a, b); }
    static vec unpacklo64(vec a, vec b) { return _mm512_maskz_unpacklo_epi64(ALL8, a, b); }
    static vec unpackhi64(vec a, vec b) { return _mm512_maskz_unpackhi_epi64(ALL8, a, b); }
    static vec combine(const __m128i part[LANES]) {
        const __m256i low = _mm256_set_m128i(part[1], part[0]), high = _mm256_set_m128i(part[3], part[2]);
        return _mm512_maskz_inserti64x4(ALL8, _mm512_castsi256_si512(low), high, 1);
    }
    static void store(uint8_t *p, vec v) { _mm512_storeu_si512(reinterpret_cast<void *>(p), v); }
    // Bit k set where byte k is zero.
    static uint64_t zero_bytes(vec v) {
        const mask64 zero = _mm512_cmpeq_epi8_mask(v, _mm512_setzero_si512());
        return static_cast<uint64_t>(zero);
    }
};

}  // namespace
}  // namespace rs204::detail
