// SPDX-License-Identifier: MIT
// Many blocks side by side in wide vectors, shared by the SIMD implementations of every
// architecture (internal linkage: each compiles it with its own target flags) over two kinds of
// parameter:
//
//   a width W (x86_vec256.h, x86_vec512.h, impl_neon.cpp's): the vector type, its LANES 128-bit
//   lanes (each a W::part) and the operations on them, of which the byte interleavings give one
//   transposition for every width;
//
//   a product form P<W>: how a vector is multiplied by a constant of the field.  shuffle_products
//   splits each byte into nibbles and looks both up in 16-entry tables (two byte shuffles);
//   another form (GFNI's affine transformation) may take the vector as it is.
//
// With 16 bytes of 16 x LANES blocks transposed, one vector holds byte i of all of them (block
// b + 16 l in lane l).  recurrence_kernel takes the remainders so, by the palindromic recurrence of
// code_tables.cpp one byte at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "batch.h"
#include "wide_roots.h"

namespace rs204::detail {
namespace {

static_assert(std::endian::native == std::endian::little, "the vector kernels read registers in memory order");

// The first three rounds of transpose_lanes on 8 rows: afterwards half[e] holds, in each lane,
// byte 2e of the 8 rows in its low 8 bytes and byte 2e + 1 in its high ones.  Interleavings of
// bytes, then pairs and quads of rows.
template <class W>
[[gnu::always_inline]] inline void interleave_octet(const typename W::vec rows[8], typename W::vec half[8]) {
    using vec = typename W::vec;
    vec a[4][2], b[2][4];
    for (int p = 0; p < 4; p++) {
        a[p][0] = W::unpacklo8(rows[2 * p], rows[2 * p + 1]);
        a[p][1] = W::unpackhi8(rows[2 * p], rows[2 * p + 1]);
    }
    for (int q = 0; q < 2; q++)
        for (int h = 0; h < 2; h++) {
            b[q][2 * h] = W::unpacklo16(a[2 * q][h], a[2 * q + 1][h]);
            b[q][2 * h + 1] = W::unpackhi16(a[2 * q][h], a[2 * q + 1][h]);
        }
    for (int g = 0; g < 4; g++) {
        half[2 * g] = W::unpacklo32(b[0][g], b[1][g]);
        half[2 * g + 1] = W::unpackhi32(b[0][g], b[1][g]);
    }
}

// The last round: byte k of the 16 rows from the octets of rows 0..7 and 8..15.
template <class W>
[[gnu::always_inline]] inline typename W::vec byte_of_rows(const typename W::vec (&halves)[2][8], unsigned k) {
    const auto &low = halves[0][k / 2], &high = halves[1][k / 2];
    return k & 1 ? W::unpackhi64(low, high) : W::unpacklo64(low, high);
}

// Transposes the 16 x 16 bytes of each 128-bit lane: afterwards x[k] holds, in each lane, byte k
// of the 16 rows x[0..15] held before.  Always inlined: out of line (a call and a vzeroupper a
// chunk) the kernel ran about 3 % slower.
template <class W>
[[gnu::always_inline]] inline void transpose_lanes(typename W::vec x[16]) {
    typename W::vec halves[2][8];
    interleave_octet<W>(x, halves[0]);
    interleave_octet<W>(x + 8, halves[1]);
    for (unsigned k = 0; k < 16; k++) x[k] = byte_of_rows<W>(halves, k);
}

// A block's data bytes in 16-byte steps: 11 whole ones and 12 bytes of a last.
constexpr unsigned CHUNKS = 12;

// The rows first..first + 7 of a set, the 16 bytes at row_of(b + 16 l) in lane l for row b,
// interleaved by interleave_octet.
template <class W, class RowOf>
[[gnu::always_inline]] inline void load_octet(typename W::vec half[8], unsigned first, RowOf row_of) {
    typename W::vec rows[8];
    for (unsigned b = 0; b < 8; b++) {
        typename W::part parts[W::LANES];
        for (unsigned l = 0; l < W::LANES; l++) parts[l] = row_of(first + b + 16 * l);
        rows[b] = W::combine(parts);
    }
    interleave_octet<W>(rows, half);
}

// rows[b] = the 16 bytes at row_of(b + 16 l) in lane l, for the 16 x LANES blocks of a set, then
// transposed.
template <class W, class RowOf>
inline void load_transposed(typename W::vec x[16], RowOf row_of) {
    typename W::vec halves[2][8];
    load_octet<W>(halves[0], 0, row_of);
    load_octet<W>(halves[1], 8, row_of);
    for (unsigned k = 0; k < 16; k++) x[k] = byte_of_rows<W>(halves, k);
}

// The 16 x LANES remainder registers of a set from their transposed bytes reg[0..15]; a received
// block's parity bytes are added (remainder.h).
template <class W, bool Received>
inline void store_remainders(typename W::vec reg[16], const uint8_t *const *set, u64x2 *out) {
    transpose_lanes<W>(reg);
    for (unsigned b = 0; b < 16; b++) {
        alignas(64) uint8_t lanes[16 * W::LANES];
        W::store(lanes, reg[b]);
        for (unsigned l = 0; l < W::LANES; l++) {
            // The register's little-endian words are its bytes in memory order (every SIMD target
            // here, and SIMDe only on little-endian machines).
            u64x2 v;
            std::memcpy(&v, lanes + 16 * l, 16);
            if constexpr (Received)
                v ^= make_u64x2(load_le64(set[b + 16 * l] + PACKET), load_le64(set[b + 16 * l] + PACKET + 8));
            out[b + 16 * l] = v;
        }
    }
}

// Out of cache, the rows of a group, read 16 x LANES at once at the stride of the blocks, defeat
// the hardware prefetchers.  So each of the CHUNKS steps of a kernel asks for a twelfth of the
// group after it (where a run goes on upwards; elsewhere, as in-place encoding, the requests are
// merely useless), into the second-level cache so as not to crowd the first.  Asking for the
// output as well was measured slower.
template <std::size_t GROUP, bool Received>
inline void prefetch_next(const uint8_t *last_source, unsigned k) {
    constexpr std::size_t stride = Received ? BLOCK : PACKET, share = GROUP * stride / CHUNKS;
    const uint8_t *next = last_source + stride + k * share;
    for (std::size_t at = 0; at < share; at += 64) __builtin_prefetch(next + at, 0, 2);
}

// Products by table look-ups of the nibbles: c * v = mul_lo[c][v & 15] ^ mul_hi[c][v >> 4].
template <class W>
struct shuffle_products : W {
    using vec = typename W::vec;
    struct operand {
        vec low, high;
    };
    struct coefficient {
        vec low, high;
    };
    static operand operand_of(vec v) { return {W::low_nibbles(v), W::high_nibbles(v)}; }
    static coefficient constant(uint8_t c) { return {W::broadcast16(gf.mul_lo[c]), W::broadcast16(gf.mul_hi[c])}; }
    // The constant of data byte k, its tables at a fixed offset (no look-up of the constant first).
    static coefficient entering(const layout_tables &t, unsigned k) {
        return {W::broadcast16(t.recurrence_in_nibbles[k][0]), W::broadcast16(t.recurrence_in_nibbles[k][1])};
    }
    // The powers of the root search at lanes first.. as operands.
    static operand powers(const layout_tables &t, int j, unsigned first) {
        return {W::load(&t.chien_low[j][first]), W::load(&t.chien_high[j][first])};
    }
    static vec product(const coefficient &c, const operand &v) {
        return W::xor_(W::shuffle(c.low, v.low), W::shuffle(c.high, v.high));
    }
};

// Remainders of SETS x 16 x LANES blocks by the palindromic recurrence (code_tables.cpp), one data
// byte a step in memory order.  The 16 state vectors of a set rotate through fixed slots: at step
// t, S_m is in slot (m - t) mod 16.  Steps go in pairs, so that a slot is read and written once
// for two bytes (the state does not fit in 16 registers): with f and f' the feedback of the two,
//     f = S_15 + d,  f' = S_14 + d' + f h_1,
//     S_m <- S_(m-2) + f h_(m-1) + f' h_m  (m >= 2),  S_1 <- f + f' h_1,  S_0 <- f',
// where each of the 8 distinct products f h_k (h_k = h_(16-k)) and f' h_k goes to two slots.  The
// native builds' products take the whole pass in registers instead (state_after_data:
// x86_avx2_pass.h, x86_zmm_pass.h).
template <class P, std::size_t SETS>
struct recurrence {
    using vec = typename P::vec;
    using coefficient = typename P::coefficient;
    using state = vec[SETS][16];

