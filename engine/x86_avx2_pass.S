// SPDX-License-Identifier: MIT
// The remainder pass of the AVX2 implementation (x86_avx2_pass.h) over 32 blocks in 256-bit
// vectors, in two parts, System V x86-64:
//
//     void rs204_avx2_entries_188(const uint8_t *first, const uint8_t (*in)[2][16],
//                                 const uint8_t *mask, uint8_t (*work)[32]);   // and _204
//     void rs204_avx2_recurrence(const uint8_t (*entries)[32], const uint8_t (*tables)[32],
//                                uint8_t (*state)[32], const uint8_t *next, size_t line_step);
//
// The entries: the 188 data bytes of the 32 blocks at first (stride 188 or 204), transposed, each
// times its constant (in[t]: its low and high nibble tables) into work[t] = e_t, a vector holding
// byte t of block j in byte j; work[188..195] take the transposition's halves on the way; mask:
// 32 bytes of 0x0F.
//
// The recurrence (wide.h) over the entries: tables: the nibble tables of h_1..h_8 (2m: low,
// 2m + 1: high, each 16 bytes twice), then the mask; S_m in state[(m + 4) mod 16] after the
// last step.  Every other step asks for a line of the next group, at next + i line_step (94
// lines: 64 bytes apart for packets, 70 for blocks), into the second-level cache, so that
// out of cache the next entries find their rows there (wide.h's prefetch_next).
//
// A step with f = S_15 + e_t:  p_k = f h_k (k = 1..8),  S'_0 = f,
// S'_k = S_(k-1) + p_k and, by the palindrome h_k = h_(16-k), S'_(16-k) = S_(15-k) + p_k
// (k = 1..7).  With 16 registers, the state's 12 upper words S_4..S_15 stay in ymm0..11 for the
// whole pass; S_0..S_3, read and written once a step and far from the feedback, live in four
// slots of memory (state[4..7]), and ymm12..15 take the nibbles of f and the products.  The next
// byte's e is added to S_14 before p_1 arrives, so that S_14 + p_1 is at once the next feedback:
// from one feedback to the next the chain is the nibbles, one product and one XOR.
//
// Word S_m's register moves down one a step (S_15's, free once f is stored and split, takes the
// new S_4), and its slot of memory likewise, so 12 steps return every word to its place: the
// loop runs 15 times 12 steps, then 8 more, and leaves S_m (m >= 4) in ymm(m mod 12).

// Row b of a chunk into ymm\r (ymm\t spoiled): the 16 bytes of block b in the low lane, of block
// b + 16 in the high one, by broadcasts and a blend (which keeps the shuffle pipes free).
.macro RS204_ROW stride, b, r, t
    vbroadcasti128 (\b)*\stride(%rdi), %ymm\r
    vbroadcasti128 (\b+16)*\stride(%rdi), %ymm\t
    vpblendd $0xF0, %ymm\t, %ymm\r, %ymm\r
.endm

