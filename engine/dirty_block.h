// SPDX-License-Identifier: MIT
// Decoding a block whose remainder is not zero: syndromes, Berlekamp-Massey, root search over the
// transmitted positions, Forney's error values.  Each implementation includes this header and
// compiles its own copy (internal linkage, its own target flags), passing its own locator and root
// search as a policy (see decode_dirty).
//
// Outcome rules, the same as the reference decoder's:
//   * the locator's register length L (not its degree) above 8: uncorrectable;
//   * a correction is accepted only when sigma(x) has L roots among the positions that are sent.
//     sigma has at most deg(sigma) <= L roots, so this is the reference's "L roots in all 255
//     positions, none in a zero position", and the search may stop at the L-th root;
//   * error values of zero leave their byte alone and are not counted.
// With 2L <= 16 the shortest linear recurrence of the syndromes is unique, so Berlekamp-Massey in
// any correct form gives the reference's sigma; its error values are equal field elements too.
#pragma once

#include <cstdint>
#include <cstring>

#include "code_tables.h"
#include "field.h"
#include "remainder.h"

namespace rs204::detail {
namespace {

// Codeword positions: the roots of a locator and, with erasures, the erased positions too.
struct located_errors {
    int count;
    uint8_t position[MAX_ERASURES];
};

struct corrections {
    int count;
    uint8_t byte[MAX_ERASURES];   // block byte indices 0..203
    uint8_t value[MAX_ERASURES];  // non-zero XOR values
};

// S_(f+i), i = 0..15, from the 16-byte remainder register (as in code_tables.h), summed in one
// 16-byte register and stored at once, so that a 16-byte load of them waits on one store.
inline void syndromes_of_remainder(const layout_tables &t, const uint64_t rem[2], uint8_t s[16]) {
    u64x2 acc = make_u64x2(0, 0);
    for (unsigned r = 0; r < 16; r++) {
        const auto v = static_cast<uint8_t>(rem[r / 8] >> (8 * (r % 8)));
        u64x2 w;
        std::memcpy(&w, t.syndrome[r][v], 16);
        acc ^= w;
    }
    std::memcpy(s, &acc, 16);
}

// Berlekamp-Massey on the sequence s[0..count-1], count <= 16: sigma[0..16] with sigma[0] = 1;
// returns the register length L, or a value with 2L > count as soon as L gets there (it never
// decreases; beyond it the register is not unique and nothing is decoded).  Products go through
// logarithms with the zero sentinel, so no term is tested for zero.
inline int berlekamp_massey(const uint8_t *s, int count, uint8_t sigma[17]) {
    unsigned log_s[16];
    for (int i = 0; i < count; i++) log_s[i] = gf.log[s[i]];
    // previous: the locator before the last length change, as logarithms, degree <= its length.
    unsigned log_previous[17] = {0};
    uint8_t c[2 * 17] = {1};  // sigma with room for a shifted term beyond x^16, which is dropped
    int length = 0, previous_length = 0, shift = 1;  // shift <= n + 1 <= 16
    uint8_t previous_discrepancy = 1;
    for (int n = 0; n < count; n++) {
        uint8_t d = s[n];
        for (int i = 1; i <= length; i++) d ^= gf_mul_logs(gf.log[c[i]], log_s[n - i]);
        if (d == 0) {
            shift++;
            continue;
        }
        const unsigned log_scale = gf.log[gf_div(d, previous_discrepancy)];
        const int top = previous_length + shift <= 16 ? previous_length : 16 - shift;
        if (2 * length <= n) {
            unsigned log_saved[17];
            for (int i = 0; i <= length; i++) log_saved[i] = gf.log[c[i]];
            for (int i = 0; i <= top; i++) c[i + shift] ^= gf_mul_logs(log_scale, log_previous[i]);
            previous_length = length;
            length = n + 1 - length;
            if (2 * length > count) break;
            std::memcpy(log_previous, log_saved, sizeof log_saved);
            previous_discrepancy = d;
            shift = 1;
        } else {
            for (int i = 0; i <= top; i++) c[i + shift] ^= gf_mul_logs(log_scale, log_previous[i]);
            shift++;
        }
    }
    std::memcpy(sigma, c, 17);
    return length;
}

// Omega(x) = S(x) sigma(x) mod x^L, S(x) = sum of S_(f+i) x^i, as logarithms; L <= 16.
inline void evaluator_of(const uint8_t s[16], const uint8_t sigma[17], int length, unsigned log_omega[]) {
    unsigned log_s[16], log_sigma[16];
    for (int i = 0; i < length; i++) {
        log_s[i] = gf.log[s[i]];
        log_sigma[i] = gf.log[sigma[i]];
    }
    for (int i = 0; i < length; i++) {
        uint8_t acc = 0;
        for (int j = 0; j <= i; j++) acc ^= gf_mul_logs(log_s[j], log_sigma[i - j]);
        log_omega[i] = gf.log[acc];
    }
}

// The portable locator: Berlekamp-Massey, then the evaluator.
struct scalar_locator {
    static int locate(const uint8_t s[16], uint8_t sigma[17], unsigned log_omega[MAX_ERRORS]) {
        const int length = berlekamp_massey(s, 16, sigma);
        if (length <= MAX_ERRORS) evaluator_of(s, sigma, length, log_omega);
        return length;
    }
};

// Forney: e = X^(1-f) Omega(X^-1) / sigma'(X^-1) at the given roots of a locator sigma of
// degree L <= 16, Omega of L coefficients given as logarithms.  The terms are independent
// products exp[log c + log X^-i], log X^-i = i (255 - p) mod 255 kept by additions, so nothing
// waits on a previous product.  Returns false when a denominator vanishes (not for a sigma with L
// distinct roots, which is the only kind that reaches here).
inline bool error_values(const layout_tables &t, const uint8_t sigma[17], const unsigned log_omega[], int length,
                         const located_errors &roots, corrections &out) {
    unsigned log_sigma[MAX_ERASURES + 1];
    for (int j = 0; j <= length; j++) log_sigma[j] = gf.log[sigma[j]];
    out.count = 0;
    for (int n = 0; n < roots.count; n++) {
        const unsigned position = roots.position[n];
        const unsigned log_inverse = 255u - position;  // X^-1 = alpha^(255 - p)
        unsigned log_power = 0;                        // log of X^-i, below 255
        uint8_t numerator = gf.exp[log_omega[0]];
        uint8_t denominator = gf.exp[log_sigma[1]];
        for (int i = 1; i < length; i++) {
            log_power += log_inverse;
            if (log_power >= 255u) log_power -= 255u;
            numerator ^= gf_mul_logs(log_omega[i], log_power);
            if (i % 2 == 0) denominator ^= gf_mul_logs(log_sigma[i + 1], log_power);
        }
        if (denominator == 0) return false;
        if (numerator == 0) continue;
        // X^(1-f): 1 for f = 1, X = alpha^p for f = 0.
        const unsigned x_power = t.first_root == 0 ? position : 0;
        const unsigned value_log = gf.log[numerator] + 255u - gf.log[denominator] + x_power;  // < 765
        out.byte[out.count] = static_cast<uint8_t>(t.byte_of_position[position]);
        out.value[out.count] = gf.exp[value_log % 255];
        out.count++;
    }
    return true;
}

// A dirty block's locator: sigma and the logarithms of Omega's L coefficients, given when the
// register length L is at most 8.  sigma_0 = 1, except where the policy has corrections_of: there
// both may carry a common nonzero factor sigma_0.
struct block_locator {
    uint8_t sigma[17];
    unsigned log_omega[MAX_ERRORS];
    int length;
};

// The corrections of a located block: their number, or -1.  Policy::find_roots(t, sigma, L,
// roots) fills the roots among the transmitted positions (it may stop at L), or, where the policy
// has it, Policy::corrections_of(t, sigma, log_omega, L, out) finds them and their values at once.
// Inlined (the batch decoder's loop over its located blocks): Policy::inlined_corrections_of
// instead where the policy has it, the same search inlined here.
template <typename Policy, bool Inlined = false>
inline int corrections_of_locator(const layout_tables &t, const block_locator &l, corrections &out) {
    if (l.length > MAX_ERRORS) return -1;
    if constexpr (Inlined && requires { Policy::inlined_corrections_of(t, l.sigma, l.log_omega, l.length, out); }) {
        return Policy::inlined_corrections_of(t, l.sigma, l.log_omega, l.length, out);
    } else if constexpr (requires { Policy::corrections_of(t, l.sigma, l.log_omega, l.length, out); }) {
        return Policy::corrections_of(t, l.sigma, l.log_omega, l.length, out);
    } else {
        located_errors roots;
        Policy::find_roots(t, l.sigma, l.length, roots);
        if (roots.count != l.length) return -1;
        if (!error_values(t, l.sigma, l.log_omega, l.length, roots, out)) return -1;
        return out.count;
    }
}

// The whole dirty-block decoding.  Policy::locate(s, sigma, log_omega) returns the register length
// L with sigma and, when L <= 8, Omega (as in block_locator).  Returns the number of corrections
// or -1.
template <typename Policy>
inline int decode_dirty(const layout_tables &t, const uint64_t rem[2], corrections &out) {
    uint8_t s[16];
    syndromes_of_remainder(t, rem, s);
    block_locator l;
    l.length = Policy::locate(s, l.sigma, l.log_omega);
    return corrections_of_locator<Policy>(t, l, out);
}

// Applies a decoded block's corrections to out, which holds its 188 data bytes (whole_block false)
// or is the block itself (whole_block true).
inline void apply_corrections(uint8_t *out, int status, const corrections &c, bool whole_block) {
    if (status <= 0) return;
    for (int n = 0; n < c.count; n++)
        if (whole_block || c.byte[n] < PACKET) out[c.byte[n]] ^= c.value[n];
}

}  // namespace
}  // namespace rs204::detail
