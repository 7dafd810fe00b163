// SPDX-License-Identifier: MIT
// The remainder of a block's data modulo g(x), by Horner's rule on 8-byte chunks in memory order
// through the layout's chunk_step tables (see code_tables.cpp for the algebra).  Shared by every
// implementation; each compiles its own copy (internal linkage) with its own target flags.
//
// The 16-byte register is a GNU vector of two 64-bit words, so that each table entry is XORed in
// with one 16-byte operation where the target has one (SSE2 on every x86-64) and with two 64-bit
// ones elsewhere; no intrinsics.  A step looks up the 8 bytes of the register's first word: the 8
// tables of 256 entries take 32 KB, which stay in a first-level cache where 16 tables would not.
// A table entry is found from byte i's value v at byte offset 16 v within table[i]: (w rotated
// right by 8 i - 4) & 0xFF0 takes byte i of word w already multiplied by 16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "bytes.h"
#include "code_tables.h"

namespace rs204::detail {
namespace {

typedef uint64_t u64x2 __attribute__((vector_size(16)));

inline u64x2 make_u64x2(uint64_t lo, uint64_t hi) {
    u64x2 v = {lo, hi};
    return v;
}

// Table entries are 16-byte aligned, so that an entry is XORed in straight from memory.
typedef uint64_t u64x2_in_table __attribute__((vector_size(16), may_alias));

inline u64x2 entry(const uint64_t (*table)[2], uint64_t offset) {
    return *reinterpret_cast<const u64x2_in_table *>(reinterpret_cast<const unsigned char *>(table) + offset);
}

inline uint64_t byte_offset(uint64_t word, unsigned i) {
    // A rotation (one non-destructive instruction where the target has one) rather than a shift;
    // written out, as std::rotr would be a weak symbol shared between target flags.
    const unsigned n = (8 * i + 60) % 64;
    return ((word >> n) | (word << ((64 - n) % 64))) & 0xFF0;
}

// The sum of table[i][byte i of w] over the 8 bytes of w.
inline u64x2 look_up_word(const uint64_t (*table)[256][2], uint64_t w) {
    u64x2 a = entry(table[0], byte_offset(w, 0)), b = entry(table[1], byte_offset(w, 1));
    for (unsigned i = 2; i < 8; i += 2) {
        a ^= entry(table[i], byte_offset(w, i));
        b ^= entry(table[i + 1], byte_offset(w, i + 1));
    }
    return a ^ b;
}

// One step on the 8 bytes at p: T(w0 + chunk) + w1 moved to the first word.
inline u64x2 step(const layout_tables &t, u64x2 r, const uint8_t *p) {
    return look_up_word(t.chunk_step, r[0] ^ load_le64(p)) ^ make_u64x2(r[1], 0);
}

// The first step of a block, from zero: data bytes 0..3 as register bytes 4..7.
inline u64x2 first_step(const layout_tables &t, const uint8_t *data) {
    return look_up_word(t.chunk_step, uint64_t{load_le32(data)} << 32);
}

// The register taken 8 steps on.
inline u64x2 jump(const layout_tables &t, u64x2 r) {
    return look_up_word(t.chunk_jump, r[0]) ^ look_up_word(t.chunk_jump + 8, r[1]);
}

// f<0>(), f<1>(), ..., f<N - 1>(), so that N chains stay in registers.  (The index is a template
// argument, not a std::integral_constant, whose conversion a Debug build would emit as a weak
// symbol shared between target flags.)
template <std::size_t N, class F>
inline void for_each_index(F f) {
    [&]<std::size_t... B>(std::index_sequence<B...>) { (f.template operator()<B>(), ...); }
    (std::make_index_sequence<N>());
}

// One block's remainder as three Horner chains side by side, for a block on its own, whose single
// chain would leave the look-ups waiting on each other: bytes 0..59, 60..123 and 124..187 in 8
// steps each (the first chain's 8 include the 4 bytes left over).  Each chain is 8 steps behind
// the next, so the remainder is C + jump(B + jump(A)): one jump table serves both, which measured
// as fast as two side by side and takes half the cache.
inline u64x2 split_data_remainder(const layout_tables &t, const uint8_t *data) {
    u64x2 a = first_step(t, data), b = make_u64x2(0, 0), c = make_u64x2(0, 0);
    for (unsigned k = 4; k < 60; k += 8) {
        a = step(t, a, data + k);
        b = step(t, b, data + k + 56);
        c = step(t, c, data + k + 120);
    }
    b = step(t, b, data + 116);
    c = step(t, c, data + 180);
    return c ^ jump(t, b ^ jump(t, a));
}

// The 16-byte registers after the data parts of N blocks (188 bytes at data[b], b < N), the N
// Horner chains interleaved chunk by chunk so that their look-ups overlap.  The chunks and the
// steps are the same for both layouts; only the tables differ.
template <std::size_t N>
inline void data_remainders(const layout_tables &t, const uint8_t *const *data, u64x2 *r) {
    if constexpr (N == 1) {
        r[0] = split_data_remainder(t, data[0]);
    } else {
        u64x2 x[N];
        for_each_index<N>([&]<std::size_t b>() { x[b] = first_step(t, data[b]); });
        for (unsigned k = 4; k < PACKET; k += 8)
            for_each_index<N>([&]<std::size_t b>() { x[b] = step(t, x[b], data[b] + k); });
        for_each_index<N>([&]<std::size_t b>() { r[b] = x[b]; });
    }
}

// The same for N received blocks, plus their parity bytes: zero exactly for the clean ones.
template <std::size_t N>
inline void block_remainders(const layout_tables &t, const uint8_t *const *blocks, u64x2 *r) {
    data_remainders<N>(t, blocks, r);
    for (std::size_t b = 0; b < N; b++)
        r[b] ^= make_u64x2(load_le64(blocks[b] + PACKET), load_le64(blocks[b] + PACKET + 8));
}

}  // namespace
}  // namespace rs204::detail
