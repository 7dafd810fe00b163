// SPDX-License-Identifier: MIT
// 256-bit vectors (AVX2) for wide.h: two 128-bit lanes, 32 bytes.
#pragma once

#include <cstdint>

#include "x86_intrinsics.h"

namespace rs204::detail {
namespace {

// Wraps AVX2 integer operations as stateless functions on 32-byte vectors. Shuffles and unpacks
// work within each 128-bit lane, so no byte crosses lanes there; broadcast16 and combine are the
// ways to fill both lanes from 16-byte pieces. Loads and stores accept unaligned addresses.
struct vec256 {
    using vec = __m256i;
    static constexpr unsigned LANES = 2;
    static constexpr unsigned REGISTERS = 16;  // vector registers

    using part = __m128i;  // a 128-bit lane
    static part load_part(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    static vec zero() { return _mm256_setzero_si256(); }
    static vec set1(int8_t c) { return _mm256_set1_epi8(c); }
    static vec load(const uint8_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
    // Both lanes get the same 16 bytes, as a table for shuffle needs: each lane looks up only in
    // its own half.
    static vec broadcast16(const uint8_t *p) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
    }
    static vec xor_(vec a, vec b) { return _mm256_xor_si256(a, b); }
    static vec and_(vec a, vec b) { return _mm256_and_si256(a, b); }
    static vec low_nibbles(vec a) { return and_(a, set1(0x0F)); }
    static vec high_nibbles(vec a) { return and_(_mm256_srli_epi16(a, 4), set1(0x0F)); }
    static vec shuffle(vec table, vec index) { return _mm256_shuffle_epi8(table, index); }
    // Interleaves bytes 0 to 7 of each lane, so the result draws on bytes 0 to 7 and 16 to 23 of a
    // and b, not on 0 to 15.
    static vec unpacklo8(vec a, vec b) { return _mm256_unpacklo_epi8(a, b); }
    static vec unpackhi8(vec a, vec b) { return _mm256_unpackhi_epi8(a, b); }
    static vec unpacklo16(vec a, vec b) { return _mm256_unpacklo_epi16(a, b); }
    static vec unpackhi16(vec a, vec b) { return _mm256_unpackhi_epi16(a, b); }
    static vec unpacklo32(vec a, vec b) { return _mm256_unpacklo_epi32(a, b); }
    static vec unpackhi32(vec a, vec b) { return _mm256_unpackhi_epi32(a, b); }
    static vec unpacklo64(vec a, vec b) { return _mm256_unpacklo_epi64(a, b); }
    static vec unpackhi64(vec a, vec b) { return _mm256_unpackhi_epi64(a, b); }
    // The intrinsic takes the high lane first; part[0] ends up in bytes 0 to 15.
    static vec combine(const __m128i part[LANES]) { return _mm256_set_m128i(part[1], part[0]); }
    static void store(uint8_t *p, vec v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }
    // Bit k set where byte k is zero.
    static uint64_t zero_bytes(vec v) {
        // The mask comes back as a signed int: without the cast to uint32_t, a zero byte 31 would
        // sign-extend and set bits 32 to 63 too.
        return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
    }
};

}  // namespace
}  // namespace rs204::detail
