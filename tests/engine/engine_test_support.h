// SPDX-License-Identifier: MIT
// Helpers for the engine's tests: the codec as a reference, the two layouts described from their
// definitions with field arithmetic done bit by bit, and the ways the tests damage blocks.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "rs204/rs204.h"
#include "test_support.h"

namespace engine_test {

using rs204::test::alpha_power;
using rs204::test::Block;
using rs204::test::codec_decode;
using rs204::test::codec_encode;
using rs204::test::corrupt_distinct;
using rs204::test::data_of;
using rs204::test::gf_mul;
using rs204::test::Packet;
using rs204::test::random_packet;
using Syndromes = std::array<uint8_t, 16>;
using Flags = std::array<uint8_t, 204>;  // erasure flags, one per block byte

uint8_t gf_inverse(uint8_t a);

// Where a layout puts block byte b in the 255-symbol word (the exponent of x), and which roots
// its generator has: alpha^first_root .. alpha^(first_root + 15).
int position_of(rs204_layout layout, int byte);
int first_root(rs204_layout layout);
// Zero positions: never transmitted, always zero.
std::vector<int> zero_positions(rs204_layout layout);

// (x + alpha^first)(x + alpha^(first+1))...(x + alpha^(first+15)); entry i is the coefficient of x^i.
std::array<uint8_t, 17> generator(rs204_layout layout);

// The word evaluated at the layout's 16 roots; a codeword has all of them zero.
Syndromes syndromes(rs204_layout layout, const Block &block);
bool is_codeword(rs204_layout layout, const Block &block);
// The block with the given data bytes whose parity makes its syndromes equal `wanted`.
Block block_with_syndromes(rs204_layout layout, const Packet &data, const Syndromes &wanted);
// The syndromes of the word that is zero except for `values` at `positions`.
Syndromes syndromes_of_errors(rs204_layout layout, const std::vector<int> &positions,
                              const std::vector<uint8_t> &values);

int count_differences(const Block &a, const Block &b);
// The blocks one after another, as the batch calls take them.
std::vector<uint8_t> concatenate(const std::vector<Block> &blocks);

// The codec driver's damage: 0..127 overwrites at random positions (which may repeat) with
// random values (which may equal the old ones).
void corrupt_like_driver(Block &block, std::mt19937 &rng);

}  // namespace engine_test
