// SPDX-License-Identifier: MIT
// The whole 188 steps of the recurrence (wide.h) over 64 blocks in 512-bit vectors, written out
// for a native optimized build, for the products of both 512-bit implementations (x86_zmm_pass.h
// declares the four functions, impl_avx512.cpp and impl_gfni.cpp call them): the 16 state vectors
// stay in zmm0..15 from the first step to the last, so that the feedback chain never goes through
// memory.
//
// A step t with S_m in zmm((m - t) mod 16), f = S_15 + e_t already in zmm((15 - t) mod 16):
//     p_k = f h_k (k = 1..8),
//     S_(k-1) += p_k (becoming S'_k) and S_(15-k) += p_k (becoming S'_(16-k), k < 8),
// and f stays where it is as S'_0.  The next byte's product e_(t+1) is added to S_14's register
// before p_1 arrives, so that S_14 + p_1 is at once the next feedback: the chain from one feedback
// to the next is one product and one XOR (5 cycles on Zen 5 with GFNI).  Step t + 1 names the
// registers of step t rotated by one (STEPS below).
//
// The transposition of the next 16 bytes of the 64 blocks runs beside the steps of the current
// ones: rows loaded a 16-byte lane at a time at the stride of the blocks (lanes 1..3 by masked
// broadcasts, which keep the shuffle pipes for the products), the first three rounds of
// interleavings (wide.h's interleave_octet) in zmm16..24, the halves stored to a buffer on the
// stack; each step's load of its byte takes the last round (an unpack with a memory operand).  The
// first 12 bytes run as steps 4..15 from a zero state (the 4 steps before them would leave zero at
// zero), the other 176 as 11 whole chunks of 16, so that the state ends with S_m in zmm m.
//
// Registers zmm25..31 are the products' own.  Every vector and mask register is the caller's to
// lose (the System V ABI saves none of them).

// clang 14's assembler scales the compressed 8-bit displacement of a broadcast GF2P8AFFINEQB operand
// by 64 instead of 8 (a wrong matrix): with clang those displacements are written as 32 bits.
#if defined(__clang__)
#define BROADCAST_DISPLACEMENT {disp32}
#else
#define BROADCAST_DISPLACEMENT
#endif

#if defined(__CET__)
#include <cet.h>
#else
#define _CET_ENDBR
#endif

// The arguments: the first block, the first data byte's constants (ROW bytes a byte), the
// recurrence's constants h_1..h_8, and the 16 vectors of the state written at the end.
#define P %rdi
#define IN %rsi
#define H %rdx
#define STATE %rcx
// The next group's lines to prefetch, the chunk being stepped and the one being transposed (a
// buffer of 1 KB each on the stack: two octets of 8 halves), and the loop's count.
#define PF %r8
#define CUR %r9
#define NXT %r10
#define COUNT %r11
#define COUNT32 %r11d

// Row b, lane l (block b + 16 l) of the chunk at P, for blocks STRIDE bytes apart, into zmm R: lanes
// 1..3 by masked broadcasts (k1..k3 select them).
.macro LOAD_ROW b, r, stride
    vbroadcasti32x4 (\stride*(\b))(P), %zmm\r
    vbroadcasti32x4 (\stride*(\b)+16*\stride)(P), %zmm\r{%k1}
    vbroadcasti32x4 (\stride*(\b)+2*16*\stride)(P), %zmm\r{%k2}
    vbroadcasti32x4 (\stride*(\b)+3*16*\stride)(P), %zmm\r{%k3}
.endm

// Double words: half 2g = lo32(b0_g, b1_g), half 2g + 1 = hi32, stored for octet O.
.macro HALVES g, b0, b1, o
    vpunpckldq %zmm\b1, %zmm\b0, %zmm21
    vmovdqa64 %zmm21, (512*\o+128*\g)(NXT)
    vpunpckhdq %zmm\b1, %zmm\b0, %zmm\b0
    vmovdqa64 %zmm\b0, (512*\o+128*\g+64)(NXT)
