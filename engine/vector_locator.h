// SPDX-License-Identifier: MIT
// Berlekamp-Massey in vectors, shared by the SIMD implementations (internal linkage: each compiles
// it with its own target flags) over an architecture's vector operations V (x86_locator.h,
// impl_neon.cpp's): V::pair holds 32 bytes as two 16-byte halves, V::part 16 bytes.  A product
// c * v of a constant c and bytes v is mul_lo[c][v & 15] ^ mul_hi[c][v >> 4], two 16-entry table
// look-ups per byte that one byte shuffle (PSHUFB, TBL) does for 16.
//
// What V gives, besides load(p) (a part) and pair_of(low, high):
//   scale(v, c)              c times each byte of the pair v (nibble_tables.row[c]);
//   xor_(a, b);  choose(first, a, b): a where first, else b;
//   shifted(v)               each half moved up a byte, a zero in at its byte 0;
//   discrepancy<N>(v), byte<N>(v)   byte N of the low half (as the chain to the next discrepancy,
//                            or off it);
//   store(out, v)            the 32 bytes, low half first;
//   scale16(v, c), down1(v)  (bytes 1..15 to 0..14), equal_below_15(a, b) for one_error.
#pragma once

#include <cstddef>
#include <cstring>
#include <utility>

#include "dirty_block.h"

namespace rs204::detail {
namespace {

// mul_lo[c] and mul_hi[c] side by side in one cache line: the locator's products are by factors
// found on the way, whose rows a decoding of one block (after the remainder's large tables) often
// has to fetch from the second-level cache.
struct nibble_rows {
    alignas(32) uint8_t row[256][32];
};
consteval nibble_rows make_nibble_rows() {
    nibble_rows r{};
    for (unsigned c = 0; c < 256; c++)
        for (unsigned n = 0; n < 16; n++) {
            r.row[c][n] = gf.mul_lo[c][n];
            r.row[c][16 + n] = gf.mul_hi[c][n];
        }
    return r;
}
inline constexpr nibble_rows nibble_tables = make_nibble_rows();

// Berlekamp-Massey without inverses.  Besides the register C(x) it keeps P = C S mod x^16, so
// that the discrepancy at step n is the coefficient P_n, and x^m B, x^m Q = x^m B S for the
// register B of the last length change, shifted by the steps since.  A step is
//     C <- g C + d x^m B,  P <- g P + d x^m Q,
// with g the discrepancy of that change: a multiple of the usual g^-1 (g C + d x^m B), so the
// length and the roots are those of the usual form, and at the end C = C_0 sigma and
// P mod x^L = C_0 Omega, Omega = S sigma mod x^L, which the locator gives as they are.  P and C
// share a 32-byte vector (P in the low lane, where the discrepancy is read), as do x^m Q and
// x^m B, so that a step is two products.
// The chain from one discrepancy to the next is a byte broadcast, a table load and a byte
// shuffle: no division waits on it, and K blocks side by side share its latency.  No step
// branches, and all 16 steps run (the length never decreases, so one above 8 is still above 8 at
// the end).
template <class V, std::size_t K>
struct block_locators {
    // A block on its own takes each discrepancy ahead of the vectors, from bytes of the step
    // before: with a = P_n[n+1] and b = (x^m Q)_n[n+1],
    //     d_(n+1) = g a + d_n b,   b_(n+1) = a after a length change, b otherwise,
    // two products through logarithms, while a_(n+1) = P_(n+1)[n+2] comes out of the vector: the
    // round trip through the vectors (table load, shuffles, byte extraction) has two steps' time.
    // Side by side, the blocks keep the vector units busy enough without.
    static constexpr bool AHEAD = K == 1;

    using pair = typename V::pair;
    struct state {
        pair pc, qb;  // P | C and x^m Q | x^m B
        unsigned g;   // the discrepancy of the last length change
        int length;
        unsigned d, a, b;  // when AHEAD: d_n, a and b
    };

