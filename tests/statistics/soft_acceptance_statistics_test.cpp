// SPDX-License-Identifier: MIT
// The soft decoder's acceptance rule against hard decoding on inputs whose confidences say little
// or lie: seeded random blocks decoded by rs204_decode_many_soft, their hard decisions by
// rs204_decode_many beside.
//
//   * one magnitude for every bit (byte errors at rates 1e-2 to 5e-2, every bit +-40): no
//     information beyond the signs, so every block must decode exactly as its hard decision;
//   * Gaussian soft bits quantized to 1, 2 and 3 bits (sign and 0, 1 or 2 bits of magnitude) at
//     6.5 dB; and blocks of 9 to 20 confidently wrong bytes among bits all of magnitude 40..127:
//     the search must claim no wrong codeword.  The rule bounds that chance by 2^-49 a searched
//     block (soft_decoder.h), so any wrong claim in these 10^5-block sets is a fault; a soft
//     decoder that delivers wrong data only where hard decoding does is never worse than it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "awgn_channel.h"
#include "rs204/rs204.h"
#include "statistics_support.h"

namespace {

using namespace statistics_test;

constexpr std::size_t PACKET = RS204_PACKET_BYTES;
constexpr std::size_t BLOCK = RS204_BLOCK_BYTES;
constexpr std::size_t SOFT = RS204_SOFT_BITS;
constexpr std::size_t CHUNK = 1'000;

enum class counter { blocks, hard_failed, hard_wrong, soft_failed, search_wrong, unlike_hard, COUNTERS };
using tally = statistics_test::tally<counter>;

struct chunk_buffers {
    std::vector<uint8_t> packets = std::vector<uint8_t>(CHUNK * PACKET), blocks = std::vector<uint8_t>(CHUNK * BLOCK),
                         received = std::vector<uint8_t>(CHUNK * BLOCK), hard = std::vector<uint8_t>(CHUNK * BLOCK),
                         hard_out = std::vector<uint8_t>(CHUNK * PACKET),
                         soft_out = std::vector<uint8_t>(CHUNK * PACKET);
    std::vector<int8_t> llrs = std::vector<int8_t>(CHUNK * SOFT), hard_status = std::vector<int8_t>(CHUNK),
                        soft_status = std::vector<int8_t>(CHUNK);
};

// Fills buf.llrs for the sent blocks in buf.blocks.
using soft_channel = void (*)(chunk_buffers &buf, splitmix64 &random, double parameter);

double uniform01(splitmix64 &random) { return static_cast<double>(random.next() >> 11) * 0x1.0p-53; }

void write_bits(const uint8_t *bytes, int8_t *llr, splitmix64 &random, int low, int high) {
    for (std::size_t b = 0; b < SOFT; b++) {
        const int a = low + static_cast<int>(random.next() % static_cast<uint64_t>(high - low + 1));
        llr[b] = static_cast<int8_t>(((bytes[b / 8] >> (7 - b % 8)) & 1) ? -a : a);
    }
}

// Each byte replaced by another value at the rate `parameter`, every bit at magnitude 40.
void byte_errors_one_magnitude(chunk_buffers &buf, splitmix64 &random, double parameter) {
    for (std::size_t b = 0; b < CHUNK; b++) {
        uint8_t *received = &buf.received[b * BLOCK];
        std::memcpy(received, &buf.blocks[b * BLOCK], BLOCK);
        for (std::size_t i = 0; i < BLOCK; i++)
            if (uniform01(random) < parameter) received[i] ^= static_cast<uint8_t>(1 + random.next() % 255);
        write_bits(received, &buf.llrs[b * SOFT], random, 40, 40);
    }
}

// BPSK over Gaussian noise at 6.5 dB, the soft bits quantized to `parameter` bits: the sign and
// parameter - 1 bits of magnitude, levels 1.. uniform in |L| a step of 60 / levels apart (60: the
// mean |L| at this level, in the channel's units of 4 L).
void quantized_gaussian(chunk_buffers &buf, splitmix64 &random, double parameter) {
    static const rs204::channel::awgn_channel channel(6.5);
    const int levels = 1 << (static_cast<int>(parameter) - 1);
    const auto uniform = [&random] { return random.next(); };
    for (std::size_t b = 0; b < CHUNK; b++) {
        int8_t *llr = &buf.llrs[b * SOFT];
        channel.soft_bits(&buf.blocks[b * BLOCK], llr, uniform);
        for (std::size_t i = 0; i < SOFT; i++) {
            const int level = std::min(levels, 1 + std::abs(int{llr[i]}) * levels / 60);
            llr[i] = static_cast<int8_t>(llr[i] < 0 ? -level : level);
        }
    }
}

// 9 to 20 bytes replaced by other values, every bit at a magnitude of 40..127: no weak bit.
void confident_wrong_bytes(chunk_buffers &buf, splitmix64 &random, double) {
    for (std::size_t b = 0; b < CHUNK; b++) {
        uint8_t *received = &buf.received[b * BLOCK];
        std::memcpy(received, &buf.blocks[b * BLOCK], BLOCK);
        const int wrong = 9 + static_cast<int>(random.next() % 12);
        for (int e = 0; e < wrong; e++)
            received[random.next() % BLOCK] ^= static_cast<uint8_t>(1 + random.next() % 255);
        write_bits(received, &buf.llrs[b * SOFT], random, 40, 127);
    }
}

tally measure(soft_channel channel, double parameter, std::size_t blocks, uint64_t seed) {
    return run_chunks<tally, chunk_buffers>(blocks / CHUNK, [&](std::size_t c, chunk_buffers &buf, tally &chunk) {
        splitmix64 random{seed ^ (0x9E3779B9ULL * (c + 1))};
        fill_random(random, buf.packets.data(), buf.packets.size());
        rs204_encode_many(RS204_NATIVE, buf.blocks.data(), buf.packets.data(), CHUNK);
        channel(buf, random, parameter);
        rs204::channel::hard_decisions(buf.llrs.data(), buf.hard.data(), CHUNK);
        rs204_decode_many(RS204_NATIVE, buf.hard_out.data(), buf.hard.data(), CHUNK, buf.hard_status.data());
        rs204_decode_many_soft(RS204_NATIVE, buf.soft_out.data(), buf.llrs.data(), CHUNK, buf.soft_status.data());
        for (std::size_t b = 0; b < CHUNK; b++) {
            const uint8_t *sent = &buf.packets[b * PACKET];
            const bool hard_failed = buf.hard_status[b] < 0;
            chunk[counter::hard_failed] += hard_failed;
            chunk[counter::hard_wrong] += !hard_failed && std::memcmp(&buf.hard_out[b * PACKET], sent, PACKET) != 0;
            chunk[counter::soft_failed] += buf.soft_status[b] < 0;
            chunk[counter::search_wrong] +=
                hard_failed && buf.soft_status[b] >= 0 && std::memcmp(&buf.soft_out[b * PACKET], sent, PACKET) != 0;
            chunk[counter::unlike_hard] +=
                buf.soft_status[b] != buf.hard_status[b] ||
                std::memcmp(&buf.soft_out[b * PACKET], &buf.hard_out[b * PACKET], PACKET) != 0;
        }
        chunk[counter::blocks] += CHUNK;
    });
}

void print(const char *what, const tally &t) {
    std::printf("  %-40s %7llu blocks: hard failed %7llu, wrong %llu; soft failed %7llu, search wrong %llu\n", what,
                static_cast<unsigned long long>(t[counter::blocks]),
                static_cast<unsigned long long>(t[counter::hard_failed]),
                static_cast<unsigned long long>(t[counter::hard_wrong]),
                static_cast<unsigned long long>(t[counter::soft_failed]),
                static_cast<unsigned long long>(t[counter::search_wrong]));
}

TEST(SoftStatistics, OneMagnitudeDecodesAsHard) {
    for (const double rate : {1e-2, 2e-2, 3e-2, 4e-2, 5e-2}) {
        const tally t = measure(byte_errors_one_magnitude, rate, 20'000, 0xC0DE31ULL);
        char what[64];
        std::snprintf(what, sizeof what, "byte errors at %.0e, +-40", rate);
        print(what, t);
        EXPECT_EQ(t[counter::unlike_hard], 0u) << rate;
        EXPECT_GT(t[counter::hard_failed], 0u) << rate;
    }
}

TEST(SoftStatistics, QuantizedAndConfidentWrongBitsClaimNothingWrong) {
    for (const int bits : {1, 2, 3}) {
        const tally t = measure(quantized_gaussian, bits, 100'000, 0x0B175ULL + static_cast<unsigned>(bits));
        char what[64];
        std::snprintf(what, sizeof what, "6.5 dB quantized to %d bits", bits);
        print(what, t);
        EXPECT_EQ(t[counter::search_wrong], 0u) << bits;
        EXPECT_LE(t[counter::soft_failed], t[counter::hard_failed]);
        if (bits == 1) {
            EXPECT_EQ(t[counter::unlike_hard], 0u);
        }
    }
    const tally t = measure(confident_wrong_bytes, 0, 20'000, 0xADFE55ULL);
    print("9..20 confident wrong bytes", t);
    EXPECT_EQ(t[counter::search_wrong], 0u);
}

}  // namespace
