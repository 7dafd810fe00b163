// SPDX-License-Identifier: MIT
// The whole 188 steps of the recurrence (x86_wide.h) over 64 blocks in 512-bit vectors, written out
// by hand for a native optimized build, for the products of both 512-bit implementations: the 16
// state vectors stay in zmm0..15 from the first step to the last, so that the feedback chain never
// goes through memory.  With RS204_EMULATE_SIMD (any CPU, for tests), without optimization, with
// RS204_INLINE_ASM off or with clang (below), the intrinsics path of x86_wide.h runs instead.
//
// A step t with S_m in zmm((m - t) mod 16), f = S_15 + e_t already in zmm((15 - t) mod 16):
//     p_k = f h_k (k = 1..8),
//     S_(k-1) += p_k (becoming S'_k) and S_(15-k) += p_k (becoming S'_(16-k), k < 8),
// and f stays where it is as S'_0.  The next byte's product e_(t+1) is added to S_14's register
// before p_1 arrives, so that S_14 + p_1 is at once the next feedback: the chain from one feedback
// to the next is one product and one XOR (5 cycles on Zen 5 with GFNI).
//
// The transposition of the next 16 bytes of the 64 blocks runs beside the steps of the current
// ones: rows loaded a 16-byte lane at a time at the stride of the blocks (lanes 1..3 by masked
// broadcasts, which keep the shuffle pipes for the products), the first three rounds of
// interleavings (x86_wide.h's interleave_octet) in zmm16..24, the halves stored to a buffer; each
// step's load of its byte takes the last round (an unpack with a memory operand).  The first 12
// bytes run as steps 4..15 from a zero state (the 4 steps before them would leave zero at zero),
// the other 176 as 11 whole chunks of 16, so that the state ends with S_m in zmm m.
//
// The products' own text comes in as STEP(ENTER, NEXT, WORK, R_0..R_15), a step given its state
// registers and NEXT(ENTER, R_14) for the next byte's product, and ENTER_TO(BUF, HALF, LH, ROW, TO),
// byte ROW of a transposed chunk (the low or high quadwords of half HALF of both octets) times its
// constant, added to TO; ENTER, the same with the product in zmm25 where the step adds it itself
// (NEXT gives zero there for the last step).  Registers zmm25..31 are the products' own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "x86_vec512.h"
#include "x86_wide.h"

// GCC only: clang 14 takes the pass's text (a string literal beyond 64 KB) only with a warning, and
// its assembler encodes a broadcast operand of GF2P8AFFINEQB with its 8-bit displacement scaled by
// 64 instead of 8 (the wrong matrix); there the intrinsics path runs.
#if defined(RS204_INLINE_ASM) && !defined(RS204_EMULATE_SIMD) && defined(__OPTIMIZE__) && !defined(__clang__)
#define RS204_ZMM_ASSEMBLY 1
#endif

