// SPDX-License-Identifier: MIT
#include "engine_test_support.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "ReedSolomon.h"

namespace engine_test {

namespace {
// Computes reference answers for the engine's tests from polynomial arithmetic, without calling
// the engine. What differs between the layouts sits in position_of, first_root and zero_positions,
// and the syndrome functions build on the first two. block_with_syndromes works backwards from
// wanted syndromes to parity bytes, then confirms the result through syndromes.
constexpr int parity_bytes = 16;
}

uint8_t gf_inverse(uint8_t a) {
    // The counter is wider than a byte because a uint8_t would wrap after 255 and keep the loop
    // from ending. For a = 0 no product is 1, so the loop runs out and the throw follows.
    for (unsigned b = 1; b < 256; b++)
        if (gf_mul(a, static_cast<uint8_t>(b)) == 1) return static_cast<uint8_t>(b);
    throw std::domain_error("zero has no inverse");
}

// Native: parity byte 188+j at x^j, data byte k at x^(67+k).  Conventional: byte b at x^(203-b).
int position_of(rs204_layout layout, int byte) {
    if (layout == RS204_CONVENTIONAL) return 203 - byte;
    // Byte 187 lands at 254 and byte 188 at 0, which leaves 16..66 unused.
    return byte < 188 ? 67 + byte : byte - 188;
}

int first_root(rs204_layout layout) { return layout == RS204_CONVENTIONAL ? 0 : 1; }

std::vector<int> zero_positions(rs204_layout layout) {
    // The 255-symbol word has 51 positions more than the 204 block bytes: 16..66 native, 204..254
    // conventional.
    std::vector<int> positions(51);
    std::iota(positions.begin(), positions.end(), layout == RS204_CONVENTIONAL ? 204 : 16);
    return positions;
}

std::array<uint8_t, 17> generator(rs204_layout layout) {
    return rs204::test::product_of_roots(first_root(layout), parity_bytes);
}

// Positions are exponents in the word, not block byte numbers, so an error can also be put in a
// zero position. Both vectors must have the same length.
Syndromes syndromes_of_errors(rs204_layout layout, const std::vector<int> &positions,
                              const std::vector<uint8_t> &values) {
    Syndromes s{};
    for (size_t i = 0; i < s.size(); i++) {
        const int root = first_root(layout) + static_cast<int>(i);
        for (size_t e = 0; e < positions.size(); e++)
            s[i] = static_cast<uint8_t>(s[i] ^ gf_mul(values[e], alpha_power(root * positions[e])));
    }
    return s;
}

// Horner's rule over the 255-symbol word, highest position first.
Syndromes syndromes(rs204_layout layout, const Block &block) {
    std::array<uint8_t, 255> word{};
    for (int b = 0; b < 204; b++) word[static_cast<size_t>(position_of(layout, b))] = block[static_cast<size_t>(b)];
    Syndromes s{};
    for (size_t i = 0; i < s.size(); i++) {
        const uint8_t x = alpha_power(first_root(layout) + static_cast<int>(i));
        uint8_t acc = 0;
        // The test comes before the decrement, so p runs from 254 to 0 and the unsigned index
        // stops there.
        for (size_t p = word.size(); p-- > 0;) acc = static_cast<uint8_t>(gf_mul(acc, x) ^ word[p]);
        s[i] = acc;
    }
    return s;
}

bool is_codeword(rs204_layout layout, const Block &block) { return syndromes(layout, block) == Syndromes{}; }

// Solves M p = wanted - S(data) for the 16 parity bytes p, with M[i][j] = alpha^(root_i * position
// of parity byte j), by Gaussian elimination.
Block block_with_syndromes(rs204_layout layout, const Packet &data, const Syndromes &wanted) {
    Block block{};
    std::copy(data.begin(), data.end(), block.begin());
    // The parity is still zero here, so these are the syndromes of the data alone. Syndromes are
    // linear, and subtraction in this field is XOR, which gives the right-hand column below.
    const Syndromes of_data = syndromes(layout, block);
    std::array<std::array<uint8_t, parity_bytes + 1>, parity_bytes> m{};
    for (size_t i = 0; i < parity_bytes; i++) {
        const int root = first_root(layout) + static_cast<int>(i);
        for (size_t j = 0; j < parity_bytes; j++)
            m[i][j] = alpha_power(root * position_of(layout, 188 + static_cast<int>(j)));
        m[i][parity_bytes] = static_cast<uint8_t>(wanted[i] ^ of_data[i]);
    }
    for (size_t col = 0; col < parity_bytes; col++) {
        // The search starts at col because the rows above already hold the pivots of earlier
        // columns.
        size_t pivot = col;
        while (m[pivot][col] == 0) pivot++;  // M is a Vandermonde matrix, so a pivot exists
        std::swap(m[pivot], m[col]);
        const uint8_t scale = gf_inverse(m[col][col]);
        for (auto &v : m[col]) v = gf_mul(v, scale);
        // Clears the column above the pivot as well as below, so no back substitution is needed
        // and the last column ends up holding the parity.
        for (size_t row = 0; row < parity_bytes; row++) {
            if (row == col || m[row][col] == 0) continue;
            // Copied first, since the loop below overwrites m[row][col] with zero before it
            // reaches the later columns.
            const uint8_t factor = m[row][col];
            for (size_t j = 0; j <= parity_bytes; j++)
                m[row][j] = static_cast<uint8_t>(m[row][j] ^ gf_mul(factor, m[col][j]));
        }
    }
    for (size_t j = 0; j < parity_bytes; j++) block[188 + j] = m[j][parity_bytes];
    if (syndromes(layout, block) != wanted) throw std::logic_error("block_with_syndromes: elimination failed");
    return block;
}

int count_differences(const Block &a, const Block &b) {
    int count = 0;
    for (size_t i = 0; i < a.size(); i++) count += a[i] != b[i];
    return count;
}

std::vector<uint8_t> concatenate(const std::vector<Block> &blocks) {
    std::vector<uint8_t> bytes(blocks.size() * 204);
    for (size_t i = 0; i < blocks.size(); i++) std::copy(blocks[i].begin(), blocks[i].end(), &bytes[204 * i]);
    return bytes;
}

// Draws once for the count and twice per overwrite, so changing the number of draws alters all
// later damage from the same seed.
void corrupt_like_driver(Block &block, std::mt19937 &rng) {
    const unsigned overwrites = rng() % 128;
    for (unsigned i = 0; i < overwrites; i++) block[rng() % block.size()] = static_cast<uint8_t>(rng());
}

}  // namespace engine_test
