// SPDX-License-Identifier: MIT
// Helpers for the codec's tests: byte-array wrappers of the entry points and field arithmetic
// done bit by bit, independently of the codec's tables.
#pragma once

#include <array>
#include <cstdint>
#include <random>

#include "ReedSolomon.h"
#include "ReedSolomonInternal.h"
#include "test_support.h"

namespace reference_test {

using rs204::test::Block;
using rs204::test::corrupt_distinct;
using rs204::test::data_of;
using rs204::test::gf_mul;
using rs204::test::alpha_power;
using rs204::test::Packet;
using rs204::test::product_of_roots;
using rs204::test::random_packet;
using Word = std::array<uint8_t, 255>;  // coefficient of x^p at index p

inline Block encode(const Packet &packet) { return rs204::test::codec_encode(packet); }
inline Packet decode(const Block &block) { return rs204::test::codec_decode(block); }

// Horner evaluation of sum coeffs[i] x^i.
uint8_t evaluate(const uint8_t *coeffs, int count, uint8_t x);

inline std::array<uint8_t, 17> generator() { return product_of_roots(1, 16); }

// The 255-symbol word of a block: parity at 0..15, zeros at 16..66, data at 67..254.
Word word_of(const Block &block);

// Clears the codec state to what it is at process start.
void reset_codec_state();

}  // namespace reference_test