.endm

// Piece N (0..6) of the transposition of octet O of the chunk's rows (0: rows 0..7, 1: rows
// 8..15) into NXT: four pieces of loads of two rows each, then the three rounds of interleavings
// in zmm16..24, whose halves are stored.
.macro PIECE n, o, stride
  .if \n == 0
    LOAD_ROW (8*\o+0), 16, \stride
    LOAD_ROW (8*\o+1), 17, \stride
  .elseif \n == 1
    LOAD_ROW (8*\o+2), 18, \stride
    LOAD_ROW (8*\o+3), 19, \stride
  .elseif \n == 2
    LOAD_ROW (8*\o+4), 20, \stride
    LOAD_ROW (8*\o+5), 21, \stride
  .elseif \n == 3
    LOAD_ROW (8*\o+6), 22, \stride
    LOAD_ROW (8*\o+7), 23, \stride
  .elseif \n == 4
    // Bytes: a_p0 = lo8(r_2p, r_2p+1), a_p1 = hi8; into zmm16 (a00) 24 (a01) 18 (a10) 17 (a11)
    // 20 (a20) 19 (a21) 22 (a30) 21 (a31).
    vpunpckhbw %zmm17, %zmm16, %zmm24
    vpunpcklbw %zmm17, %zmm16, %zmm16
    vpunpckhbw %zmm19, %zmm18, %zmm17
    vpunpcklbw %zmm19, %zmm18, %zmm18
    vpunpckhbw %zmm21, %zmm20, %zmm19
    vpunpcklbw %zmm21, %zmm20, %zmm20
    vpunpckhbw %zmm23, %zmm22, %zmm21
    vpunpcklbw %zmm23, %zmm22, %zmm22
  .elseif \n == 5
    // Words: b_q(2h) = lo16(a_2q,h, a_2q+1,h), b_q(2h+1) = hi16; b0: zmm16 23 24 18, b1: zmm20 17 19 22.
    vpunpckhwd %zmm18, %zmm16, %zmm23
    vpunpcklwd %zmm18, %zmm16, %zmm16
    vpunpckhwd %zmm17, %zmm24, %zmm18
    vpunpcklwd %zmm17, %zmm24, %zmm24
    vpunpckhwd %zmm22, %zmm20, %zmm17
    vpunpcklwd %zmm22, %zmm20, %zmm20
    vpunpckhwd %zmm21, %zmm19, %zmm22
    vpunpcklwd %zmm21, %zmm19, %zmm19
  .else
    HALVES 0, 16, 20, \o
    HALVES 1, 23, 17, \o
    HALVES 2, 24, 19, \o
    HALVES 3, 18, 22, \o
  .endif
.endm

// The next group's share of lines into the second-level cache (wide.h's prefetch_next), in
// two parts: lines 0..7, then 8..16.
.macro PREFETCH part
  .if \part == 0
    .irp line, 0, 1, 2, 3, 4, 5, 6, 7
    prefetcht0 (64*\line)(PF)
    .endr
  .else
    .irp line, 8, 9, 10, 11, 12, 13, 14, 15, 16
    prefetcht0 (64*\line)(PF)
    .endr
  .endif
.endm

// What runs beside the products of step T: in the first chunk (MODE 0, steps 4..15) the
// transposition of the next chunk and the prefetches; in the loop's chunks (MODE 1) the same,
// a piece a step; in the last chunk (MODE 2) the prefetches only.
.macro WORK t, mode, stride
  .if \t <= 13
    .if \mode == 0
      FIRST_CHUNK_WORK \t, \stride
    .elseif \mode == 1
      .if \t <= 6
        PIECE \t, 0, \stride
      .else
        PIECE (\t - 7), 1, \stride
      .endif
    .endif
  .elseif \t == 14
    PREFETCH 0
  .elseif \t == 15
    PREFETCH 1
  .endif
.endm