// Rows 8o..8o+7 of a chunk, interleaved by bytes, words and double words (wide.h's
// interleave_octet): the halves in ymm5 4 0 1 7 3 8 6 (half 0..7: byte 2e of the 8 rows in each
// lane's low quadword, byte 2e + 1 in its high one).
.macro RS204_OCTET stride, o
    RS204_ROW \stride, 8*\o+0, 0, 8
    RS204_ROW \stride, 8*\o+1, 1, 8
    RS204_ROW \stride, 8*\o+2, 2, 8
    RS204_ROW \stride, 8*\o+3, 3, 8
    RS204_ROW \stride, 8*\o+4, 4, 8
    RS204_ROW \stride, 8*\o+5, 5, 8
    RS204_ROW \stride, 8*\o+6, 6, 8
    RS204_ROW \stride, 8*\o+7, 7, 8
    // bytes: a_p0 = lo8(r_2p, r_2p+1), a_p1 = hi8, in ymm0 (a00) 8 (a01) 2 (a10) 1 (a11) 4 (a20)
    // 3 (a21) 6 (a30) 5 (a31)
    vpunpckhbw %ymm1, %ymm0, %ymm8
    vpunpcklbw %ymm1, %ymm0, %ymm0
    vpunpckhbw %ymm3, %ymm2, %ymm1
    vpunpcklbw %ymm3, %ymm2, %ymm2
    vpunpckhbw %ymm5, %ymm4, %ymm3
    vpunpcklbw %ymm5, %ymm4, %ymm4
    vpunpckhbw %ymm7, %ymm6, %ymm5
    vpunpcklbw %ymm7, %ymm6, %ymm6
    // words: b_q(2h) = lo16(a_2q,h, a_2q+1,h), b_q(2h+1) = hi16; b0 in ymm0 7 8 2, b1 in 4 1 3 6
    vpunpckhwd %ymm2, %ymm0, %ymm7
    vpunpcklwd %ymm2, %ymm0, %ymm0
    vpunpckhwd %ymm1, %ymm8, %ymm2
    vpunpcklwd %ymm1, %ymm8, %ymm8
    vpunpckhwd %ymm6, %ymm4, %ymm1
    vpunpcklwd %ymm6, %ymm4, %ymm4
    vpunpckhwd %ymm5, %ymm3, %ymm6
    vpunpcklwd %ymm5, %ymm3, %ymm3
    // double words: half 2g = lo32(b0_g, b1_g), half 2g + 1 = hi32
    vpunpckldq %ymm4, %ymm0, %ymm5
    vpunpckhdq %ymm4, %ymm0, %ymm4
    vpunpckldq %ymm1, %ymm7, %ymm0
    vpunpckhdq %ymm1, %ymm7, %ymm1
    vpunpckldq %ymm3, %ymm8, %ymm7
    vpunpckhdq %ymm3, %ymm8, %ymm3
    vpunpckldq %ymm6, %ymm2, %ymm8
    vpunpckhdq %ymm6, %ymm2, %ymm6
.endm

// Byte k of the chunk's 32 blocks, from half k/2 of rows 0..7 in ymm\h and of rows 8..15 at
// work[188 + k/2], times its constant, to work[k]; the mask in ymm15.
.macro RS204_ENTRY k, h
    .if \k & 1
    vpunpckhqdq 32*(188+\k/2)(%rcx), %ymm\h, %ymm9
    .else
    vpunpcklqdq 32*(188+\k/2)(%rcx), %ymm\h, %ymm9
    .endif
    vpsrlw $4, %ymm9, %ymm10
    vpand %ymm15, %ymm9, %ymm9
    vpand %ymm15, %ymm10, %ymm10
    vbroadcasti128 32*\k(%rsi), %ymm11
    vpshufb %ymm9, %ymm11, %ymm11
    vbroadcasti128 32*\k+16(%rsi), %ymm12
    vpshufb %ymm10, %ymm12, %ymm12
    vpxor %ymm12, %ymm11, %ymm11
    vmovdqa %ymm11, 32*\k(%rdx)
.endm

// The entries at one stride: rdi the chunk, rsi its constants, rdx its entries, rcx work.
.macro RS204_ENTRIES stride
    vmovdqa (%rdx), %ymm15
    mov %rcx, %rdx
    mov $12, %eax
    .p2align 4
2:
    RS204_OCTET \stride, 1
    vmovdqa %ymm5, 32*188(%rcx)
    vmovdqa %ymm4, 32*189(%rcx)
    vmovdqa %ymm0, 32*190(%rcx)
    vmovdqa %ymm1, 32*191(%rcx)
    vmovdqa %ymm7, 32*192(%rcx)
    vmovdqa %ymm3, 32*193(%rcx)
    vmovdqa %ymm8, 32*194(%rcx)
    vmovdqa %ymm6, 32*195(%rcx)
    RS204_OCTET \stride, 0
    RS204_ENTRY 0, 5
    RS204_ENTRY 1, 5
    RS204_ENTRY 2, 4
    RS204_ENTRY 3, 4
    RS204_ENTRY 4, 0
    RS204_ENTRY 5, 0
    RS204_ENTRY 6, 1
    RS204_ENTRY 7, 1
    RS204_ENTRY 8, 7
    RS204_ENTRY 9, 7
    RS204_ENTRY 10, 3
    RS204_ENTRY 11, 3
    RS204_ENTRY 12, 8
    RS204_ENTRY 13, 8
    RS204_ENTRY 14, 6
    RS204_ENTRY 15, 6
    // 11 chunks of 16 bytes, then bytes 172..187 (172..175 again, to the same values)
    mov $16, %r9d
    mov $12, %r10d
    cmp $2, %eax
    cmove %r10d, %r9d
    add %r9, %rdi
    shl $5, %r9
    add %r9, %rsi
    add %r9, %rdx
    dec %eax
    jnz 2b
    vzeroupper
    ret
