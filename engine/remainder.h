// The remainder of a block's data modulo g(x), by Horner's rule on 16-byte chunks through the
// layout's step and last tables (see code_tables.cpp for the algebra).  Shared by every
// implementation; each compiles its own copy (internal linkage) with its own target flags.
//
// The 16-byte register is a GNU vector of two 64-bit words, so that each table entry is XORed in
// with one 16-byte operation where the target has one (SSE2 on every x86-64) and with two 64-bit
// ones elsewhere; no intrinsics.  A table entry is found from the register byte r's value v at
// byte offset 16 v within table[r]: (w rotated right by 8 i - 4) & 0xFF0 takes byte i of word w
// already multiplied by 16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytes.h"
#include "code_tables.h"

namespace rs204::detail {
namespace {

typedef uint64_t u64x2 __attribute__((vector_size(16)));

inline u64x2 make_u64x2(uint64_t lo, uint64_t hi) {
    u64x2 v = {lo, hi};
    return v;
}

inline u64x2 entry(const uint64_t (*table)[2], uint64_t offset) {
    u64x2 v;
    std::memcpy(&v, reinterpret_cast<const unsigned char *>(table) + offset, 16);
    return v;
}

inline uint64_t byte_offset(uint64_t word, unsigned i) {
    // A rotation (one non-destructive instruction where the target has one) rather than a shift;
    // written out, as std::rotr would be a weak symbol shared between target flags.
    const unsigned n = (8 * i + 60) % 64;
    return ((word >> n) | (word << ((64 - n) % 64))) & 0xFF0;
}

// (R + C) x^k mod g for the 16 register bytes (lo, hi), through one table set.
inline u64x2 fold(const uint64_t (*table)[256][2], uint64_t lo, uint64_t hi) {
    u64x2 a = make_u64x2(0, 0), b = make_u64x2(0, 0);
    for (unsigned i = 0; i < 8; i += 2) {
        a ^= entry(table[i], byte_offset(lo, i));
        b ^= entry(table[i + 1], byte_offset(lo, i + 1));
        a ^= entry(table[8 + i], byte_offset(hi, i));
        b ^= entry(table[9 + i], byte_offset(hi, i + 1));
    }
    return a ^ b;
}

// One block's remainder as two Horner chains side by side, for a block on its own, whose single
// chain would leave the look-ups waiting on each other: chunks 0..5 fold into A, and chunks 6..10
// and the partial one into B as usual; the last map after five more steps is the jump map, so the
// remainder is B + jump(A).
template <rs204_layout Layout>
inline u64x2 split_data_remainder(const layout_tables &t, const uint8_t *data) {
    const auto offset = [](unsigned chunk) { return Layout == RS204_NATIVE ? 172 - 16 * chunk : 16 * chunk; };
    u64x2 a = make_u64x2(0, 0), b = make_u64x2(0, 0);
    for (unsigned chunk = 0; chunk < 5; chunk++) {
        const uint8_t *p = data + offset(chunk), *q = data + offset(chunk + 6);
        a = fold(t.step, a[0] ^ load_le64(p), a[1] ^ load_le64(p + 8));
        b = fold(t.step, b[0] ^ load_le64(q), b[1] ^ load_le64(q + 8));
    }
    const uint8_t *p = data + offset(5);
    a = fold(t.step, a[0] ^ load_le64(p), a[1] ^ load_le64(p + 8));
    if constexpr (Layout == RS204_NATIVE)
        b = fold(t.last, b[0] ^ (uint64_t{load_le32(data)} << 32), b[1] ^ load_le64(data + 4));
    else
        b = fold(t.last, b[0] ^ load_le64(data + 176), b[1] ^ load_le32(data + 184));
    return b ^ fold(t.jump, a[0], a[1]);
}

// The 16-byte registers after the data parts of N blocks (188 bytes at data[b], b < N), the N
// Horner chains interleaved chunk by chunk so that their look-ups overlap.
template <rs204_layout Layout, std::size_t N>
inline void data_remainders(const layout_tables &t, const uint8_t *const *data, u64x2 *r) {
    if constexpr (N == 1) {
        r[0] = split_data_remainder<Layout>(t, data[0]);
        return;
    }
    for (std::size_t b = 0; b < N; b++) r[b] = make_u64x2(0, 0);
    for (unsigned chunk = 0; chunk < 11; chunk++) {
        const unsigned offset = Layout == RS204_NATIVE ? 172 - 16 * chunk : 16 * chunk;
        for (std::size_t b = 0; b < N; b++) {
            const uint8_t *p = data[b] + offset;
            r[b] = fold(t.step, r[b][0] ^ load_le64(p), r[b][1] ^ load_le64(p + 8));
        }
    }
    for (std::size_t b = 0; b < N; b++) {
        if constexpr (Layout == RS204_NATIVE)
            r[b] = fold(t.last, r[b][0] ^ (uint64_t{load_le32(data[b])} << 32), r[b][1] ^ load_le64(data[b] + 4));
        else
            r[b] = fold(t.last, r[b][0] ^ load_le64(data[b] + 176), r[b][1] ^ load_le32(data[b] + 184));
    }
}

// The same for N received blocks, plus their parity bytes: zero exactly for the clean ones.
template <rs204_layout Layout, std::size_t N>
inline void block_remainders(const layout_tables &t, const uint8_t *const *blocks, u64x2 *r) {
    data_remainders<Layout, N>(t, blocks, r);
    for (std::size_t b = 0; b < N; b++)
        r[b] ^= make_u64x2(load_le64(blocks[b] + PACKET), load_le64(blocks[b] + PACKET + 8));
}

}  // namespace
}  // namespace rs204::detail