// Steps 4..13 of the first chunk: the two octets of the next chunk's transposition, in 5 steps each.
.macro FIRST_CHUNK_WORK t, stride
  .if \t == 4
    PIECE 0, 0, \stride
    PIECE 1, 0, \stride
  .elseif \t == 5
    PIECE 2, 0, \stride
    PIECE 3, 0, \stride
  .elseif \t <= 8
    PIECE (\t - 2), 0, \stride
  .elseif \t == 9
    PIECE 0, 1, \stride
    PIECE 1, 1, \stride
  .elseif \t == 10
    PIECE 2, 1, \stride
    PIECE 3, 1, \stride
  .else
    PIECE (\t - 7), 1, \stride
  .endif
.endm

// The next byte's product for step T, added to zmm TO (or left in zmm25, as the products' ENTER
// does): row T + 1 of the current chunk (row T - 3 in the first one, whose bytes are steps 4..15);
// after the last step of a chunk row 0 of the next one, whose constants are 16 (first chunk: 12)
// bytes on; nothing after the last step of all.
.macro NEXT kind, t, mode, to
  .if \t == 15
    .if \mode == 0
      \kind\()_ENTER NXT, 0, l, 12, \to
    .elseif \mode == 1
      \kind\()_ENTER NXT, 0, l, 16, \to
    .else
      vpxorq %zmm25, %zmm25, %zmm25
    .endif
  .elseif \mode == 0
    ROW_ENTER \kind, (\t - 3), \to
  .else
    ROW_ENTER \kind, (\t + 1), \to
  .endif
.endm
// Row R of the current chunk: the low (R even) or high quadwords of half R / 2 of both octets.
.macro ROW_ENTER kind, r, to
  .if (\r) & 1
    \kind\()_ENTER CUR, ((\r) / 2), h, \r, \to
  .else
    \kind\()_ENTER CUR, ((\r) / 2), l, \r, \to
  .endif
.endm

// Steps T..LAST of a chunk, step T with S_m in zmm r_m; the next step's registers are these
// rotated by one (S_m then in the register of S_(m-1) now).
.macro STEPS kind, t, last, mode, stride, r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14, r15
    NEXT \kind, \t, \mode, \r14
    \kind\()_STEP \t, \mode, \stride, \r0, \r1, \r2, \r3, \r4, \r5, \r6, \r7, \r8, \r9, \r10, \r11, \r12, \r13, \r14, \r15
  .if \t < \last
    STEPS \kind, (\t + 1), \last, \mode, \stride, \r15, \r0, \r1, \r2, \r3, \r4, \r5, \r6, \r7, \r8, \r9, \r10, \r11, \r12, \r13, \r14
  .endif
.endm

// The products by byte shuffles of nibble tables (impl_avx512.cpp): h_k's two tables at 128 (k - 1)
// from H, the nibbles of f in zmm28 and zmm29; p_k into zmm26 ^ zmm27.
.macro SHUFFLE_PRODUCT k
    vmovdqa64 (128*(\k-1))(H), %zmm26
    vmovdqa64 (128*(\k-1)+64)(H), %zmm27
    vpshufb %zmm28, %zmm26, %zmm26
    vpshufb %zmm29, %zmm27, %zmm27
.endm
// p_k added to zmm A and zmm B.
.macro SHUFFLE_ADD k, a, b
    SHUFFLE_PRODUCT \k
    vpternlogq $0x96, %zmm27, %zmm26, %zmm\a
    vpternlogq $0x96, %zmm27, %zmm26, %zmm\b