#if defined(RS204_ZMM_ASSEMBLY)
// State registers, in the order S_0..S_15 at each step t mod 16 of a chunk: S_m in zmm((m - t) mod 16).
#define RS204_Z0 "%%zmm0", "%%zmm1", "%%zmm2", "%%zmm3", "%%zmm4", "%%zmm5", "%%zmm6", "%%zmm7", "%%zmm8", "%%zmm9", "%%zmm10", "%%zmm11", "%%zmm12", "%%zmm13", "%%zmm14", "%%zmm15"
#define RS204_Z1 "%%zmm15", "%%zmm0", "%%zmm1", "%%zmm2", "%%zmm3", "%%zmm4", "%%zmm5", "%%zmm6", "%%zmm7", "%%zmm8", "%%zmm9", "%%zmm10", "%%zmm11", "%%zmm12", "%%zmm13", "%%zmm14"
#define RS204_Z2 "%%zmm14", "%%zmm15", "%%zmm0", "%%zmm1", "%%zmm2", "%%zmm3", "%%zmm4", "%%zmm5", "%%zmm6", "%%zmm7", "%%zmm8", "%%zmm9", "%%zmm10", "%%zmm11", "%%zmm12", "%%zmm13"
#define RS204_Z3 "%%zmm13", "%%zmm14", "%%zmm15", "%%zmm0", "%%zmm1", "%%zmm2", "%%zmm3", "%%zmm4", "%%zmm5", "%%zmm6", "%%zmm7", "%%zmm8", "%%zmm9", "%%zmm10", "%%zmm11", "%%zmm12"
#define RS204_Z4 "%%zmm12", "%%zmm13", "%%zmm14", "%%zmm15", "%%zmm0", "%%zmm1", "%%zmm2", "%%zmm3", "%%zmm4", "%%zmm5", "%%zmm6", "%%zmm7", "%%zmm8", "%%zmm9", "%%zmm10", "%%zmm11"
#define RS204_Z5 "%%zmm11", "%%zmm12", "%%zmm13", "%%zmm14", "%%zmm15", "%%zmm0", "%%zmm1", "%%zmm2", "%%zmm3", "%%zmm4", "%%zmm5", "%%zmm6", "%%zmm7", "%%zmm8", "%%zmm9", "%%zmm10"
#define RS204_Z6 "%%zmm10", "%%zmm11", "%%zmm12", "%%zmm13", "%%zmm14", "%%zmm15", "%%zmm0", "%%zmm1", "%%zmm2", "%%zmm3", "%%zmm4", "%%zmm5", "%%zmm6", "%%zmm7", "%%zmm8", "%%zmm9"
#define RS204_Z7 "%%zmm9", "%%zmm10", "%%zmm11", "%%zmm12", "%%zmm13", "%%zmm14", "%%zmm15", "%%zmm0", "%%zmm1", "%%zmm2", "%%zmm3", "%%zmm4", "%%zmm5", "%%zmm6", "%%zmm7", "%%zmm8"
#define RS204_Z8 "%%zmm8", "%%zmm9", "%%zmm10", "%%zmm11", "%%zmm12", "%%zmm13", "%%zmm14", "%%zmm15", "%%zmm0", "%%zmm1", "%%zmm2", "%%zmm3", "%%zmm4", "%%zmm5", "%%zmm6", "%%zmm7"
#define RS204_Z9 "%%zmm7", "%%zmm8", "%%zmm9", "%%zmm10", "%%zmm11", "%%zmm12", "%%zmm13", "%%zmm14", "%%zmm15", "%%zmm0", "%%zmm1", "%%zmm2", "%%zmm3", "%%zmm4", "%%zmm5", "%%zmm6"
#define RS204_Z10 "%%zmm6", "%%zmm7", "%%zmm8", "%%zmm9", "%%zmm10", "%%zmm11", "%%zmm12", "%%zmm13", "%%zmm14", "%%zmm15", "%%zmm0", "%%zmm1", "%%zmm2", "%%zmm3", "%%zmm4", "%%zmm5"
#define RS204_Z11 "%%zmm5", "%%zmm6", "%%zmm7", "%%zmm8", "%%zmm9", "%%zmm10", "%%zmm11", "%%zmm12", "%%zmm13", "%%zmm14", "%%zmm15", "%%zmm0", "%%zmm1", "%%zmm2", "%%zmm3", "%%zmm4"
#define RS204_Z12 "%%zmm4", "%%zmm5", "%%zmm6", "%%zmm7", "%%zmm8", "%%zmm9", "%%zmm10", "%%zmm11", "%%zmm12", "%%zmm13", "%%zmm14", "%%zmm15", "%%zmm0", "%%zmm1", "%%zmm2", "%%zmm3"
#define RS204_Z13 "%%zmm3", "%%zmm4", "%%zmm5", "%%zmm6", "%%zmm7", "%%zmm8", "%%zmm9", "%%zmm10", "%%zmm11", "%%zmm12", "%%zmm13", "%%zmm14", "%%zmm15", "%%zmm0", "%%zmm1", "%%zmm2"
#define RS204_Z14 "%%zmm2", "%%zmm3", "%%zmm4", "%%zmm5", "%%zmm6", "%%zmm7", "%%zmm8", "%%zmm9", "%%zmm10", "%%zmm11", "%%zmm12", "%%zmm13", "%%zmm14", "%%zmm15", "%%zmm0", "%%zmm1"
#define RS204_Z15 "%%zmm1", "%%zmm2", "%%zmm3", "%%zmm4", "%%zmm5", "%%zmm6", "%%zmm7", "%%zmm8", "%%zmm9", "%%zmm10", "%%zmm11", "%%zmm12", "%%zmm13", "%%zmm14", "%%zmm15", "%%zmm0"

