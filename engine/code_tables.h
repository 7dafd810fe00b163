// SPDX-License-Identifier: MIT
// The tables of one block layout, built once per process (see code_tables.cpp for the algebra).
#pragma once

#include <cstddef>
#include <cstdint>

#include "rs204/rs204.h"

namespace rs204::detail {

constexpr std::size_t PACKET = RS204_PACKET_BYTES;   // 188
constexpr std::size_t BLOCK = RS204_BLOCK_BYTES;     // 204
constexpr std::size_t PARITY = RS204_PARITY_BYTES;   // 16
constexpr int MAX_ERRORS = RS204_MAX_CORRECTIONS;    // 8
constexpr int MAX_ERASURES = RS204_MAX_ERASURES;     // 16, also the most changes of any decoding
// 204 transmitted positions, with room for a root search of up to 64 lanes a step to run past them.
constexpr std::size_t CHIEN_LANES = 256;
constexpr uint8_t NO_LANE = 255;

// The remainder register: 16 bytes, register byte r in bits 8 (r % 8) of word r / 8.  Its bytes are
// in the order of the parity bytes in a block, so for both layouts the remainder of a received
// block is (remainder of its data) XOR (its parity bytes as loaded).
//
// Register byte r holds the coefficient of x^c(r) of a polynomial of degree < 16, with c(r) = r in
// the native layout and c(r) = 15 - r in the conventional one.
struct layout_tables {
    // The palindromic recurrence of the wide x86 kernels (code_tables.cpp): its coefficients
    // h_1..h_8 (h_m = h_(16-m)), and the constants by which data byte k enters it and from which
    // register byte r leaves it.
    uint8_t recurrence[8];
    uint8_t recurrence_in[PACKET];
    uint8_t recurrence_out[PARITY];
    // The same constants as GF2P8AFFINEQB matrices (field.h's affine), for the GFNI kernel's
    // broadcast memory operands.
    alignas(64) uint64_t recurrence_affine[8];
    alignas(64) uint64_t recurrence_in_affine[PACKET];
    // And as the nibble tables of byte-shuffle products (field.h's mul_lo, mul_hi), for the AVX-512
    // kernel's broadcast loads and the shuffle products' steps (wide.h's entering).
    alignas(64) uint8_t recurrence_in_nibbles[PACKET][2][16];
    // syndrome[r][v][i]: v alpha^((first_root + i) c(r)), register byte r's share of S_(first_root+i).
    alignas(64) uint8_t syndrome[PARITY][256][PARITY];
    // Chien lanes: lane t tests codeword position position_of_lane[t] (lanes 204 and above repeat
    // lane 0 and are ignored).  chien_power[j - 1][t] is alpha^(-j p) for that position p, and
    // chien_low and chien_high its low and high nibbles.
    alignas(64) uint8_t chien_power[MAX_ERRORS][CHIEN_LANES];
    alignas(64) uint8_t chien_low[MAX_ERRORS][CHIEN_LANES];
    alignas(64) uint8_t chien_high[MAX_ERRORS][CHIEN_LANES];
    uint8_t position_of_lane[CHIEN_LANES];
    uint8_t lane_of_position[255];  // NO_LANE for the zero positions
    uint8_t position_of_byte[BLOCK];  // codeword position of each block byte
    // Block byte of each codeword position, -1 for the zero positions that are never sent.
    int16_t byte_of_position[255];
    unsigned first_root;  // 1 (native: alpha^1..alpha^16) or 0 (conventional: alpha^0..alpha^15)
    rs204_layout layout;
    // Horner's rule on 8-byte chunks in memory order (code_tables.cpp), for the register's first
    // 8 bytes: chunk_step[r][v] = v x^(c(r) - 8) (native) or v x^(c(r) + 8) (conventional) mod g(x).
    alignas(64) uint64_t chunk_step[PARITY / 2][256][2];
    // chunk_jump[r][v]: v x^(c(r) - 64) (native) or v x^(c(r) + 64) (conventional) mod g(x), for all
    // 16 register bytes: 8 steps at once.
    alignas(64) uint64_t chunk_jump[PARITY][256][2];
};

const layout_tables &tables_for(rs204_layout layout);

// The soft search's acceptance bound (soft_decoder.h), in units of 2^-16 nat:
// soft_phi[i] = ceil(2^16 ln(1 + e^(-i / 64))) for i < SOFT_PHI_SIZE, and 1 beyond (the values
// there are below 2^-16 and above 0).
// And for the bound on bytes: soft_exp[i] = ceil(2^32 e^(-i / 64)) for i < SOFT_EXP_SIZE (1
// beyond), soft_log_mantissa[m] = ceil(2^16 ln(1 + (m + 1) / 4096)), and ln 2 as 2^16 ln 2 rounded up.
constexpr unsigned SOFT_PHI_SIZE = 769, SOFT_EXP_SIZE = 1421;
constexpr uint32_t SOFT_LN2 = 45427;
struct soft_tables {
    uint32_t phi[SOFT_PHI_SIZE];
    uint64_t exp[SOFT_EXP_SIZE];  // up to 2^32 (at i = 0)
    uint32_t log_mantissa[4096];
};
const soft_tables &soft_acceptance_tables();

}  // namespace rs204::detail