.endm
.macro SHUFFLE_STEP t, mode, stride, r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14, r15
    vpandd low_nibbles(%rip){1to16}, %zmm\r15, %zmm28
    vpsrlw $4, %zmm\r15, %zmm29
    vpandd low_nibbles(%rip){1to16}, %zmm29, %zmm29
    SHUFFLE_ADD 1, \r14, \r0
    SHUFFLE_ADD 2, \r13, \r1
    SHUFFLE_ADD 3, \r12, \r2
    SHUFFLE_ADD 4, \r11, \r3
    WORK \t, \mode, \stride
    SHUFFLE_ADD 5, \r10, \r4
    SHUFFLE_ADD 6, \r9, \r5
    SHUFFLE_ADD 7, \r8, \r6
    SHUFFLE_PRODUCT 8
    vpternlogq $0x96, %zmm27, %zmm26, %zmm\r7
.endm
// Byte ROW of a transposed chunk (the LH quadwords of half HALF of both octets, at BUF) times its
// constant, whose tables are at 32 ROW from IN, added to zmm TO.
.macro SHUFFLE_ENTER buf, half, lh, row, to
    vmovdqa64 (64*\half)(\buf), %zmm25
    vpunpck\lh\()qdq (512+64*\half)(\buf), %zmm25, %zmm25
    vpsrlw $4, %zmm25, %zmm30
    vpandd low_nibbles(%rip){1to16}, %zmm25, %zmm25
    vpandd low_nibbles(%rip){1to16}, %zmm30, %zmm30
    vbroadcasti32x4 (32*\row)(IN), %zmm31
    vpshufb %zmm25, %zmm31, %zmm31
    vbroadcasti32x4 (32*\row+16)(IN), %zmm25
    vpshufb %zmm30, %zmm25, %zmm25
    vpternlogq $0x96, %zmm31, %zmm25, %zmm\to
.endm
.macro SHUFFLE_ENTER_TO buf, half, lh, row, to
    SHUFFLE_ENTER \buf, \half, \lh, \row, \to
.endm
.macro SHUFFLE_SETUP
.endm

// The products by GF2P8AFFINEQB (impl_gfni.cpp): the matrices of h_1..h_4 in zmm28..31, those of
// h_5..h_8 as broadcast memory operands at 8 (k - 1) from H.
.macro GFNI_MUL k, f, p
  .if \k == 1
    vgf2p8affineqb $0, %zmm28, %zmm\f, %zmm\p
  .elseif \k == 2
    vgf2p8affineqb $0, %zmm29, %zmm\f, %zmm\p
  .elseif \k == 3
    vgf2p8affineqb $0, %zmm30, %zmm\f, %zmm\p
  .elseif \k == 4
    vgf2p8affineqb $0, %zmm31, %zmm\f, %zmm\p
  .else
    BROADCAST_DISPLACEMENT vgf2p8affineqb $0, (8*(\k-1))(H){1to8}, %zmm\f, %zmm\p
  .endif
.endm
.macro GFNI_ADD k, f, p, a, b
    GFNI_MUL \k, \f, \p
    vpxorq %zmm\p, %zmm\a, %zmm\a
    vpxorq %zmm\p, %zmm\b, %zmm\b
.endm
.macro GFNI_STEP t, mode, stride, r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14, r15
    GFNI_MUL 1, \r15, 26
    vpternlogq $0x96, %zmm25, %zmm26, %zmm\r14
    vpxorq %zmm26, %zmm\r0, %zmm\r0
    GFNI_ADD 2, \r15, 27, \r13, \r1
    GFNI_ADD 3, \r15, 26, \r12, \r2
    GFNI_ADD 4, \r15, 27, \r11, \r3
    WORK \t, \mode, \stride
    GFNI_ADD 5, \r15, 26, \r10, \r4
    GFNI_ADD 6, \r15, 27, \r9, \r5
    GFNI_ADD 7, \r15, 26, \r8, \r6
    GFNI_MUL 8, \r15, 27
    vpxorq %zmm27, %zmm\r7, %zmm\r7
.endm
// Byte ROW of a transposed chunk times its matrix at 8 ROW from IN, into zmm25 (the step adds it).
.macro GFNI_ENTER buf, half, lh, row, to
    vmovdqa64 (64*\half)(\buf), %zmm25
    vpunpck\lh\()qdq (512+64*\half)(\buf), %zmm25, %zmm26
    BROADCAST_DISPLACEMENT vgf2p8affineqb $0, (8*\row)(IN){1to8}, %zmm26, %zmm25
