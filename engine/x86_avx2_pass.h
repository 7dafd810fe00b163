// SPDX-License-Identifier: MIT
// The AVX2 products, with the whole pass of the recurrence (wide.h) over 32 blocks in a native
// build, in x86_avx2_pass.S: the data bytes transposed and multiplied by their constants into a
// buffer in the first-level cache, then the 188 steps with the state's upper twelve words in
// registers throughout.  The assembly is used where the build defines RS204_ASSEMBLY (the CMake
// option, on by default in native x86-64 builds); otherwise, and with RS204_EMULATE_SIMD (any CPU,
// for tests), the intrinsics path of wide.h runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "x86_vec256.h"
#include "x86_wide.h"

#if defined(RS204_ASSEMBLY) && !defined(RS204_EMULATE_SIMD)
#define RS204_AVX2_PASS 1
// x86_avx2_pass.S: the entries of 32 blocks at first, at a stride of 188 or 204 bytes (work: 188
// entries and room for 8 vectors more), then the recurrence over them.
extern "C" {
[[gnu::visibility("hidden")]] void rs204_avx2_entries_188(const uint8_t *first, const uint8_t (*in)[2][16],
                                                          const uint8_t *mask, uint8_t (*work)[32]);
[[gnu::visibility("hidden")]] void rs204_avx2_entries_204(const uint8_t *first, const uint8_t (*in)[2][16],
                                                          const uint8_t *mask, uint8_t (*work)[32]);
[[gnu::visibility("hidden")]] void rs204_avx2_recurrence(const uint8_t (*entries)[32], const uint8_t (*tables)[32],
                                                         uint8_t (*state)[32], const uint8_t *next,
                                                         std::size_t line_step);
}
#endif

namespace rs204::detail {
namespace {

struct avx2_products : shuffle_products<vec256> {
#if defined(RS204_AVX2_PASS)
    // The state after the 188 data bytes of the 32 blocks from first at Stride, from zero.  The
    // tables, the state and the entries lie together in one place, so that the state's words in
    // memory, written every step, share no address modulo 4096 with the tables read every step
    // (which made loads wait on unrelated stores).
    template <std::size_t Stride>
    static void state_after_data(const layout_tables &t, const uint8_t *first, vec (&s)[16]) {
        static_assert(Stride == PACKET || Stride == BLOCK);
        struct alignas(64) pass_memory {
            uint8_t tables[17][32];
            uint8_t state[16][32];
            uint8_t work[PACKET + 8][32];
        } m;
        for (unsigned k = 0; k < 8; k++) {
            store(m.tables[2 * k], broadcast16(gf.mul_lo[t.recurrence[k]]));
            store(m.tables[2 * k + 1], broadcast16(gf.mul_hi[t.recurrence[k]]));
        }
        store(m.tables[16], set1(0x0F));
        if constexpr (Stride == PACKET)
            rs204_avx2_entries_188(first, t.recurrence_in_nibbles, m.tables[16], m.work);
        else
            rs204_avx2_entries_204(first, t.recurrence_in_nibbles, m.tables[16], m.work);
        // 94 lines of the next group asked for during the steps: 32 x 188 bytes exactly, or 32 x 204
        // bytes at 70 apart.
        constexpr std::size_t line_step = (32 * Stride + 93) / 94;
        rs204_avx2_recurrence(m.work, m.tables, m.state, first + 32 * Stride, line_step);
        for (unsigned k = 0; k < 16; k++) s[k] = load(m.state[k]);
    }
#endif
};

}  // namespace
}  // namespace rs204::detail
