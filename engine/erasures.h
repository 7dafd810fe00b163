// SPDX-License-Identifier: MIT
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
//   sigma's L roots   among the transmitted positions not flagged: the root search finds those
//                     among the transmitted ones (fewer than L when one lies in the zero
//                     positions), and a root on a flagged position is refused;
//   Psi = sigma Gamma, degree e + L <= 16 with as many distinct roots, Omega = S Psi mod x^(e+L),
//                     and Forney's values at all e + L positions.
// Psi generates S_f..S_(f+15) (S Psi = T sigma mod x^16, and sigma generates T_e..T_15), so the
// values found make the block a codeword, L unflagged bytes and any flagged ones away with
// e + 2L <= 16.  Conversely, a codeword within that reach has its errors' locator as the unique
// shortest register of T_e..T_15, so it is the one found.  With e = 0 this is decode_dirty.
#pragma once

#include <cstdint>
#include <cstring>

#include "bytes.h"
#include "dirty_block.h"

namespace rs204::detail {
namespace {

// Bit 8k set for each nonzero byte k of w (byte k = bits 8k..8k+7), without a branch: the high
// bit of each byte of ((w & 0x7F..) + 0x7F..) | w is set exactly for the nonzero bytes.
inline uint64_t nonzero_bytes(uint64_t w) {
    constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
    return ((((w & low7) + low7) | w) & ~low7) >> 7;
}

// The codeword positions of a block's flagged bytes; returns their number, or MAX_ERASURES + 1
// when there are more.  The flags become a bit map first, so that where they fall costs no
// mispredicted branch: word w of a group of eight (64 bytes) goes in shifted by w, so bit 8k + w
// of the group's map stands for byte 8w + k.  The bytes per lane add up to the count.
inline int flagged_positions(const layout_tables &t, const uint8_t *flags, located_errors &erased) {
    uint64_t map[4] = {0, 0, 0, 0};
    uint64_t lane_counts = 0;  // byte k: the flags among bytes k, k + 8, k + 16, ... (at most 26)
    for (unsigned w = 0; w < BLOCK / 8; w++) {
        const uint64_t ones = nonzero_bytes(load_le64(flags + 8 * w));
        map[w / 8] |= ones << (w % 8);
        lane_counts += ones;
    }
    const uint64_t tail = nonzero_bytes(load_le32(flags + BLOCK - 4));  // bytes 200..203: word 1 of group 3
    map[3] |= tail << 1;
    lane_counts += tail;
    const auto e = static_cast<unsigned>((lane_counts * 0x0101010101010101ULL) >> 56);  // at most 204
    if (e > MAX_ERASURES) return MAX_ERASURES + 1;
    unsigned group = 0;
    for (unsigned n = 0; n < e; n++) {
        while (map[group] == 0) group++;
        // The builtin, not std::countr_zero: a template instance would be a weak symbol, shared
        // between implementations compiled for different instruction sets.
        const auto bit = static_cast<unsigned>(__builtin_ctzll(map[group]));
        map[group] &= map[group] - 1;
        erased.position[n] = t.position_of_byte[64 * group + 8 * (bit % 8) + bit / 8];
    }
    erased.count = static_cast<int>(e);
    return erased.count;
}

// The one rule that accepts an erasure decoding, which every implementation's decoding with flags
// goes through: e flags and L unflagged errors use e + 2L of the 16 checks, and at least `margin`
// of them must be left over to confirm the result (0 <= margin <= 16).  Each check left unused
// divides the chance that a block beyond reach is taken for a wrong codeword by about 255.
inline bool erasure_decoding_accepted(int e, int length, int margin) { return e + 2 * length <= 16 - margin; }

// A dirty block with 1..16 erasures (see above), accepted with `margin` checks left over.
// Returns the number of bytes changed or -1.
// Products by a factor fixed over a loop go through its product-table row.  The polynomial
// products run over all 16 or 17 coefficients, the missing ones zero: loops of fixed length
// unroll and never mispredict where they end, which costs more than the extra products.
template <typename Policy>
inline int decode_erased(const layout_tables &t, const uint64_t rem[2], const uint8_t *flags,
                         const located_errors &erased, int margin, corrections &out) {
    const product_table &p = gf_products;
    const int e = erased.count;
    uint8_t s[16];
    syndromes_of_remainder(t, rem, s);

    // Where the policy has them, the polynomial products in vectors (vector_erasures.h).
    constexpr bool vectors = requires(uint8_t *g, const uint8_t *c, corrections &o) {
        Policy::erasure_locator(erased, g);
        Policy::times_syndromes(c, c, g);
        Policy::erasure_values(t, c, c, e, erased, o);
    };
    uint8_t gamma[MAX_ERASURES + 1] = {1};
    uint8_t modified[16] = {};
    if constexpr (vectors) {
        Policy::erasure_locator(erased, gamma);
        uint8_t full[32] = {};  // S Gamma mod x^16, then zeros: modified = its terms from x^e on
        Policy::times_syndromes(s, gamma, full);
        std::memcpy(modified, full + e, sizeof modified);
    } else {
        for (int j = 0; j < e; j++) {
            const uint8_t *by_x = p.row[gf.exp[erased.position[j]]];
            for (int i = MAX_ERASURES; i > 0; i--) gamma[i] ^= by_x[gamma[i - 1]];
        }
        for (int j = 0; j <= e; j++) {
            const uint8_t *by_gamma = p.row[gamma[j]];
            for (int i = e; i < 16; i++) modified[i - e] ^= by_gamma[s[i - j]];
        }
    }
    uint8_t sigma[17];
    const int length = berlekamp_massey(modified, 16 - e, sigma);
    if (!erasure_decoding_accepted(e, length, margin)) return -1;

    located_errors found;
    found.count = 0;
    if (length > 0) {
        Policy::find_roots(t, sigma, length, found);
        if (found.count != length) return -1;
        for (int n = 0; n < length; n++)
            if (flags[t.byte_of_position[found.position[n]]] != 0) return -1;
    }
    std::memcpy(found.position + length, erased.position, static_cast<std::size_t>(e));
    const int degree = length + e;
    found.count = degree;

    // Psi = sigma Gamma, and Omega = S Psi mod x^degree, which is S Psi mod x^16: Psi generates
    // S, so the coefficients from x^degree on vanish.
    uint8_t psi[MAX_ERASURES + 1] = {};
    for (int a = 0; a <= length; a++) {
        const uint8_t *by_sigma = p.row[sigma[a]];
        for (int b = 0; b <= e; b++) psi[a + b] ^= by_sigma[gamma[b]];
    }
    uint8_t omega[16] = {};
    if constexpr (vectors) {
        Policy::times_syndromes(s, psi, omega);
        if (!Policy::erasure_values(t, psi, omega, degree, found, out)) return -1;
        return out.count;
    } else {
#pragma GCC unroll 16
        for (int j = 0; j < 16; j++) {
            const uint8_t *by_psi = p.row[psi[j]];
#pragma GCC unroll 16
            for (int i = 0; i + j < 16; i++) omega[i + j] ^= by_psi[s[i]];
        }
        unsigned log_omega[16];
        for (int i = 0; i < degree; i++) log_omega[i] = gf.log[omega[i]];
        if (!error_values(t, psi, log_omega, degree, found, out)) return -1;
        return out.count;
    }
}

// One block, with flags (null: none) and the checks an erasure decoding must leave over: the
// number of bytes changed or -1.  A block without flags is decoded as decode_dirty does, up to 8
// errors, whatever the margin; so is a clean block with up to 16 flags (status 0).
template <typename Policy>
inline int decode_block(const layout_tables &t, const uint64_t rem[2], const uint8_t *flags, int margin,
                        corrections &out) {
    out.count = 0;
    located_errors erased;
    const int e = flags ? flagged_positions(t, flags, erased) : 0;
    if (e > MAX_ERASURES) return -1;
    if ((rem[0] | rem[1]) == 0) return 0;
    return e == 0 ? decode_dirty<Policy>(t, rem, out) : decode_erased<Policy>(t, rem, flags, erased, margin, out);
}

}  // namespace
}  // namespace rs204::detail
