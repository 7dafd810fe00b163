// SPDX-License-Identifier: MIT
// The polynomial products of decoding with erasures (erasures.h) in 16-byte vectors, shared by the
// SIMD implementations over a 16-byte width E (wide.h's operations with LANES = 1, and
// shifted_up<J>, the bytes moved up by J with zeros in: x86_erasures.h, impl_neon.cpp).  A product
// of a vector of field elements by one constant is two byte shuffles of the constant's nibble
// tables (field.h), so a polynomial times a constant is one such product and a shift of the vector
// by a byte multiplies it by x.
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
#include "wide.h"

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

template <class E>
struct vector_erasures_of {
    using vec = typename E::vec;
    struct nibbles {
        vec low, high;
    };
    static nibbles nibbles_of(vec v) { return {E::low_nibbles(v), E::high_nibbles(v)}; }
    // c times the vector with nibbles v.
    static vec times(uint8_t c, const nibbles &v) {
        return E::xor_(E::shuffle(E::load(gf.mul_lo[c]), v.low), E::shuffle(E::load(gf.mul_hi[c]), v.high));
    }

    // Gamma's 17 coefficients for the e erased positions.
    static void erasure_locator(const located_errors &erased, uint8_t gamma[MAX_ERASURES + 1]) {
        static constexpr uint8_t one[16] = {1};
        vec g = E::load(one);
        unsigned log_product = 0;
        for (int j = 0; j < erased.count; j++) {
            g = E::xor_(g, times(gf.exp[erased.position[j]], nibbles_of(E::template shifted_up<1>(g))));
            log_product += erased.position[j];
        }
        E::store(gamma, g);
        // The coefficient of x^16 is the product of all X_j, and there only with 16 of them.
        gamma[16] = erased.count == MAX_ERASURES ? gf.exp[log_product % 255] : 0;
    }

    // P(x) S(x) mod x^16 for P's coefficients 0..15.
    static void times_syndromes(const uint8_t s[16], const uint8_t p[16], uint8_t out[16]) {
        const nibbles n = nibbles_of(E::load(s));
        vec sum = E::zero();
        [&]<int... J>(std::integer_sequence<int, J...>) {
            ((sum = E::xor_(sum, times(p[J], {E::template shifted_up<J>(n.low), E::template shifted_up<J>(n.high)}))),
             ...);
        }
        (std::make_integer_sequence<int, 16>());
        E::store(out, sum);
    }

    // As error_values (dirty_block.h) for Psi of degree (= the number of roots) up to 16, Omega
    // given by its coefficients.
    static bool erasure_values(const layout_tables &t, const uint8_t psi[MAX_ERASURES + 1], const uint8_t omega[16],
                               int degree, const located_errors &roots, corrections &out) {
        vec v[16];
        for (int n = 0; n < 16; n++)
            v[n] = n < roots.count ? E::load(inverse_powers.row[roots.position[n]]) : E::zero();
        transpose_lanes<E>(v);  // v[i]: X^-i at each root
        vec numerator = E::zero(), denominator = E::zero();
        for (int i = 0; i < degree; i++) {
            const nibbles power = nibbles_of(v[i]);
            numerator = E::xor_(numerator, times(omega[i], power));
            if (i % 2 == 0) denominator = E::xor_(denominator, times(psi[i + 1], power));
        }
        alignas(16) uint8_t num[16], den[16];
        E::store(num, numerator);
        E::store(den, denominator);
        out.count = 0;
        for (int n = 0; n < roots.count; n++) {
            if (den[n] == 0) return false;
            if (num[n] == 0) continue;
            const unsigned position = roots.position[n];
            const unsigned x_power = t.first_root == 0 ? position : 0;                    // X^(1-f)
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
