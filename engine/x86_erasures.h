// SPDX-License-Identifier: MIT
// The polynomial products of decoding with erasures (erasures.h) in 16-byte vectors, for the x86
// implementations: a product of a vector of field elements by one constant is two byte shuffles
// of the constant's nibble tables (field.h), so a polynomial times a constant is one such product
// and a shift of the vector by a byte multiplies it by x.
//   erasure_locator   Gamma = prod (1 + X_j x): Gamma <- Gamma + X_j (x Gamma), one product each;
//   times_syndromes   P(x) S(x) mod x^16 as the sum of P_j x^j S(x), one product each;
//   erasure_values    Forney at all e + L positions at once: with V_i the vector of X^-i over
//                     them (rows of powers transposed), Omega(X^-1) = sum of omega_i V_i and
//                     Psi'(X^-1) = sum of Psi_(i+1) V_i over even i, one product each.
// The results are the same field elements as the scalar code's, in the same order.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "dirty_block.h"
#include "x86_intrinsics.h"

namespace rs204::detail {
namespace {

// inverse_powers[p][i] = alpha^(-i p), the i-th power of X^-1 for position p.
struct inverse_power_table {
    alignas(16) uint8_t row[255][16];
};

consteval inverse_power_table make_inverse_powers() {
    inverse_power_table t{};
    for (unsigned p = 0; p < 255; p++)
        for (unsigned i = 0; i < 16; i++) t.row[p][i] = gf.exp[(i * (255 - p)) % 255];
    return t;
}

inline constexpr inverse_power_table inverse_powers = make_inverse_powers();

struct nibbles16 {
    __m128i low, high;
};

inline nibbles16 nibbles_of16(__m128i v) {
    const __m128i mask = _mm_set1_epi8(0x0F);
    return {_mm_and_si128(v, mask), _mm_and_si128(_mm_srli_epi16(v, 4), mask)};
}

// c times the vector with nibbles v.
inline __m128i times16(uint8_t c, const nibbles16 &v) {
    const auto table = [](const uint8_t *row) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(row)); };
    return _mm_xor_si128(_mm_shuffle_epi8(table(gf.mul_lo[c]), v.low), _mm_shuffle_epi8(table(gf.mul_hi[c]), v.high));
}

// 16 x 16 bytes transposed: afterwards x[k] holds byte k of the rows x[0..15] held before.
inline void transpose16(__m128i x[16]) {
    __m128i a[16];
    for (int i = 0; i < 8; i++) {
        a[2 * i] = _mm_unpacklo_epi8(x[2 * i], x[2 * i + 1]);
        a[2 * i + 1] = _mm_unpackhi_epi8(x[2 * i], x[2 * i + 1]);
    }
    // a[2i + h]: bytes 8h..8h+7 of rows 2i, 2i + 1, interleaved.
    __m128i b[16];
    for (int q = 0; q < 4; q++)
        for (int h = 0; h < 2; h++) {
            b[4 * q + 2 * h] = _mm_unpacklo_epi16(a[4 * q + h], a[4 * q + 2 + h]);
            b[4 * q + 2 * h + 1] = _mm_unpackhi_epi16(a[4 * q + h], a[4 * q + 2 + h]);
        }
    // b[4q + g]: bytes 4g..4g+3 of rows 4q..4q+3.
    __m128i c[16];
    for (int o = 0; o < 2; o++)
        for (int g = 0; g < 4; g++) {
            c[8 * o + 2 * g] = _mm_unpacklo_epi32(b[8 * o + g], b[8 * o + 4 + g]);
            c[8 * o + 2 * g + 1] = _mm_unpackhi_epi32(b[8 * o + g], b[8 * o + 4 + g]);
        }
    // c[8o + k']: bytes 2k', 2k' + 1 of rows 8o..8o+7.
    for (int k = 0; k < 8; k++) {
        x[2 * k] = _mm_unpacklo_epi64(c[k], c[8 + k]);
        x[2 * k + 1] = _mm_unpackhi_epi64(c[k], c[8 + k]);
    }
}

struct vector_erasures {
    // Gamma's 17 coefficients for the e erased positions.
    static void erasure_locator(const located_errors &erased, uint8_t gamma[MAX_ERASURES + 1]) {
        __m128i g = _mm_cvtsi32_si128(1);
        unsigned log_product = 0;
        for (int j = 0; j < erased.count; j++) {
            g = _mm_xor_si128(g, times16(gf.exp[erased.position[j]], nibbles_of16(_mm_slli_si128(g, 1))));
            log_product += erased.position[j];
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(gamma), g);
        // The coefficient of x^16 is the product of all X_j, and there only with 16 of them.
        gamma[16] = erased.count == MAX_ERASURES ? gf.exp[log_product % 255] : 0;
    }

    // P(x) S(x) mod x^16 for P's coefficients 0..15.
    static void times_syndromes(const uint8_t s[16], const uint8_t p[16], uint8_t out[16]) {
        const nibbles16 n = nibbles_of16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s)));
        __m128i sum = _mm_setzero_si128();
        [&]<int... J>(std::integer_sequence<int, J...>) {
            ((sum = _mm_xor_si128(sum, times16(p[J], {_mm_slli_si128(n.low, J), _mm_slli_si128(n.high, J)}))), ...);
        }(std::make_integer_sequence<int, 16>());
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), sum);
    }

    // As error_values (dirty_block.h) for Psi of degree (= the number of roots) up to 16, Omega
    // given by its coefficients.
    static bool erasure_values(const layout_tables &t, const uint8_t psi[MAX_ERASURES + 1], const uint8_t omega[16],
                               int degree, const located_errors &roots, corrections &out) {
        __m128i v[16];
        for (int n = 0; n < 16; n++)
            v[n] = n < roots.count ? _mm_load_si128(reinterpret_cast<const __m128i *>(inverse_powers.row[roots.position[n]]))
                                   : _mm_setzero_si128();
        transpose16(v);  // v[i]: X^-i at each root
        __m128i numerator = _mm_setzero_si128(), denominator = _mm_setzero_si128();
        for (int i = 0; i < degree; i++) {
            const nibbles16 power = nibbles_of16(v[i]);
            numerator = _mm_xor_si128(numerator, times16(omega[i], power));
            if (i % 2 == 0) denominator = _mm_xor_si128(denominator, times16(psi[i + 1], power));
        }
        alignas(16) uint8_t num[16], den[16];
        _mm_store_si128(reinterpret_cast<__m128i *>(num), numerator);
        _mm_store_si128(reinterpret_cast<__m128i *>(den), denominator);
        out.count = 0;
        for (int n = 0; n < roots.count; n++) {
            if (den[n] == 0) return false;
            if (num[n] == 0) continue;
            const unsigned position = roots.position[n];
            const unsigned x_power = t.first_root == 0 ? position : 0;  // X^(1-f)
            const unsigned value_log = gf.log[num[n]] + 255u - gf.log[den[n]] + x_power;  // < 765
            out.byte[out.count] = static_cast<uint8_t>(t.byte_of_position[position]);
            out.value[out.count] = gf.exp[value_log % 255];
            out.count++;
        }
        return true;
    }
};

}  // namespace
}  // namespace rs204::detail
