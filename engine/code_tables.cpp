// SPDX-License-Identifier: MIT
// Building the tables of a layout.
//
// The data bytes of a block are the information part of a codeword c(x) = x^16 d(x) + b(x) of a
// Reed-Solomon code with generator g(x) = (x + alpha^f)(x + alpha^(f+1))...(x + alpha^(f+15)),
// f = first_root.  The parity is b(x) = x^16 d(x) mod g(x), and a received word is clean exactly
// when its remainder modulo g(x) is zero (equivalently when its 16 syndromes are zero, since the
// syndromes are the remainder's values at the roots of g).
//
// The table-driven remainder (remainder.h) is taken by Horner's rule on 8-symbol chunks, in
// memory order for both layouts.  With w0 the register's first 8 bytes and w1 the other 8, a step
// with the next chunk C (8 data bytes loaded as a word) is
//     R <- T(w0 + C) + w1 moved to the first 8 bytes,
// T the XOR of 8 entries of the table chunk_step[r] at register byte r = 0..7:
//   native        memory runs up in degree: R <- (R + C) x^-8 mod g(x), with C at x^0..x^7, the
//                 degrees of w0.  T(v at byte r) = v x^(r - 8) mod g(x), and w1 (x^8..x^15) comes
//                 down to x^0..x^7 without reduction.  Data byte k ends at x^(k - 188), which is
//                 its x^(67 + k) since x^255 = 1 modulo g(x).
//   conventional  memory runs down in degree: R <- (R + C) x^8 mod g(x), with C at x^15..x^8,
//                 the degrees of w0.  T(v at byte r) = v x^(15 - r + 8) mod g(x), and w1
//                 (x^7..x^0) goes up to x^15..x^8.  Data byte k ends at x^(203 - k).
// 188 bytes are 4 and 23 chunks of 8: the 4 go first, as register bytes 4..7 of a step from zero.
// chunk_jump takes the whole register 8 steps on (x^-64 or x^64), so that the first bytes of a
// block can run as Horner chains of their own beside the last ones.
//
// The wide x86 kernels take the same parity another way, one data byte at a time in memory order
// through a linear recurrence whose coefficients are palindromic, so that a step needs 8 distinct
// products instead of 16.  Let lambda = alpha^e, e = 136 (native) or 135 (conventional), and
// y = x / lambda.  Reducing modulo g(x) is reducing modulo h(y) = g(lambda y) / lambda^16, the
// product of (y + alpha^i) for i = 120..135, whose roots come in pairs a, 1/a: h is palindromic,
// h_m = h_(16-m), h_0 = h_16 = 1.  A polynomial sum a_j x^j is sum (a_j lambda^j) y^j.
//   conventional  the parity is sum of d_k x^(203-k) mod g: in y, data byte k enters as
//                 d_k lambda^(203-k), and Horner's rule with y, A <- (A + d' y^15) y mod h, is
//                 f = A_15 + d', A_m <- A_(m-1) + f h_m, A_0 <- f.  Register byte r is the
//                 coefficient of x^(15-r): A_(15-r) lambda^-(15-r).
//   native        x^255 = 1 modulo g, so x^(67+k) = x^(k-188) and the parity is x^-188 D(x) mod g
//                 with D(x) = sum of d_k x^k: Horner's rule with y^-1 in memory order,
//                 R <- (R + d') y^-1 mod h, d' = d_k lambda^k.  With S_m = R_(15-m) it is the same
//                 recurrence as above, f = S_15 + d', S_m <- S_(m-1) + f h_m, S_0 <- f; register byte
//                 r is the coefficient of x^r: S_(15-r) lambda^(-188-r).
#include "code_tables.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "field.h"