// The next byte's product: row r of the current chunk, or row 0 of the next one.
#define RS204_Z_NEXT_1(E, TO) E(cur, 0, "h", 1, TO)
#define RS204_Z_NEXT_2(E, TO) E(cur, 1, "l", 2, TO)
#define RS204_Z_NEXT_3(E, TO) E(cur, 1, "h", 3, TO)
#define RS204_Z_NEXT_4(E, TO) E(cur, 2, "l", 4, TO)
#define RS204_Z_NEXT_5(E, TO) E(cur, 2, "h", 5, TO)
#define RS204_Z_NEXT_6(E, TO) E(cur, 3, "l", 6, TO)
#define RS204_Z_NEXT_7(E, TO) E(cur, 3, "h", 7, TO)
#define RS204_Z_NEXT_8(E, TO) E(cur, 4, "l", 8, TO)
#define RS204_Z_NEXT_9(E, TO) E(cur, 4, "h", 9, TO)
#define RS204_Z_NEXT_10(E, TO) E(cur, 5, "l", 10, TO)
#define RS204_Z_NEXT_11(E, TO) E(cur, 5, "h", 11, TO)
#define RS204_Z_NEXT_12(E, TO) E(cur, 6, "l", 12, TO)
#define RS204_Z_NEXT_13(E, TO) E(cur, 6, "h", 13, TO)
#define RS204_Z_NEXT_14(E, TO) E(cur, 7, "l", 14, TO)
#define RS204_Z_NEXT_15(E, TO) E(cur, 7, "h", 15, TO)
#define RS204_Z_FIRST_OF_NEXT_12(E, TO) E(nxt, 0, "l", 12, TO)
#define RS204_Z_FIRST_OF_NEXT_16(E, TO) E(nxt, 0, "l", 16, TO)
#define RS204_Z_NOTHING(E, TO) "vpxorq %%zmm25, %%zmm25, %%zmm25\n\t"

// The transposition of the chunk at %[p] into %[nxt], in 7 pieces per octet of rows (O = 0: rows
// 0..7, 1: rows 8..15): loads of two rows each (lane l of row b from block b + 16 l), then the
// three rounds of interleavings in zmm16..24, whose halves are stored.
#define RS204_Z_AT(B, L) "%c[stride]*(" #B ")+" #L "*16*%c[stride](%[p])"
#define RS204_Z_LOAD_ROW(B, R)                                                                                 \
    "vbroadcasti32x4 " RS204_Z_AT(B, 0) ", " R "\n\t"                                                          \
    "vbroadcasti32x4 " RS204_Z_AT(B, 1) ", " R "%{%%k1%}\n\t"                                                  \
    "vbroadcasti32x4 " RS204_Z_AT(B, 2) ", " R "%{%%k2%}\n\t"                                                  \
    "vbroadcasti32x4 " RS204_Z_AT(B, 3) ", " R "%{%%k3%}\n\t"
#define RS204_Z_LOADS(B0, B1, R0, R1) RS204_Z_LOAD_ROW(B0, R0) RS204_Z_LOAD_ROW(B1, R1)
#define RS204_Z_PIECE_0(O) RS204_Z_LOADS(8*O+0, 8*O+1, "%%zmm16", "%%zmm17")
#define RS204_Z_PIECE_1(O) RS204_Z_LOADS(8*O+2, 8*O+3, "%%zmm18", "%%zmm19")
#define RS204_Z_PIECE_2(O) RS204_Z_LOADS(8*O+4, 8*O+5, "%%zmm20", "%%zmm21")
#define RS204_Z_PIECE_3(O) RS204_Z_LOADS(8*O+6, 8*O+7, "%%zmm22", "%%zmm23")
// Bytes: a_p0 = lo8(r_2p, r_2p+1), a_p1 = hi8; into zmm16 (a00) 24 (a01) 18 (a10) 17 (a11) 20 (a20)
// 19 (a21) 22 (a30) 21 (a31).
#define RS204_Z_PIECE_4(O)                                                                                     \
    "vpunpckhbw %%zmm17, %%zmm16, %%zmm24\n\t" "vpunpcklbw %%zmm17, %%zmm16, %%zmm16\n\t"                       \
    "vpunpckhbw %%zmm19, %%zmm18, %%zmm17\n\t" "vpunpcklbw %%zmm19, %%zmm18, %%zmm18\n\t"                       \
    "vpunpckhbw %%zmm21, %%zmm20, %%zmm19\n\t" "vpunpcklbw %%zmm21, %%zmm20, %%zmm20\n\t"                       \
    "vpunpckhbw %%zmm23, %%zmm22, %%zmm21\n\t" "vpunpcklbw %%zmm23, %%zmm22, %%zmm22\n\t"