    // Inlined, so that the state stays in registers as far as they go.
    template <unsigned T>
    [[gnu::always_inline]] static void step_pair(state &s, const vec (&in)[2][SETS], const coefficient (&enter)[2],
                                                 coefficient (&h)[8]) {
        constexpr unsigned top = (15 - T) & 15, next = (14 - T) & 15;    // S_15 and S_14
        const auto slot = [](unsigned m) { return (m + 14 - T) & 15; };  // of the new S_m
        // Where the state does not fit in the registers, it goes through memory once a pair, as
        // the pair reads and writes each slot once: left to itself, GCC keeps it in registers and
        // spills the products instead, two stores a product.
        if constexpr (16 * SETS > P::REGISTERS / 2) asm("" : "+m"(s));
        // Where the width asks for it (NEON: the 16 state vectors and h's 16 tables would fill all
        // of its 32 registers), h's tables are read again each pair, so that GCC keeps the state
        // in registers rather than spilling it: 925 instructions a block to encode instead of 1121.
        if constexpr (requires { requires P::RELOAD_CONSTANTS; }) asm("" : "+m"(h));
        for (std::size_t g = 0; g < SETS; g++) {
            const vec f = P::xor_(s[g][top], P::product(enter[0], P::operand_of(in[0][g])));
            const typename P::operand fo = P::operand_of(f);
            const vec f_h1 = P::product(h[0], fo);
            const vec f2 = P::xor_(P::xor_(s[g][next], P::product(enter[1], P::operand_of(in[1][g]))), f_h1);
            const typename P::operand f2o = P::operand_of(f2);
            s[g][slot(1)] = f;
            s[g][slot(0)] = f2;
#pragma GCC unroll 8
            for (unsigned k = 1; k <= 8; k++) {
                const vec q = k == 1 ? f_h1 : P::product(h[k - 1], fo);  // to S_(k+1) and S_(17-k)
                s[g][slot(k + 1)] = P::xor_(s[g][slot(k + 1)], q);
                if (k >= 2 && k < 8) s[g][slot(17 - k)] = P::xor_(s[g][slot(17 - k)], q);
                const vec q2 = P::product(h[k - 1], f2o);  // to S_k and S_(16-k)
                s[g][slot(k)] = P::xor_(s[g][slot(k)], q2);
                if (k < 8) s[g][slot(16 - k)] = P::xor_(s[g][slot(16 - k)], q2);
            }
        }
    }

