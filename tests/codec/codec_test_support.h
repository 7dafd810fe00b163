// Helpers for the codec's tests: byte-array wrappers of the entry points and field arithmetic
// done bit by bit, independently of the codec's tables.
#pragma once

#include <array>
#include <cstdint>
#include <random>

#include "ReedSolomon.h"
#include "ReedSolomonInternal.h"

namespace codec_test {

using Packet = std::array<uint8_t, 188>;
using Block = std::array<uint8_t, 204>;
using Word = std::array<uint8_t, 255>;  // coefficient of x^p at index p

Block encode(const Packet &packet);
Packet decode(const Block &block);
Packet data_of(const Block &block);

// GF(2^8) modulo x^8 + x^4 + x^3 + x^2 + 1, by shift and add.
uint8_t gf_mul(uint8_t a, uint8_t b);
uint8_t alpha_power(int exponent);
// Horner evaluation of sum coeffs[i] x^i.
uint8_t evaluate(const uint8_t *coeffs, int count, uint8_t x);

// (x + alpha^first)(x + alpha^(first+1))...(x + alpha^(first+count-1)); entry i is the
// coefficient of x^i.
std::array<uint8_t, 17> product_of_roots(int first, int count);
inline std::array<uint8_t, 17> generator() { return product_of_roots(1, 16); }

// The 255-symbol word of a block: parity at 0..15, zeros at 16..66, data at 67..254.
Word word_of(const Block &block);

// Clears the codec state to what it is at process start.
void reset_codec_state();

Packet random_packet(std::mt19937 &rng);
// Changes exactly `count` distinct bytes of the block to other values; returns the positions.
std::array<int, 204> corrupt_distinct(Block &block, int count, std::mt19937 &rng);

}  // namespace codec_test