.endm

// Step u (0..11) of 12: f = S_15 in ymm\f, S_14 .. S_4 in ymm\r14 .. ymm\r4; S_0..S_3 in memory
// at slots (m - u) mod 4 of state[4..7]; NEXT: whether e_(t+1) follows (not for the last step).
.macro RS204_STEP u, next, f, r14, r13, r12, r11, r10, r9, r8, r7, r6, r5, r4
    .if \next
    vpxor 32*(\u+1)(%rdi), %ymm\r14, %ymm\r14
    .endif
    .if (\u & 1) == 0
    prefetcht1 (%rcx)
    add %r8, %rcx
    .endif
    vpsrlw $4, %ymm\f, %ymm13
    vpand 512(%rsi), %ymm\f, %ymm12
    vpand 512(%rsi), %ymm13, %ymm13
    // p_1: the next feedback, and S'_1
    RS204_PRODUCT 0, 14
    vpxor %ymm14, %ymm\r14, %ymm\r14
    vpxor 128+32*((0-\u)&3)(%rdx), %ymm14, %ymm15
    vmovdqa %ymm15, 128+32*((0-\u)&3)(%rdx)
    // p_2: S'_14, S'_2
    RS204_PRODUCT 64, 14
    vpxor %ymm14, %ymm\r13, %ymm\r13
    vpxor 128+32*((1-\u)&3)(%rdx), %ymm14, %ymm15
    vmovdqa %ymm15, 128+32*((1-\u)&3)(%rdx)
    // p_3: S'_13, S'_3
    RS204_PRODUCT 128, 14
    vpxor %ymm14, %ymm\r12, %ymm\r12
    vpxor 128+32*((2-\u)&3)(%rdx), %ymm14, %ymm15
    vmovdqa %ymm15, 128+32*((2-\u)&3)(%rdx)
    // p_4: S'_12, and S'_4 = S_3 + p_4 in f's register; f = S'_0 in S_3's slot
    vmovdqa 128+32*((3-\u)&3)(%rdx), %ymm14
    vmovdqa %ymm\f, 128+32*((3-\u)&3)(%rdx)
    RS204_PRODUCT 192, \f
    vpxor %ymm\f, %ymm\r11, %ymm\r11
    vpxor %ymm14, %ymm\f, %ymm\f
    // p_5..p_7: S'_5..S'_7 and S'_11..S'_9; p_8: S'_8
    RS204_PRODUCT 256, 14
    vpxor %ymm14, %ymm\r4, %ymm\r4
    vpxor %ymm14, %ymm\r10, %ymm\r10
    RS204_PRODUCT 320, 14
    vpxor %ymm14, %ymm\r5, %ymm\r5
    vpxor %ymm14, %ymm\r9, %ymm\r9
    RS204_PRODUCT 384, 14
    vpxor %ymm14, %ymm\r6, %ymm\r6
    vpxor %ymm14, %ymm\r8, %ymm\r8
    RS204_PRODUCT 448, 14
    vpxor %ymm14, %ymm\r7, %ymm\r7
.endm

// ymm\to = f times the constant whose tables are at \tables(%rsi), f's nibbles in ymm12/13.
.macro RS204_PRODUCT tables, to
    vmovdqa \tables(%rsi), %ymm\to
    vpshufb %ymm12, %ymm\to, %ymm\to
    vmovdqa \tables+32(%rsi), %ymm15
    vpshufb %ymm13, %ymm15, %ymm15
    vpxor %ymm15, %ymm\to, %ymm\to
.endm