// Words: b_q(2h) = lo16(a_2q,h, a_2q+1,h), b_q(2h+1) = hi16; b0: zmm16 23 24 18, b1: zmm20 17 19 22.
#define RS204_Z_PIECE_5(O)                                                                                     \
    "vpunpckhwd %%zmm18, %%zmm16, %%zmm23\n\t" "vpunpcklwd %%zmm18, %%zmm16, %%zmm16\n\t"                       \
    "vpunpckhwd %%zmm17, %%zmm24, %%zmm18\n\t" "vpunpcklwd %%zmm17, %%zmm24, %%zmm24\n\t"                       \
    "vpunpckhwd %%zmm22, %%zmm20, %%zmm17\n\t" "vpunpcklwd %%zmm22, %%zmm20, %%zmm20\n\t"                       \
    "vpunpckhwd %%zmm21, %%zmm19, %%zmm22\n\t" "vpunpcklwd %%zmm21, %%zmm19, %%zmm19\n\t"
// Double words: half 2g = lo32(b0_g, b1_g), half 2g + 1 = hi32, stored.
#define RS204_Z_HALVES(G, B0, B1, O)                                                                           \
    "vpunpckldq " B1 ", " B0 ", %%zmm21\n\t" "vmovdqa64 %%zmm21, 512*" #O "+128*" #G "(%[nxt])\n\t"            \
    "vpunpckhdq " B1 ", " B0 ", " B0 "\n\t" "vmovdqa64 " B0 ", 512*" #O "+128*" #G "+64(%[nxt])\n\t"
#define RS204_Z_PIECE_6(O)                                                                                     \
    RS204_Z_HALVES(0, "%%zmm16", "%%zmm20", O) RS204_Z_HALVES(1, "%%zmm23", "%%zmm17", O)                     \
    RS204_Z_HALVES(2, "%%zmm24", "%%zmm19", O) RS204_Z_HALVES(3, "%%zmm18", "%%zmm22", O)
#define RS204_Z_TRANSPOSE                                                                                      \
    RS204_Z_PIECE_0(0) RS204_Z_PIECE_1(0) RS204_Z_PIECE_2(0) RS204_Z_PIECE_3(0) RS204_Z_PIECE_4(0)             \
    RS204_Z_PIECE_5(0) RS204_Z_PIECE_6(0) RS204_Z_PIECE_0(1) RS204_Z_PIECE_1(1) RS204_Z_PIECE_2(1)             \
    RS204_Z_PIECE_3(1) RS204_Z_PIECE_4(1) RS204_Z_PIECE_5(1) RS204_Z_PIECE_6(1)

// The next group's share of lines into the second-level cache (x86_wide.h's prefetch_next).
#define RS204_Z_PREFETCH_4(N)                                                                                  \
    "prefetcht0 64*" #N "+0(%[pf])\n\t" "prefetcht0 64*" #N "+64(%[pf])\n\t"                                   \
    "prefetcht0 64*" #N "+128(%[pf])\n\t" "prefetcht0 64*" #N "+192(%[pf])\n\t"
#define RS204_Z_PREFETCH_FIRST RS204_Z_PREFETCH_4(0) RS204_Z_PREFETCH_4(4)
#define RS204_Z_PREFETCH_SECOND RS204_Z_PREFETCH_4(8) RS204_Z_PREFETCH_4(12) "prefetcht0 64*16(%[pf])\n\t"

