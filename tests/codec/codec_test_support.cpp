/*
 * Wraps the codec's pointer-based calls in fixed-size arrays and recomputes field products, powers
 * and polynomials without its tables, so that tests can compare the two. word_of lays a block out
 * as polynomial coefficients, which evaluate can then test at powers from alpha_power. The codec's
 * global state is shared by all tests in a process; reset_codec_state clears it. Random helpers
 * draw from the caller's generator, so a fixed seed repeats a run.
 */
#include "codec_test_support.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace codec_test {

Block encode(const Packet &packet) {
    Block block{};
    rsenc_204(block.data(), packet.data());
    return block;
}

Packet decode(const Block &block) {
    Packet packet{};
    rsdec_204(packet.data(), block.data());
    return packet;
}

Packet data_of(const Block &block) {
    Packet packet{};
    std::copy_n(block.begin(), packet.size(), packet.begin());
    return packet;
}

uint8_t gf_mul(uint8_t a, uint8_t b) {
    unsigned product = 0;
    unsigned x = a;
    for (unsigned y = b; y != 0; y >>= 1) {
        if (y & 1) product ^= x;
        x <<= 1;
        // Reduces as soon as bit 8 appears, so x stays a byte: 0x80 doubles to 0x100 and becomes
        // 0x1D.
        if (x & 0x100) x ^= 0x11D;
    }
    return static_cast<uint8_t>(product);
}

// Powers repeat after 255, so exponent 255 gives 1 again. The exponent must not be negative.
uint8_t alpha_power(int exponent) {
    uint8_t value = 1;
    for (int i = 0; i < exponent % 255; i++) value = gf_mul(value, 2);
    return value;
}

uint8_t evaluate(const uint8_t *coeffs, int count, uint8_t x) {
    uint8_t acc = 0;
    for (int i = count - 1; i >= 0; i--) acc = static_cast<uint8_t>(gf_mul(acc, x) ^ coeffs[i]);
    return acc;
}

std::array<uint8_t, 17> product_of_roots(int first, int count) {
    std::array<uint8_t, 17> poly{};
    poly[0] = 1;
    for (int r = 0; r < count; r++) {
        const uint8_t root = alpha_power(first + r);
        // Runs downwards because poly[i - 1] must still be the old coefficient. Roots 2 and 4 give
        // {2, 1}, then {8, 6, 1}. `count` may be at most 16.
        for (int i = r + 1; i > 0; i--)
            poly[static_cast<size_t>(i)] =
                static_cast<uint8_t>(poly[static_cast<size_t>(i - 1)] ^ gf_mul(poly[static_cast<size_t>(i)], root));
        poly[0] = gf_mul(poly[0], root);
    }
    return poly;
}

Word word_of(const Block &block) {
    Word word{};
    for (int p = 0; p < 16; p++) word[static_cast<size_t>(p)] = block[static_cast<size_t>(188 + p)];
    for (int k = 0; k < 188; k++) word[static_cast<size_t>(67 + k)] = block[static_cast<size_t>(k)];
    return word;
}

void reset_codec_state() {
    using namespace rs204_codec;
    std::memset(alpha_to, 0, sizeof alpha_to);
    std::memset(index_of, 0, sizeof index_of);
    std::memset(gg, 0, sizeof gg);
    std::memset(recd, 0, sizeof recd);
    std::memset(data, 0, sizeof data);
    std::memset(bb, 0, sizeof bb);
    inited = 0;
    initialisation_count = 0;
}

Packet random_packet(std::mt19937 &rng) {
    Packet packet{};
    for (auto &byte : packet) byte = static_cast<uint8_t>(rng());
    return packet;
}

std::array<int, 204> corrupt_distinct(Block &block, int count, std::mt19937 &rng) {
    std::array<int, 204> positions{};
    std::iota(positions.begin(), positions.end(), 0);
    std::shuffle(positions.begin(), positions.end(), rng);
    for (int i = 0; i < count; i++) {
        const auto at = static_cast<size_t>(positions[static_cast<size_t>(i)]);
        // The XOR value lies in 1 to 255, never 0, so the byte is sure to change.
        block[at] = static_cast<uint8_t>(block[at] ^ (1 + rng() % 255));
    }
    return positions;
}

}  // namespace codec_test
