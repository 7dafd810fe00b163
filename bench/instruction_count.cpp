// SPDX-License-Identifier: MIT
// rs204_instruction_count: one operation of the C interface repeated over a run of blocks, for
// counting the instructions it executes (scripts/instruction_counts.sh runs it under qemu with a
// counting plugin, once with REPEATS and once with none, so that all else cancels out).
//
//   rs204_instruction_count encode|check|decode8 REPEATS
//
// encode: BLOCKS packets encoded; check: BLOCKS clean blocks decoded (the clean check and the
// data bytes copied out); decode8: BLOCKS blocks with 8 changed bytes each decoded.  The
// implementation is the one the C interface picks (RS204_IMPL to force one).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rs204/rs204.h"

namespace {

constexpr size_t BLOCKS = 64;  // whole groups of every implementation's kernel

uint8_t packets[BLOCKS][RS204_PACKET_BYTES], blocks[BLOCKS][RS204_BLOCK_BYTES];
uint8_t decoded[BLOCKS][RS204_PACKET_BYTES];
int8_t status[BLOCKS];

}  // namespace

int main(int argc, char **argv) {
    const std::string operation = argc == 3 ? argv[1] : "";
    if (operation != "encode" && operation != "check" && operation != "decode8") {
        std::fprintf(stderr, "usage: %s encode|check|decode8 REPEATS\n", argv[0]);
        return 2;
    }
    const long repeats = std::strtol(argv[2], nullptr, 10);
    uint32_t state = 2027;  // a linear congruential generator: the same data in every run
    const auto next = [&state] { return static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24); };
    for (auto &packet : packets) {
        packet[0] = 0x47;
        for (size_t i = 1; i < RS204_PACKET_BYTES; i++) packet[i] = next();
    }
    rs204_encode_many(RS204_NATIVE, &blocks[0][0], &packets[0][0], BLOCKS);
    if (operation == "decode8")
        for (auto &block : blocks)  // 8 bytes changed, 25 apart from a random start
            for (size_t k = 0, at = next() % 29; k < 8; k++, at += 25) block[at] ^= next() | 1;
    size_t uncorrectable = 0;
    for (long r = 0; r < repeats; r++) {
        if (operation == "encode")
            rs204_encode_many(RS204_NATIVE, &blocks[0][0], &packets[0][0], BLOCKS);
        else
            uncorrectable += rs204_decode_many(RS204_NATIVE, &decoded[0][0], &blocks[0][0], BLOCKS, status);
    }
    if (uncorrectable != 0 || (operation == "decode8" && repeats > 0 && status[0] != 8)) {
        std::fprintf(stderr, "%s: the blocks did not decode as they should\n", argv[0]);
        return 1;
    }
    std::printf("%s %zu blocks x %ld with %s\n", operation.c_str(), BLOCKS, repeats, rs204_implementation());
    return 0;
}