#define RS204_Z_STEP(S, E, NEXT, WORK, ...) S(E, NEXT, WORK, __VA_ARGS__)
// The 16 steps of a chunk in the loop, the next chunk transposed beside them; NEXT_LAST: the last
// step's addition of the next chunk's first byte.
#define RS204_Z_CHUNK(S, E, NEXT_LAST, W0, W1, W2, W3, W4, W5, W6, W7, W8, W9, W10, W11, W12, W13, W14, W15) \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_1, W0, RS204_Z0)                                                           \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_2, W1, RS204_Z1)                                                           \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_3, W2, RS204_Z2)                                                           \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_4, W3, RS204_Z3)                                                           \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_5, W4, RS204_Z4)                                                           \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_6, W5, RS204_Z5)                                                           \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_7, W6, RS204_Z6)                                                           \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_8, W7, RS204_Z7)                                                           \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_9, W8, RS204_Z8)                                                           \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_10, W9, RS204_Z9)                                                          \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_11, W10, RS204_Z10)                                                        \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_12, W11, RS204_Z11)                                                        \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_13, W12, RS204_Z12)                                                        \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_14, W13, RS204_Z13)                                                        \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_15, W14, RS204_Z14)                                                        \
    RS204_Z_STEP(S, E, NEXT_LAST, W15, RS204_Z15)

#define RS204_Z_STORE(M, SLOT) "vmovdqa64 %%zmm" #M ", 64*" #SLOT "(%[s])\n\t"

// The whole pass: SETUP (the products' constants into their registers), then the steps.
#define RS204_ZMM_PASS_TEXT(S, E, E_TO, SETUP)                                                                      \
    "mov $0xF0, %k[count]\n\t" "kmovw %k[count], %%k1\n\t"                                                     \
    "mov $0xF00, %k[count]\n\t" "kmovw %k[count], %%k2\n\t"                                                    \
    "mov $0xF000, %k[count]\n\t" "kmovw %k[count], %%k3\n\t"                                                   \
    SETUP                                                                                                      \
    /* chunk 0 (bytes 0..11 as its rows 0..11) transposed; the next chunk is at byte 12 */                    \
    RS204_Z_TRANSPOSE                                                                                          \
    "xchg %[cur], %[nxt]\n\t"                                                                                  \
    "add $12, %[p]\n\t"                                                                                        \
    "vpxorq %%zmm0, %%zmm0, %%zmm0\n\t" "vmovdqa64 %%zmm0, %%zmm1\n\t" "vmovdqa64 %%zmm0, %%zmm2\n\t"           \
    "vmovdqa64 %%zmm0, %%zmm3\n\t" "vmovdqa64 %%zmm0, %%zmm4\n\t" "vmovdqa64 %%zmm0, %%zmm5\n\t"               \
    "vmovdqa64 %%zmm0, %%zmm6\n\t" "vmovdqa64 %%zmm0, %%zmm7\n\t" "vmovdqa64 %%zmm0, %%zmm8\n\t"               \
    "vmovdqa64 %%zmm0, %%zmm9\n\t" "vmovdqa64 %%zmm0, %%zmm10\n\t" "vmovdqa64 %%zmm0, %%zmm11\n\t"             \
    "vmovdqa64 %%zmm0, %%zmm12\n\t" "vmovdqa64 %%zmm0, %%zmm13\n\t" "vmovdqa64 %%zmm0, %%zmm14\n\t"           \
    "vmovdqa64 %%zmm0, %%zmm15\n\t"                                                                            \
    /* step 4's feedback, byte 0: S_15 is in zmm11 */                                                          \
    E_TO(cur, 0, "l", 0, "%%zmm11")                                                                             \
    /* steps 4..15: bytes 0..11 (rows 0..11), each adding the next row's product */                           \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_1, RS204_Z_PIECE_0(0) RS204_Z_PIECE_1(0), RS204_Z4)                        \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_2, RS204_Z_PIECE_2(0) RS204_Z_PIECE_3(0), RS204_Z5)                        \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_3, RS204_Z_PIECE_4(0), RS204_Z6)                                           \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_4, RS204_Z_PIECE_5(0), RS204_Z7)                                           \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_5, RS204_Z_PIECE_6(0), RS204_Z8)                                           \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_6, RS204_Z_PIECE_0(1) RS204_Z_PIECE_1(1), RS204_Z9)                        \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_7, RS204_Z_PIECE_2(1) RS204_Z_PIECE_3(1), RS204_Z10)                       \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_8, RS204_Z_PIECE_4(1), RS204_Z11)                                          \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_9, RS204_Z_PIECE_5(1), RS204_Z12)                                          \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_10, RS204_Z_PIECE_6(1), RS204_Z13)                                         \
    RS204_Z_STEP(S, E, RS204_Z_NEXT_11, RS204_Z_PREFETCH_FIRST, RS204_Z14)                                     \
    RS204_Z_STEP(S, E, RS204_Z_FIRST_OF_NEXT_12, RS204_Z_PREFETCH_SECOND, RS204_Z15)                           \
    "xchg %[cur], %[nxt]\n\t"                                                                                  \
    "add $16, %[p]\n\t"                                                                                        \
    "add $12*%c[row], %[in]\n\t"                                                                               \
    "add %[share], %[pf]\n\t"                                                                                  \
    "mov $10, %[count]\n\t"                                                                                    \
    /* chunks 1..10 (bytes 12..171), each transposing the next */                                             \
    ".p2align 6\n"                                                                                             \
    "1:\n\t"                                                                                                   \
    RS204_Z_CHUNK(S, E, RS204_Z_FIRST_OF_NEXT_16, RS204_Z_PIECE_0(0), RS204_Z_PIECE_1(0), RS204_Z_PIECE_2(0),  \
                  RS204_Z_PIECE_3(0), RS204_Z_PIECE_4(0), RS204_Z_PIECE_5(0), RS204_Z_PIECE_6(0),              \
                  RS204_Z_PIECE_0(1), RS204_Z_PIECE_1(1), RS204_Z_PIECE_2(1), RS204_Z_PIECE_3(1),              \
                  RS204_Z_PIECE_4(1), RS204_Z_PIECE_5(1), RS204_Z_PIECE_6(1), RS204_Z_PREFETCH_FIRST,          \
                  RS204_Z_PREFETCH_SECOND)                                                                     \
    "xchg %[cur], %[nxt]\n\t"                                                                                  \
    "add $16, %[p]\n\t"                                                                                        \
    "add $16*%c[row], %[in]\n\t"                                                                               \
    "add %[share], %[pf]\n\t"                                                                                  \
    "dec %[count]\n\t"                                                                                         \
    "jnz 1b\n\t"                                                                                               \
    /* chunk 11 (bytes 172..187) */                                                                            \
    RS204_Z_CHUNK(S, E, RS204_Z_NOTHING, "", "", "", "", "", "", "", "", "", "", "", "", "", "",               \
                  RS204_Z_PREFETCH_FIRST, RS204_Z_PREFETCH_SECOND)                                             \
    /* S_m in zmm m, stored as x86_wide.h's finish reads it, in slot (m + 4) mod 16 */                        \
    RS204_Z_STORE(0, 4) RS204_Z_STORE(1, 5) RS204_Z_STORE(2, 6) RS204_Z_STORE(3, 7) RS204_Z_STORE(4, 8)       \
    RS204_Z_STORE(5, 9) RS204_Z_STORE(6, 10) RS204_Z_STORE(7, 11) RS204_Z_STORE(8, 12) RS204_Z_STORE(9, 13)   \
    RS204_Z_STORE(10, 14) RS204_Z_STORE(11, 15) RS204_Z_STORE(12, 0) RS204_Z_STORE(13, 1)                      \
    RS204_Z_STORE(14, 2) RS204_Z_STORE(15, 3)