    // The constant by which data byte k enters: from the products' own table where they have one.
    [[gnu::always_inline]] static coefficient entering(const layout_tables &t, unsigned k) {
        if constexpr (requires { P::entering(t, k); })
            return P::entering(t, k);
        else
            return P::constant(t.recurrence_in[k]);
    }

    // Bytes First..15 of a transposed chunk whose byte 0 is data byte k0, a pair at a time.
    template <unsigned First, unsigned... I>
    [[gnu::always_inline]] static void steps(state &s, const vec (&x)[SETS][16], const layout_tables &t, unsigned k0,
                                             coefficient (&h)[8], std::integer_sequence<unsigned, I...>) {
        (
            [&]() __attribute__((always_inline)) {
                vec in[2][SETS];
                for (std::size_t g = 0; g < SETS; g++) {
                    in[0][g] = x[g][First + 2 * I];
                    in[1][g] = x[g][First + 2 * I + 1];
                }
                const coefficient enter[2] = {entering(t, k0 + First + 2 * I), entering(t, k0 + First + 2 * I + 1)};
                step_pair<2 * I>(s, in, enter, h);
            }(),
            ...);
    }
};

// The recurrence for SETS x 16 x LANES blocks side by side.
template <class P, std::size_t SETS>
struct recurrence_kernel {
    static constexpr std::size_t ROWS = 16 * P::LANES;  // blocks in a set
    static constexpr std::size_t group = SETS * ROWS;

    template <bool Received>
    static void remainders(const layout_tables &t, const uint8_t *const *sources, u64x2 *r) {
        using vec = typename P::vec;
        using R = recurrence<P, SETS>;
        typename P::coefficient h[8];
        for (unsigned m = 0; m < 8; m++) h[m] = P::constant(t.recurrence[m]);
        typename R::state s;
        for (auto &set : s)
            for (auto &v : set) v = P::zero();
        if constexpr (SETS == 1 && requires(const uint8_t *first, vec(&state)[16]) {
                          P::template state_after_data<BLOCK>(t, first, state);
                      }) {
            // The whole run of steps by the products' own code; the blocks are at a fixed stride.
            P::template state_after_data<Received ? BLOCK : PACKET>(t, sources[0], s[0]);
            finish<Received>(t, s, sources, r);
            return;
        }
        vec x[SETS][16];
        const auto load = [&](unsigned offset) {
            for (std::size_t g = 0; g < SETS; g++) {
                const uint8_t *const *set = sources + ROWS * g;
                load_transposed<P>(x[g], [&](unsigned b) { return P::load_part(set[b] + offset); });
            }
        };
        // 11 chunks of 16 bytes, then bytes 176..187 as bytes 4..15 of the 16 at 172; 188 = 12
        // mod 16 steps leave S_m in slot (m + 4) mod 16.
        for (unsigned k0 = 0; k0 < 176; k0 += 16) {
            prefetch_next<group, Received>(sources[group - 1], k0 / 16);
            load(k0);
            R::template steps<0>(s, x, t, k0, h, std::make_integer_sequence<unsigned, 8>());
        }
        prefetch_next<group, Received>(sources[group - 1], CHUNKS - 1);
        load(172);
        R::template steps<4>(s, x, t, 172, h, std::make_integer_sequence<unsigned, 6>());
        finish<Received>(t, s, sources, r);
    }

