// SPDX-License-Identifier: MIT
#include "reference_test_support.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace reference_test {

// Evaluates polynomials, spreads a block over its 255 codeword coefficients and zeroes the codec's
// globals so that tests can watch them being rebuilt.
uint8_t evaluate(const uint8_t *coeffs, int count, uint8_t x) {
    uint8_t acc = 0;
    for (int i = count - 1; i >= 0; i--) acc = static_cast<uint8_t>(gf_mul(acc, x) ^ coeffs[i]);
    return acc;
}

Word word_of(const Block &block) {
    Word word{};
    // A block ends with its parity but the word starts with it: byte 188 goes to x^0, byte 0 to
    // x^67.
    for (int p = 0; p < 16; p++) word[static_cast<size_t>(p)] = block[static_cast<size_t>(188 + p)];
    for (int k = 0; k < 188; k++) word[static_cast<size_t>(67 + k)] = block[static_cast<size_t>(k)];
    return word;
}

void reset_codec_state() {
    using namespace rs204::reference;
    std::memset(alpha_to, 0, sizeof alpha_to);
    std::memset(index_of, 0, sizeof index_of);
    std::memset(gg, 0, sizeof gg);
    std::memset(recd, 0, sizeof recd);
    std::memset(data, 0, sizeof data);
    std::memset(bb, 0, sizeof bb);
    inited = 0;
    initialisation_count = 0;
}

}  // namespace reference_test