// The operands of the pass (in: the first byte's constants, ROW bytes a byte; h: the recurrence's).
#define RS204_ZMM_PASS_OPERANDS(ROW, H, ...)                                                                   \
    : [p] "+r"(p), [in] "+r"(in), [pf] "+r"(pf), [cur] "+r"(cur), [nxt] "+r"(nxt), [count] "=&r"(count)      \
    : [h] "r"(H), [s] "r"(s), [stride] "i"(Stride), [share] "i"(64 * Stride / CHUNKS), [row] "i"(ROW)       \
      __VA_ARGS__                                                                                              \
    : "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",         \
      "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "xmm16", "xmm17", "xmm18", "xmm19", "xmm20",      \
      "xmm21", "xmm22", "xmm23", "xmm24", "xmm25", "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", "xmm31",      \
      "k1", "k2", "k3"

// The variables the pass's text uses, for the 64 blocks at first (stride Stride) and the first
// byte's constants at in; cur and nxt: a buffer each for a chunk's halves.
#define RS204_ZMM_PASS_VARIABLES(FIRST, IN)                                                                    \
    alignas(64) vec transposed[2][16];                                                                         \
    const uint8_t *p = FIRST, *in = IN, *pf = FIRST + 64 * Stride;                                             \
    uint8_t *cur = reinterpret_cast<uint8_t *>(transposed[0]), *nxt = reinterpret_cast<uint8_t *>(transposed[1]); \
    unsigned long count
#endif