namespace rs204::detail {
namespace {

using poly16 = std::array<uint8_t, 16>;  // coefficient of x^i at index i

struct generator_polynomial {
    std::array<uint8_t, 17> coeff{};  // monic, coeff[16] = 1
};

generator_polynomial make_generator(unsigned first_root) {
    generator_polynomial g;
    g.coeff[0] = 1;
    for (unsigned i = 0; i < 16; i++) {
        const uint8_t root = gf_alpha(first_root + i);
        for (unsigned j = i + 1; j > 0; j--) g.coeff[j] = static_cast<uint8_t>(g.coeff[j - 1] ^ gf_mul(g.coeff[j], root));
        g.coeff[0] = gf_mul(g.coeff[0], root);
    }
    return g;
}

// x^n mod g(x) for n = 0..max_power.
std::array<poly16, 256> powers_of_x(const generator_polynomial &g) {
    std::array<poly16, 256> powers{};
    poly16 current{};
    current[0] = 1;
    for (auto &power : powers) {
        power = current;
        const uint8_t top = current[15];
        for (unsigned i = 15; i > 0; i--) current[i] = static_cast<uint8_t>(current[i - 1] ^ gf_mul(top, g.coeff[i]));
        current[0] = gf_mul(top, g.coeff[0]);
    }
    return powers;
}

unsigned coefficient_of_register_byte(rs204_layout layout, unsigned r) {
    return layout == RS204_NATIVE ? r : 15 - r;
}

// Fills table[r][v] = v * (poly placed in register order) for all v, by linearity in v.
void fill_scaled(uint64_t (&table)[256][2], const poly16 &poly, rs204_layout layout) {
    uint64_t words[2] = {0, 0};
    for (unsigned r = 0; r < 16; r++)
        words[r / 8] |= uint64_t{poly[coefficient_of_register_byte(layout, r)]} << (8 * (r % 8));
    // Entry for a single set bit b is words times 2^b; the rest follows by XOR.
    uint64_t basis[8][2];
    for (unsigned b = 0; b < 8; b++) {
        uint64_t scaled[2] = {0, 0};
        for (unsigned r = 0; r < 16; r++) {
            const auto byte = static_cast<uint8_t>(words[r / 8] >> (8 * (r % 8)));
            scaled[r / 8] |= uint64_t{gf_mul(byte, static_cast<uint8_t>(1u << b))} << (8 * (r % 8));
        }
        basis[b][0] = scaled[0];
        basis[b][1] = scaled[1];
    }
    table[0][0] = table[0][1] = 0;
    for (unsigned v = 1; v < 256; v++) {
        const unsigned low_bit = static_cast<unsigned>(__builtin_ctz(v));
        const unsigned rest = v & (v - 1);
        table[v][0] = table[rest][0] ^ basis[low_bit][0];
        table[v][1] = table[rest][1] ^ basis[low_bit][1];
    }
}

// x^n mod g(x) for any integer n, as x^255 = 1 modulo g(x).
poly16 power_of_x(const std::array<poly16, 256> &powers, int n) {
    return powers[static_cast<unsigned>((n % 255 + 255) % 255)];
}

void build_chunk_steps(layout_tables &t, rs204_layout layout, const std::array<poly16, 256> &powers) {
    const int up = layout == RS204_NATIVE ? -1 : 1;  // the power of x a step multiplies by, over 8
    for (unsigned r = 0; r < 16; r++) {
        const auto c = static_cast<int>(coefficient_of_register_byte(layout, r));
        if (r < 8) fill_scaled(t.chunk_step[r], power_of_x(powers, c + 8 * up), layout);
        fill_scaled(t.chunk_jump[r], power_of_x(powers, c + 64 * up), layout);
    }
}

void build(layout_tables &t, rs204_layout layout) {
    t.layout = layout;
    t.first_root = layout == RS204_NATIVE ? 1 : 0;
    const auto powers = powers_of_x(make_generator(t.first_root));
    build_chunk_steps(t, layout, powers);

    for (unsigned r = 0; r < 16; r++) {
        const unsigned c = coefficient_of_register_byte(layout, r);
        for (unsigned v = 0; v < 256; v++)
            for (unsigned i = 0; i < 16; i++)
                t.syndrome[r][v][i] = gf_mul(static_cast<uint8_t>(v), gf_alpha((t.first_root + i) * c));
    }

    const generator_polynomial h = make_generator(120);
    for (unsigned m = 1; m <= 8; m++) t.recurrence[m - 1] = h.coeff[m];
    const unsigned e = layout == RS204_NATIVE ? 136 : 135;
    for (unsigned k = 0; k < PACKET; k++)
        t.recurrence_in[k] = gf_alpha(e * (layout == RS204_NATIVE ? k : 203 - k));
    for (unsigned m = 0; m < 8; m++) t.recurrence_affine[m] = gf.affine[t.recurrence[m]];
    for (unsigned k = 0; k < PACKET; k++) {
        t.recurrence_in_affine[k] = gf.affine[t.recurrence_in[k]];
        std::copy_n(gf.mul_lo[t.recurrence_in[k]], 16, t.recurrence_in_nibbles[k][0]);
        std::copy_n(gf.mul_hi[t.recurrence_in[k]], 16, t.recurrence_in_nibbles[k][1]);
    }
    for (unsigned r = 0; r < PARITY; r++) {
        const unsigned power = layout == RS204_NATIVE ? 188 + r : 15 - r;  // of lambda^-1
        t.recurrence_out[r] = gf_alpha(255 - (e * power) % 255);
    }

    unsigned lane = 0;
    for (unsigned p = 0; p < 255; p++) {
        int byte = -1;
        if (layout == RS204_NATIVE) {
            if (p < 16) byte = static_cast<int>(188 + p);
            else if (p >= 67) byte = static_cast<int>(p - 67);
        } else if (p <= 203) {
            byte = static_cast<int>(203 - p);
        }
        t.byte_of_position[p] = static_cast<int16_t>(byte);
        t.lane_of_position[p] = byte >= 0 ? static_cast<uint8_t>(lane) : NO_LANE;
        if (byte < 0) continue;
        t.position_of_byte[byte] = static_cast<uint8_t>(p);
        t.position_of_lane[lane++] = static_cast<uint8_t>(p);
    }
    for (; lane < CHIEN_LANES; lane++) t.position_of_lane[lane] = t.position_of_lane[0];
    for (unsigned j = 1; j <= static_cast<unsigned>(MAX_ERRORS); j++)
        for (unsigned l = 0; l < CHIEN_LANES; l++) {
            const unsigned log = (255 - (j * t.position_of_lane[l]) % 255) % 255;
            t.chien_power[j - 1][l] = gf_alpha(log);
            t.chien_low[j - 1][l] = gf_alpha(log) & 0x0F;
            t.chien_high[j - 1][l] = static_cast<uint8_t>(gf_alpha(log) >> 4);
        }
}

}  // namespace

const layout_tables &tables_for(rs204_layout layout) {
    static const layout_tables *const both = [] {
        static layout_tables storage[2];
        build(storage[0], RS204_NATIVE);
        build(storage[1], RS204_CONVENTIONAL);
        return storage;
    }();
    return both[layout == RS204_CONVENTIONAL ? 1 : 0];
}

const soft_tables &soft_acceptance_tables() {
    static const soft_tables tables = [] {
        soft_tables s{};
        for (unsigned i = 0; i < SOFT_PHI_SIZE; i++)
            s.phi[i] =
                static_cast<uint32_t>(std::ceil(std::ldexp(std::log1p(std::exp(-static_cast<double>(i) / 64)), 16)));
        for (unsigned i = 0; i < SOFT_EXP_SIZE; i++)
            s.exp[i] = static_cast<uint64_t>(std::ceil(std::ldexp(std::exp(-static_cast<double>(i) / 64), 32)));
        for (unsigned m = 0; m < 4096; m++)
            s.log_mantissa[m] = static_cast<uint32_t>(std::ceil(std::ldexp(std::log1p((m + 1) / 4096.0), 16)));
        return s;
    }();
    return tables;
}

}  // namespace rs204::detail
