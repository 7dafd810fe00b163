// SPDX-License-Identifier: MIT
// The root search and the error values of a locator in wide vectors, shared by the SIMD
// implementations (internal linkage: each compiles it with its own target flags) over a product
// form P (wide.h).
//
// Lane t of the layout's Chien tables stands for the transmitted position p = position_of_lane[t]
// and holds the powers alpha^(-j p), j = 1..8.  So for a locator of length L,
//     sigma(X^-1) = sigma_0 + odd + even,  odd = sum of sigma_j X^-j over odd j,
// a vector of positions a step, every step, with no branch on where the roots fall; their number
// comes first, and only with L of them are their lanes picked out.  In characteristic 2,
// sigma'(x) = sum of sigma_j x^(j-1) over odd j, so sigma'(X^-1) = X odd, and Forney's value is
//     e = X^(1-f) Omega(X^-1) / sigma'(X^-1) = X^-f Omega(X^-1) / odd,
// with Omega evaluated at every lane in the same way once the L roots are there.  The locator
// and Omega may both carry a nonzero factor sigma_0: the roots and the ratio stay the same.
#pragma once

#include <cstdint>

#include "dirty_block.h"

namespace rs204::detail {
namespace {

template <class P>
struct wide_roots {
    using vec = typename P::vec;
    static constexpr unsigned STEP = 16 * P::LANES;  // positions a step
    static constexpr unsigned STEPS = (BLOCK + STEP - 1) / STEP;
    static_assert(STEPS * STEP <= CHIEN_LANES);

    // What the search leaves for the error values: the odd part at every lane and the root lanes.
    struct search {
        alignas(64) uint8_t odd[STEPS * STEP];
        uint8_t lane[2 * MAX_ERRORS];  // the first L, when there are L roots
        int count;                     // the number of roots
    };

    // sum += c X^-(j+1) at every lane of every step.
    [[gnu::always_inline]] static void add_term(const layout_tables &t, vec (&sum)[STEPS], uint8_t c, int j) {
        const typename P::coefficient k = P::constant(c);
#pragma GCC unroll 8
        for (unsigned s = 0; s < STEPS; s++) sum[s] = P::xor_(sum[s], P::product(k, P::powers(t, j, s * STEP)));
    }

    // sigma at every lane, L = 1..8.  The coefficients stay in registers over all steps, the steps'
    // sums beside them: the odd terms first, stored, then the even ones.
    template <int L>
    static void find(const layout_tables &t, const uint8_t sigma[17], search &out) {
        vec sum[STEPS];
        for (auto &v : sum) v = P::zero();
        const auto add_terms = [&](int parity) {
#pragma GCC unroll 8
            for (int j = parity; j < L; j += 2) add_term(t, sum, sigma[j + 1], j);  // the term of x^(j+1)
        };
        add_terms(0);
        for (unsigned s = 0; s < STEPS; s++) P::store(out.odd + s * STEP, sum[s]);
        add_terms(1);
        // The zero lanes as a 256-bit map, word w for lanes 64 w .. 64 w + 63.
        const vec leading = P::set1(static_cast<int8_t>(sigma[0]));
        uint64_t map[4] = {0, 0, 0, 0};
        for (unsigned s = 0; s < STEPS; s++) {
            uint64_t zero = P::zero_bytes(P::xor_(sum[s], leading));
            if ((s + 1) * STEP > BLOCK) zero &= (uint64_t{1} << (BLOCK - s * STEP)) - 1;
            map[s * STEP / 64] |= zero << (s * STEP % 64);
        }
        out.count = __builtin_popcountll(map[0]) + __builtin_popcountll(map[1]) + __builtin_popcountll(map[2]) +
                    __builtin_popcountll(map[3]);
        if (out.count != L) return;
        // The L set bits from the lowest up, without a branch, the four words side by side: word w
        // writes its bits from the count of those below it on, and L entries after them that the
        // next word overwrites or that lie past the L-th (a zero word's ctz of the top bit alike).
        unsigned below = 0;
        for (unsigned w = 0; w < 4; w++) {
            uint64_t bits = map[w];
#pragma GCC unroll 8
            for (int n = 0; n < L; n++) {
                out.lane[below + static_cast<unsigned>(n)] =
                    static_cast<uint8_t>(64 * w + static_cast<unsigned>(__builtin_ctzll(bits | uint64_t{1} << 63)));
                bits &= bits - 1;
            }
            below += static_cast<unsigned>(__builtin_popcountll(map[w]));
        }
    }

