// SPDX-License-Identifier: MIT
// Hard decisions of soft bits: 8 signed confidences per byte, the byte's most significant bit
// first; a negative value is a 1.  Shared by every implementation (internal linkage, each with its
// own target flags): where the target has byte shuffles and sign masks (AVX2, AVX-512BW), each
// group of 8 confidences is reversed in place and the vector's sign bits taken at once, so that
// mask byte i holds byte i's bits with the first-sent one on top; elsewhere 8 signs are gathered
// by one multiplication.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "bytes.h"

namespace rs204::detail {
namespace {

constexpr std::size_t SOFT_BITS = 8 * RS204_BLOCK_BYTES;  // 1632 per block

// 8 confidences (in memory order, as a little-endian word) to their byte.  The sign bits moved to
// bit 8j (j: the confidence's index) and multiplied by sum of 2^(63 - 9k): term (j, k) lands on bit
// 63 + 8j - 9k, all distinct, so no carries, and bits 56..63 receive exactly j = k, bit j at 63 - j.
inline uint8_t hard_byte(uint64_t confidences) {
    const uint64_t signs = (confidences >> 7) & 0x0101010101010101ULL;
    return static_cast<uint8_t>((signs * 0x8040201008040201ULL) >> 56);
}

// bytes hard decisions from 8 bytes confidences.
inline void hard_bytes(const int8_t *llr, uint8_t *out, std::size_t bytes) {
    const auto *in = reinterpret_cast<const uint8_t *>(llr);
    std::size_t i = 0;
#if defined(__AVX2__)
    // Within each 16-byte lane, the two groups of 8 reversed: byte m of a group takes byte 7 - m.
    constexpr long long REVERSE_LOW = 0x0001020304050607LL, REVERSE_HIGH = 0x08090A0B0C0D0E0FLL;
#if defined(__AVX512BW__)
    const __m512i reverse512 = _mm512_set4_epi64(REVERSE_HIGH, REVERSE_LOW, REVERSE_HIGH, REVERSE_LOW);
    for (; i + 8 <= bytes; i += 8) {
        const __m512i v = _mm512_loadu_si512(in + 8 * i);
        const uint64_t signs = _mm512_movepi8_mask(_mm512_shuffle_epi8(v, reverse512));
        std::memcpy(out + i, &signs, 8);
    }
#endif
    const __m256i reverse256 = _mm256_set_epi64x(REVERSE_HIGH, REVERSE_LOW, REVERSE_HIGH, REVERSE_LOW);
    for (; i + 4 <= bytes; i += 4) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 8 * i));
        const auto signs = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_shuffle_epi8(v, reverse256)));
        std::memcpy(out + i, &signs, 4);
    }
#endif
    for (; i < bytes; i++) out[i] = hard_byte(load_le64(in + 8 * i));
}

}  // namespace
}  // namespace rs204::detail
