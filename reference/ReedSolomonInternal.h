// SPDX-License-Identifier: MIT
/*
 * The reference codec's private state and decoder trace, for the codec's own tests only.
 *
 * The codec library gives all of this internal linkage.  The codec's test target compiles
 * ReedSolomon.cpp itself with RS204_REFERENCE_EXPOSE_INTERNALS defined, which gives these names
 * external linkage and makes decode_rs leave a copy of its working set in last_decode.
 */
#ifndef RS204_REFERENCE_REEDSOLOMON_INTERNAL_H
#define RS204_REFERENCE_REEDSOLOMON_INTERNAL_H

#include <cstdint>

namespace rs204::reference {

constexpr int RS_SYMBOL_BITS = 8;
constexpr int RS_N = 255;                       /* 2^8 - 1 */
constexpr int RS_K = 239;
constexpr int RS_PARITY = RS_N - RS_K;          /* 16 */
constexpr int RS_T = RS_PARITY / 2;             /* 8 */
constexpr int PACKET_BYTES = 188;
constexpr int BLOCK_BYTES = PACKET_BYTES + RS_PARITY;   /* 204 */
constexpr int PAD_SYMBOLS = RS_K - PACKET_BYTES;        /* 51 */
static_assert(PAD_SYMBOLS == RS_N - BLOCK_BYTES, "the shortening must fit the block");

/* Codeword positions: parity 0..15, zero positions 16..66, data 67..254. */
constexpr int FIRST_ZERO_POSITION = RS_PARITY;                     /* 16 */
constexpr int FIRST_DATA_POSITION = RS_PARITY + PAD_SYMBOLS;       /* 67 */

/* How one decode_rs call ended. */
enum class decode_outcome : int32_t {
    no_error = 0,
    corrected = 1,
    uncorrectable_degree = 2,        /* locator degree above RS_T */
    uncorrectable_root_count = 3,    /* number of roots differs from the degree */
    uncorrectable_zero_position = 4, /* a root lies in a position that is never transmitted */
};

/* The decoder's working set: belongs to one decode_rs call. */
struct decoder_work {
    int32_t syndrome[RS_PARITY + 1];                  /* S_1..S_16, index form */
    int32_t has_syndrome;
    int32_t locator[RS_PARITY + 2][RS_PARITY];        /* row r: locator after step r - 1 */
    int32_t discrepancy[RS_PARITY + 2];               /* index form */
    int32_t degree[RS_PARITY + 2];
    int32_t step_minus_degree[RS_PARITY + 2];
    int32_t chien_reg[RS_T + 1];
    int32_t root_exp[RS_T];
    int32_t location[RS_T];
    int32_t root_count;
    int32_t evaluator[RS_T + 1];                      /* z_1..z_L, index form */
    int32_t err_value[RS_N];
};

#ifdef RS204_REFERENCE_EXPOSE_INTERNALS
extern const int32_t pp[RS_SYMBOL_BITS + 1];
extern int32_t alpha_to[RS_N + 1];
extern int32_t index_of[RS_N + 1];
extern int32_t gg[RS_PARITY + 1];
extern int32_t recd[RS_N];
extern int32_t data[RS_K];
extern int32_t bb[RS_PARITY];
extern int32_t inited;

/* What the last decode_rs call left: its working set (only the parts it wrote are meaningful),
 * its final locator row, its outcome, and how often the state was built. */
struct decode_trace {
    decoder_work work;
    int32_t final_row;
    decode_outcome outcome;
};
extern decode_trace last_decode;
extern int32_t initialisation_count;
#endif

}  // namespace rs204::reference

#endif