    static void find_any(const layout_tables &t, const uint8_t sigma[17], int length, search &out) {
        switch (length) {
        case 1: return find<1>(t, sigma, out);
        case 2: return find<2>(t, sigma, out);
        case 3: return find<3>(t, sigma, out);
        case 4: return find<4>(t, sigma, out);
        case 5: return find<5>(t, sigma, out);
        case 6: return find<6>(t, sigma, out);
        case 7: return find<7>(t, sigma, out);
        default: return find<8>(t, sigma, out);
        }
    }

    // The roots among the transmitted positions, length 1..8.
    static void positions(const layout_tables &t, const uint8_t sigma[17], int length, located_errors &roots) {
        search found;
        find_any(t, sigma, length, found);
        roots.count = found.count == length ? length : 0;  // not L roots: none listed
        for (int n = 0; n < roots.count; n++) roots.position[n] = t.position_of_lane[found.lane[n]];
    }

    // Omega(X^-1) at every lane, Omega of L coefficients (logarithms), L = 1..8.
    static void evaluator_values(const layout_tables &t, const unsigned log_omega[], int length,
                                 uint8_t values[STEPS * STEP]) {
        vec sum[STEPS];
        for (auto &v : sum) v = P::set1(static_cast<int8_t>(gf.exp[log_omega[0]]));
        for (int i = 1; i < length; i++) add_term(t, sum, gf.exp[log_omega[i]], i - 1);
        for (unsigned s = 0; s < STEPS; s++) P::store(values + s * STEP, sum[s]);
    }

    // The corrections of a locator of length L = 1..8 with Omega of L coefficients (both times
    // sigma_0, any nonzero value): their number, or -1 when sigma has not L roots among the
    // transmitted positions.  Zero values leave their byte alone and are not counted.  Always
    // inlined: into the batch decoder and into the one copy out of line (wide.h).
    [[gnu::always_inline]] static int corrections_of(const layout_tables &t, const uint8_t sigma[17],
                                                     const unsigned log_omega[], int length, corrections &out) {
        search found;
        find_any(t, sigma, length, found);
        if (found.count != length) return -1;
        alignas(64) uint8_t omega[STEPS * STEP];
        evaluator_values(t, log_omega, length, omega);
        // Without a branch a root, and counting in a register: the byte stores into out could
        // otherwise alias out.count, which then went through memory once a root.
        int count = 0;
        bool vanishing = false;
        for (int n = 0; n < length; n++) {
            const unsigned lane = found.lane[n], position = t.position_of_lane[lane];
            const uint8_t numerator = omega[lane], odd = found.odd[lane];
            vanishing |= odd == 0;  // not for L distinct roots
            // X^-f: alpha^(255 - p) for f = 1, 1 for f = 0.  A zero numerator is not counted: its
            // entry is overwritten by the next root's or left past the count.
            const unsigned x_power = t.first_root == 1 ? 255u - position : 0;
            const unsigned value_log = gf.log[numerator] + 255u - (gf.log[odd] & 255u) + x_power;
            out.byte[count] = static_cast<uint8_t>(t.byte_of_position[position]);
            out.value[count] = gf.exp[value_log < 510 ? value_log : value_log - 255];
            count += numerator != 0;
        }
        out.count = count;
        return vanishing ? -1 : count;
    }
};

}  // namespace
}  // namespace rs204::detail
