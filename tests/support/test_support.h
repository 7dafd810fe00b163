// SPDX-License-Identifier: MIT
// What the tests of every component share: the reference codec as byte arrays, GF(2^8) arithmetic
// done bit by bit (independent of any table of the codec or the engine), and random damage.
#pragma once

#include <array>
#include <cstdint>
#include <random>

namespace rs204::test {

using Packet = std::array<uint8_t, 188>;
using Block = std::array<uint8_t, 204>;

// The reference codec (rsenc_204 / rsdec_204, linked by the test executable).
Block codec_encode(const Packet &packet);
Packet codec_decode(const Block &block);
Packet data_of(const Block &block);

// GF(2^8) modulo x^8 + x^4 + x^3 + x^2 + 1, by shift and add.
uint8_t gf_mul(uint8_t a, uint8_t b);
// alpha^e for any integer e (alpha^255 = 1).
uint8_t alpha_power(int exponent);
// (x + alpha^first)(x + alpha^(first+1))...(x + alpha^(first+count-1)), count <= 16; entry i is
// the coefficient of x^i.
std::array<uint8_t, 17> product_of_roots(int first, int count);

Packet random_packet(std::mt19937 &rng);
// Changes exactly `count` distinct bytes of the block to other values; the first `count` entries
// of the result are the positions changed.
std::array<int, 204> corrupt_distinct(Block &block, int count, std::mt19937 &rng);

}  // namespace rs204::test