    template <int N>
    [[gnu::always_inline]] static void step(state (&r)[K]) {
        for (std::size_t k = 0; k < K; k++) {
            unsigned d = r[k].d;
            if constexpr (!AHEAD) d = V::template discrepancy<N>(r[k].pc);  // P_N
            const pair next = V::xor_(V::scale(r[k].pc, r[k].g), V::scale(r[k].qb, d));
            const int lengthen = (d != 0) & (2 * r[k].length <= N);
            if constexpr (AHEAD) {
                r[k].d = gf_mul(static_cast<uint8_t>(r[k].g), static_cast<uint8_t>(r[k].a)) ^
                         gf_mul(static_cast<uint8_t>(d), static_cast<uint8_t>(r[k].b));
                r[k].b = lengthen ? r[k].a : r[k].b;
                if constexpr (N + 2 < 16) r[k].a = V::template byte<N + 2>(next);
            }
            // Dropping what passes x^15: Q is taken mod x^16, and a term of B there only ever counts
            // for a length above 8.
            r[k].qb = V::shifted(V::choose(lengthen, r[k].pc, r[k].qb));
            r[k].g = lengthen ? d : r[k].g;
            r[k].length = lengthen ? N + 1 - r[k].length : r[k].length;
            r[k].pc = next;
        }
    }
    template <int... N>
    [[gnu::always_inline]] static void steps(state (&r)[K], std::integer_sequence<int, N...>) {
        (step<N>(r), ...);
    }

    // The locators of the blocks whose syndromes are s[0..K-1].
    [[gnu::aligned(64)]] static void locate(const uint8_t *const s[K], block_locator *const out[K]) {
        state r[K];
        for (std::size_t k = 0; k < K; k++) {
            static constexpr uint8_t one[16] = {1};
            const pair start = V::pair_of(V::load(s[k]), V::load(one));  // S | 1
            r[k] = {start, V::shifted(start), 1, 0, s[k][0], s[k][1], s[k][0]};
        }
        steps(r, std::make_integer_sequence<int, 16>());
        for (std::size_t k = 0; k < K; k++) {
            block_locator &l = *out[k];
            l.length = r[k].length;
            if (l.length > MAX_ERRORS) continue;
            // Left multiplied by C_0, as the root search and Forney's ratio are the same for any
            // nonzero multiple: no inverse and no product wait at the end of the chain.
            alignas(32) uint8_t omega_sigma[32];
            V::store(omega_sigma, r[k].pc);
            std::memcpy(l.sigma, omega_sigma + 16, 16);
            l.sigma[16] = 0;
            for (int i = 0; i < l.length; i++) l.log_omega[i] = gf.log[omega_sigma[i]];
        }
    }
};

// The locator of a policy: a block on its own, or K side by side.
template <class V>
struct vector_locator_of {
    // The syndromes of one error e at position p, X = alpha^p, are s_i = e X^(f+i): s_0 and s_1
    // nonzero and s_(i+1) s_0 = s_i s_1 for every i.  Then the locator is 1 + X x, of length 1
    // (the only one, as 2 <= 16), its root X^-1 is at p, and Forney's value is s_0 X^-f, so
    // Berlekamp-Massey and the root search have nothing to add.  Returns the block's result (1,
    // or -1 when p is not sent) with its correction, or NOT_ONE_ERROR.  Out of line: inlined,
    // the dirty path of decode_group measured a few percent slower for blocks of many errors.
    static constexpr int NOT_ONE_ERROR = -2;
    [[gnu::noinline]] static int one_error(const layout_tables &t, const uint8_t s[16], corrections &out) {
        // s_1 s_1 = s_0 s_2 first, in scalars: most blocks of more errors stop there.
        if (s[0] == 0 || s[1] == 0 || gf_mul(s[1], s[1]) != gf_mul(s[0], s[2])) return NOT_ONE_ERROR;
        const auto v = V::load(s);
        // s_(i+1) s_0 and s_i s_1 in bytes 0..14
        if (!V::equal_below_15(V::scale16(V::down1(v), s[0]), V::scale16(v, s[1]))) return NOT_ONE_ERROR;
        const unsigned log_s0 = gf.log[s[0]], p = (gf.log[s[1]] + 255u - log_s0) % 255u;
        const int byte = t.byte_of_position[p];
        if (byte < 0) return -1;
        out.count = 1;
        out.byte[0] = static_cast<uint8_t>(byte);
        out.value[0] = gf.exp[log_s0 + (t.first_root == 1 ? 255u - p : 0u)];  // s_0 X^-f
        return 1;
    }

    static int locate(const uint8_t s[16], uint8_t sigma[17], unsigned log_omega[MAX_ERRORS]) {
        block_locator l;
        block_locator *const out[1] = {&l};
        block_locators<V, 1>::locate(&s, out);
        if (l.length <= MAX_ERRORS) {
            std::memcpy(sigma, l.sigma, sizeof l.sigma);
            std::memcpy(log_omega, l.log_omega, sizeof l.log_omega);
        }
        return l.length;
    }
    template <std::size_t K>
    static void locate_side_by_side(const uint8_t *const s[K], block_locator *const out[K]) {
        block_locators<V, K>::locate(s, out);
    }
};

}  // namespace
}  // namespace rs204::detail
