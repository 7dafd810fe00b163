// Decoding a block with erasures: bytes the caller flagged as unreliable, whose positions are
// known and whose values are not.  Shared by every implementation like dirty_block.h (internal
// linkage, each compiled with its own flags); the root search is the implementation's own.
//
// With e flagged positions X_j = alpha^(p_j) and S(x) = sum of S_(f+i) x^i:
//   erasure locator   Gamma(x) = prod (1 + X_j x), degree e;
//   modified syndromes T(x) = S(x) Gamma(x) mod x^16.  Each erasure's term of S(x), a multiple of
//                     1 / (1 + X_j x), becomes a polynomial of degree < e, so T_e..T_15 are the
//                     power sums of the unflagged errors alone (values scaled by X^f Gamma(X^-1)):
//                     Berlekamp-Massey on those 16 - e terms gives the error locator sigma of
//                     length L, unique when 2L <= 16 - e, and no decoding is within reach otherwise;
//   sigma's L roots   among the transmitted positions not flagged (the root search stops at L;
//                     a root on a flagged position or outside the block leaves fewer, or is seen);
//   Psi = sigma Gamma, degree e + L <= 16 with as many distinct roots, Omega = S Psi mod x^(e+L),
//                     and Forney's values at all e + L positions.
// Psi generates S_f..S_(f+15) (S Psi = T sigma mod x^16, and sigma generates T_e..T_15), so the
// values found make the block a codeword, L unflagged bytes and any flagged ones away with
// e + 2L <= 16.  Conversely, a codeword within that reach has its errors' locator as the unique
// shortest register of T_e..T_15, so it is the one found.  With e = 0 this is decode_dirty.
#pragma once

#include <cstdint>
#include <cstring>

#include "dirty_block.h"

namespace rs204::detail {
namespace {

// The codeword positions and root-search lanes of a block's flagged bytes; returns their number,
// or MAX_ERASURES + 1 as soon as there are more.
inline int flagged_positions(const layout_tables &t, const uint8_t *flags, located_errors &erased) {
    int e = 0;
    const auto take = [&](unsigned first, unsigned end) {
        for (unsigned b = first; b < end; b++) {
            if (flags[b] == 0) continue;
            if (e == MAX_ERASURES) return false;
            const uint8_t p = t.position_of_byte[b];
            erased.position[e] = p;
            erased.lane[e++] = t.lane_of_position[p];
        }
        return true;
    };
    // Eight flags at a time: most words of a real map are all zero.
    for (unsigned w = 0; w + 8 <= BLOCK; w += 8) {
        uint64_t word;
        std::memcpy(&word, flags + w, 8);
        if (word != 0 && !take(w, w + 8)) return MAX_ERASURES + 1;
    }
    if (!take(BLOCK - BLOCK % 8, BLOCK)) return MAX_ERASURES + 1;
    erased.count = e;
    return e;
}

// A dirty block with 1..16 erasures (see above).  Returns the number of bytes changed or -1.
template <typename Policy>
inline int decode_erased(const layout_tables &t, const uint64_t rem[2], const uint8_t *flags,
                         const located_errors &erased, corrections &out) {
    const int e = erased.count;
    uint8_t s[16];
    syndromes_of_remainder(t, rem, s);
    unsigned log_s[16];
    for (int i = 0; i < 16; i++) log_s[i] = gf.log[s[i]];

    uint8_t gamma[MAX_ERASURES + 1] = {1};
    for (int j = 0; j < e; j++)
        for (int i = j + 1; i > 0; i--) gamma[i] ^= gf_mul_logs(gf.log[gamma[i - 1]], erased.position[j]);
    unsigned log_gamma[MAX_ERASURES + 1];
    for (int j = 0; j <= e; j++) log_gamma[j] = gf.log[gamma[j]];

    uint8_t modified[16];
    for (int i = e; i < 16; i++) {
        uint8_t acc = 0;
        for (int j = 0; j <= e; j++) acc ^= gf_mul_logs(log_gamma[j], log_s[i - j]);
        modified[i - e] = acc;
    }
    uint8_t sigma[17];
    const int length = berlekamp_massey(modified, 16 - e, sigma);
    if (e + 2 * length > 16) return -1;

    located_errors found;
    found.count = 0;
    if (length > 0) {
        Policy::find_roots(t, sigma, length, found);
        if (found.count != length) return -1;
        for (int n = 0; n < length; n++)
            if (flags[t.byte_of_position[found.position[n]]] != 0) return -1;
    }
    std::memcpy(found.position + length, erased.position, static_cast<std::size_t>(e));
    std::memcpy(found.lane + length, erased.lane, static_cast<std::size_t>(e));
    const int degree = length + e;
    found.count = degree;

    uint8_t psi[MAX_ERASURES + 1] = {};
    for (int a = 0; a <= length; a++) {
        const unsigned log_sigma = gf.log[sigma[a]];
        for (int b = 0; b <= e; b++) psi[a + b] ^= gf_mul_logs(log_sigma, log_gamma[b]);
    }
    unsigned log_omega[MAX_ERASURES];
    evaluator_of(s, psi, degree, log_omega);
    if (!error_values(t, psi, log_omega, degree, found, out)) return -1;
    return out.count;
}

// One block, with flags (null: none): the number of bytes changed or -1.
template <typename Policy>
inline int decode_block(const layout_tables &t, const uint64_t rem[2], const uint8_t *flags, corrections &out) {
    out.count = 0;
    located_errors erased;
    const int e = flags ? flagged_positions(t, flags, erased) : 0;
    if (e > MAX_ERASURES) return -1;
    if ((rem[0] | rem[1]) == 0) return 0;
    return e == 0 ? decode_dirty<Policy>(t, rem, out) : decode_erased<Policy>(t, rem, flags, erased, out);
}

}  // namespace
}  // namespace rs204::detail
