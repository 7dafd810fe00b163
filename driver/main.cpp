// SPDX-License-Identifier: MIT
/*
 * The codec's soak exercise: 15000 rounds of pseudo-random data, encoding, 0 to 127 overwrites
 * of pseudo-randomly chosen block bytes (positions may repeat) and decoding.  It checks nothing,
 * prints nothing and exits with status 0.  random() is never seeded, so every run feeds the codec
 * the same inputs.
 */
#include <cstdint>
#include <cstdlib>

#include "ReedSolomon.h"

namespace {
constexpr int32_t ITERATIONS = 15000;
constexpr int32_t PACKET_BYTES = 188;
constexpr int32_t BLOCK_BYTES = 204;
}  // namespace

int main() {
    unsigned char packet[BLOCK_BYTES]; /* bytes 188..203 are never touched */
    unsigned char block[BLOCK_BYTES];
    for (int32_t iteration = 0; iteration < ITERATIONS; iteration++) {
        for (int32_t j = 0; j < PACKET_BYTES; j++)
            packet[j] = static_cast<unsigned char>(random() & 0xFF);
        rsenc_204(block, packet);
        const int32_t errors = static_cast<int32_t>(random() & 0x7F);
        for (int32_t j = 0; j < errors; j++) {
            const long position = random() % BLOCK_BYTES;
            block[position] = static_cast<unsigned char>(random() & 0xFF);
        }
        rsdec_204(packet, block);
    }
    return 0;
}