.endm
// The same, added to zmm TO.
.macro GFNI_ENTER_TO buf, half, lh, row, to
    GFNI_ENTER \buf, \half, \lh, \row, \to
    vpxorq %zmm25, %zmm\to, %zmm\to
.endm
.macro GFNI_SETUP
    vpbroadcastq 0(H), %zmm28
    vpbroadcastq 8(H), %zmm29
    vpbroadcastq 16(H), %zmm30
    vpbroadcastq 24(H), %zmm31
.endm

// void NAME(const uint8_t *first, const uint8_t *in, const void *h, void *state): the pass of KIND's
// products over the 64 blocks at first, first + STRIDE, ..., whose constants take ROW bytes a byte.
.macro ZMM_PASS name, kind, stride, row
    .globl \name
    .hidden \name
    .type \name, @function
    .p2align 6
\name:
    .cfi_startproc
    _CET_ENDBR
    push %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    mov %rsp, %rbp
    .cfi_def_cfa_register %rbp
    and $-64, %rsp
    sub $2048, %rsp
    mov %rsp, CUR
    lea 1024(%rsp), NXT
    lea (64*\stride)(P), PF
    mov $0xF0, COUNT32
    kmovw COUNT32, %k1
    mov $0xF00, COUNT32
    kmovw COUNT32, %k2
    mov $0xF000, COUNT32
    kmovw COUNT32, %k3
    \kind\()_SETUP
    // Chunk 0 (bytes 0..11 as its rows 0..11) transposed; the next chunk is at byte 12.
    .irp o, 0, 1
    .irp n, 0, 1, 2, 3, 4, 5, 6
    PIECE \n, \o, \stride
    .endr
    .endr
    xchg CUR, NXT
    add $12, P
    vpxorq %zmm0, %zmm0, %zmm0
    .irp r, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    vmovdqa64 %zmm0, %zmm\r
    .endr
    // Step 4's feedback, byte 0: S_15 is in zmm11.
    \kind\()_ENTER_TO CUR, 0, l, 0, 11
    // Steps 4..15: bytes 0..11 (rows 0..11), each adding the next row's product.
    STEPS \kind, 4, 15, 0, \stride, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11
    xchg CUR, NXT
    add $16, P
    add $(12*\row), IN
    add $(64*\stride/12), PF
    mov $10, COUNT
    // Chunks 1..10 (bytes 12..171), each transposing the next.
    .p2align 6
1:
    STEPS \kind, 0, 15, 1, \stride, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    xchg CUR, NXT
    add $16, P
    add $(16*\row), IN
    add $(64*\stride/12), PF
    dec COUNT
    jnz 1b
    // Chunk 11 (bytes 172..187).
    STEPS \kind, 0, 15, 2, \stride, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    // S_m in zmm m, stored as wide.h's finish reads it, in slot (m + 4) mod 16.
    .irp m, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    vmovdqa64 %zmm\m, (64*((\m+4)&15))(STATE)
    .endr
    vzeroupper
    mov %rbp, %rsp
    pop %rbp
    .cfi_def_cfa %rsp, 8
    ret
    .cfi_endproc
    .size \name, .-\name
.endm

    .text
    ZMM_PASS rs204_zmm_pass_shuffle_204, SHUFFLE, 204, 32
    ZMM_PASS rs204_zmm_pass_shuffle_188, SHUFFLE, 188, 32
    ZMM_PASS rs204_zmm_pass_affine_204, GFNI, 204, 8
    ZMM_PASS rs204_zmm_pass_affine_188, GFNI, 188, 8

    .section .rodata
    .p2align 2
// The low nibbles of each byte, as a broadcast memory operand.
low_nibbles:
    .long 0x0F0F0F0F

    .section .note.GNU-stack, "", @progbits
