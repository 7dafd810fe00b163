// SPDX-License-Identifier: MIT
#include "test_support.h"

#include <algorithm>
#include <numeric>

#include "ReedSolomon.h"

namespace rs204::test {

// Wraps the reference codec's pointer calls in arrays returned by value, and makes test data
// without it. The field helpers stack: product_of_roots takes each root from alpha_power, which
// repeats gf_mul. Randomness comes only from the caller's generator, so the same seed and call
// order repeat a run.
Block codec_encode(const Packet &packet) {
    Block block{};
    rsenc_204(block.data(), packet.data());
    return block;
}

Packet codec_decode(const Block &block) {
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
        // Keeps x within eight bits: 0x80 doubles to 0x100, which reduces to 0x1D.
        if (x & 0x100) x ^= 0x11D;
    }
    return static_cast<uint8_t>(product);
}

uint8_t alpha_power(int exponent) {
    uint8_t value = 1;
    // The double remainder brings negative exponents into 0..254, so -1 becomes 254.
    for (int i = 0; i < ((exponent % 255) + 255) % 255; i++) value = gf_mul(value, 2);
    return value;
}

std::array<uint8_t, 17> product_of_roots(int first, int count) {
    std::array<uint8_t, 17> poly{};
    poly[0] = 1;
    for (int r = 0; r < count; r++) {
        const uint8_t root = alpha_power(first + r);
        // Runs downward so poly[i - 1] is still the old coefficient; first 0, count 2 ends as 2,
        // 3, 1.
        for (auto i = static_cast<size_t>(r) + 1; i > 0; i--)
            poly[i] = static_cast<uint8_t>(poly[i - 1] ^ gf_mul(poly[i], root));
        poly[0] = gf_mul(poly[0], root);
    }
    return poly;
}

Packet random_packet(std::mt19937 &rng) {
    Packet packet{};
    for (auto &byte : packet) byte = static_cast<uint8_t>(rng());
    return packet;
}

std::array<int, 204> corrupt_distinct(Block &block, int count, std::mt19937 &rng) {
    std::array<int, 204> positions{};
    std::iota(positions.begin(), positions.end(), 0);
    for (size_t i = 0; i < static_cast<size_t>(count); i++) {
        // Partial shuffle: settled entries are never drawn again, so positions stay distinct. A
        // count above 204 would make the divisor zero.
        std::swap(positions[i], positions[i + rng() % (positions.size() - i)]);
        const auto at = static_cast<size_t>(positions[i]);
        // The XOR mask is 1..255, never zero, so the byte always changes.
        block[at] = static_cast<uint8_t>(block[at] ^ (1 + rng() % 255));
    }
    return positions;
}

}  // namespace rs204::test