    // The remainders from the state after the 188 steps.
    template <bool Received>
    [[gnu::always_inline]] static void finish(const layout_tables &t, const typename recurrence<P, SETS>::state &s,
                                              const uint8_t *const *sources, u64x2 *r) {
        for (std::size_t g = 0; g < SETS; g++) {
            typename P::vec reg[16];
            for (unsigned b = 0; b < 16; b++)  // register byte b = S_(15-b) times its constant
                reg[b] = P::product(P::constant(t.recurrence_out[b]), P::operand_of(s[g][(19 - b) & 15]));
            store_remainders<P, Received>(reg, sources + ROWS * g, r + ROWS * g);
        }
    }
};

// A packet copied (as memmove: every load before the first store) in whole vectors, the last one
// ending at the packet's end; the library call per block was measured at about 8 % of encoding.
template <class W>
inline void copy_packet(uint8_t *to, const uint8_t *from) {
    constexpr std::size_t BYTES = 16 * W::LANES, N = (PACKET + BYTES - 1) / BYTES;
    constexpr auto at = [](std::size_t i) { return i + 1 < N ? i * BYTES : PACKET - BYTES; };
    typename W::vec v[N];
    for (std::size_t i = 0; i < N; i++) v[i] = W::load(from + at(i));
    for (std::size_t i = 0; i < N; i++) W::store(to + at(i), v[i]);
}

// The policy of a wide implementation: groups of the kernel's size go side by side, shorter runs
// take the four-chain path; the root search and the error values over all transmitted positions
// in wide vectors (wide_roots.h); the architecture's Parts give the rest: its locator (locate,
// and where it has them one_error and locate_side_by_side), its erasures' polynomial products,
// its non-temporal stores (stream_copy, stream_fence), as batch.h asks for them.
// Runs shorter than a group from padded_from blocks on run the kernel too, on a copy of them
// followed by zero blocks (whose remainders are dropped): the kernel costs the same for any count,
// and from there on less than the four-chain path.
template <class P, class Kernel, std::size_t PaddedFrom, class... Parts>
struct wide_policy : Parts... {
    static constexpr std::size_t group = Kernel::group;
    static constexpr std::size_t padded_from = PaddedFrom;

    static void copy_packet(uint8_t *block, const uint8_t *packet) { rs204::detail::copy_packet<P>(block, packet); }

    template <bool Received>
    static void remainders(const layout_tables &t, const uint8_t *const *sources, u64x2 *r, std::size_t count) {
        if (count == group) {
            Kernel::template remainders<Received>(t, sources, r);
        } else if (count >= padded_from) {
            // The callers' blocks are at a fixed stride from sources[0].
            constexpr std::size_t stride = Received ? BLOCK : PACKET;
            alignas(64) uint8_t padded[group * stride];
            std::memcpy(padded, sources[0], count * stride);
            std::memset(padded + count * stride, 0, (group - count) * stride);
            const uint8_t *padded_sources[group];
            for (std::size_t b = 0; b < group; b++) padded_sources[b] = padded + b * stride;
            u64x2 all[group];
            Kernel::template remainders<Received>(t, padded_sources, all);
            std::memcpy(r, all, count * sizeof *r);
        } else {
            grouped_remainders<Received>(t, sources, r, count);
        }
    }

    static void find_roots(const layout_tables &t, const uint8_t sigma[17], int length, located_errors &roots) {
        wide_roots<P>::positions(t, sigma, length, roots);
    }
    // The root search and the error values (24 KB of code): one copy out of line, for the soft
    // search and single blocks, and one inlined into the batch decoder's loop over its located
    // blocks, where the call was measured to cost 15-19 % of an 8-error block on Zen 3.
    [[gnu::noinline]] static int corrections_of(const layout_tables &t, const uint8_t sigma[17],
                                                const unsigned log_omega[], int length, corrections &out) {
        return wide_roots<P>::corrections_of(t, sigma, log_omega, length, out);
    }
    [[gnu::always_inline]] static int inlined_corrections_of(const layout_tables &t, const uint8_t sigma[17],
                                                             const unsigned log_omega[], int length, corrections &out) {
        return wide_roots<P>::corrections_of(t, sigma, log_omega, length, out);
    }
};

}  // namespace
}  // namespace rs204::detail