// Steps 0..N-1 of the 12: N = 12 (LAST 0), or N = 8 and the last of them the pass's (LAST 1).
.macro RS204_STEPS n, last
    RS204_STEP 0, 1, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0
    RS204_STEP 1, 1, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11
    RS204_STEP 2, 1, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 10
    RS204_STEP 3, 1, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 10, 9
    RS204_STEP 4, 1, 7, 6, 5, 4, 3, 2, 1, 0, 11, 10, 9, 8
    RS204_STEP 5, 1, 6, 5, 4, 3, 2, 1, 0, 11, 10, 9, 8, 7
    RS204_STEP 6, 1, 5, 4, 3, 2, 1, 0, 11, 10, 9, 8, 7, 6
    RS204_STEP 7, (1-\last), 4, 3, 2, 1, 0, 11, 10, 9, 8, 7, 6, 5
    .if \n == 12
    RS204_STEP 8, 1, 3, 2, 1, 0, 11, 10, 9, 8, 7, 6, 5, 4
    RS204_STEP 9, 1, 2, 1, 0, 11, 10, 9, 8, 7, 6, 5, 4, 3
    RS204_STEP 10, 1, 1, 0, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2
    RS204_STEP 11, 1, 0, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1
    .endif
.endm

    .text
    .p2align 6
    .globl rs204_avx2_entries_188
    .hidden rs204_avx2_entries_188
    .type rs204_avx2_entries_188, @function
rs204_avx2_entries_188:
    .cfi_startproc
    RS204_ENTRIES 188
    .cfi_endproc
    .size rs204_avx2_entries_188, .-rs204_avx2_entries_188

    .p2align 6
    .globl rs204_avx2_entries_204
    .hidden rs204_avx2_entries_204
    .type rs204_avx2_entries_204, @function
rs204_avx2_entries_204:
    .cfi_startproc
    RS204_ENTRIES 204
    .cfi_endproc
    .size rs204_avx2_entries_204, .-rs204_avx2_entries_204

    .p2align 6
    .globl rs204_avx2_recurrence
    .hidden rs204_avx2_recurrence
    .type rs204_avx2_recurrence, @function
rs204_avx2_recurrence:
    .cfi_startproc
    // The zero state but for f = e_0 (S_15 in ymm11), S_0..S_3 zero in memory.
    vpxor %xmm0, %xmm0, %xmm0
    vmovdqa %ymm0, 128(%rdx)
    vmovdqa %ymm0, 160(%rdx)
    vmovdqa %ymm0, 192(%rdx)
    vmovdqa %ymm0, 224(%rdx)
    vpxor %xmm1, %xmm1, %xmm1
    vpxor %xmm2, %xmm2, %xmm2
    vpxor %xmm3, %xmm3, %xmm3
    vpxor %xmm4, %xmm4, %xmm4
    vpxor %xmm5, %xmm5, %xmm5
    vpxor %xmm6, %xmm6, %xmm6
    vpxor %xmm7, %xmm7, %xmm7
    vpxor %xmm8, %xmm8, %xmm8
    vpxor %xmm9, %xmm9, %xmm9
    vpxor %xmm10, %xmm10, %xmm10
    vmovdqa (%rdi), %ymm11
    mov $15, %eax
    .p2align 6
1:
    RS204_STEPS 12, 0
    add $12*32, %rdi
    dec %eax
    jnz 1b
    RS204_STEPS 8, 1
    // S_m in ymm(m mod 12) to state[(m + 4) mod 16]; S_0..S_3 are in state[4..7].
    vmovdqa %ymm4, 256(%rdx)
    vmovdqa %ymm5, 288(%rdx)
    vmovdqa %ymm6, 320(%rdx)
    vmovdqa %ymm7, 352(%rdx)
    vmovdqa %ymm8, 384(%rdx)
    vmovdqa %ymm9, 416(%rdx)
    vmovdqa %ymm10, 448(%rdx)
    vmovdqa %ymm11, 480(%rdx)
    vmovdqa %ymm0, 0(%rdx)
    vmovdqa %ymm1, 32(%rdx)
    vmovdqa %ymm2, 64(%rdx)
    vmovdqa %ymm3, 96(%rdx)
    vzeroupper
    ret
    .cfi_endproc
    .size rs204_avx2_recurrence, .-rs204_avx2_recurrence

    .section .note.GNU-stack, "", @progbits
