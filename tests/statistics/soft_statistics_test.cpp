// SPDX-License-Identifier: MIT
// Soft-decision decoding measured on its channel: 10^6 seeded blocks of random data sent by
// BPSK over white Gaussian noise at Eb/N0 = 6.5 dB (awgn_channel.h, soft bits 4 L), decoded by
// rs204_decode_many_soft, with the hard decisions decoded by rs204_decode_many beside.
//
// What the counts must show, and why those bounds:
//   * hard decoding fails (or errs) exactly when more than 8 bytes of the hard decision are
//     wrong.  Bits are independent and equally 0 and 1, so a byte is wrong with probability
//     1 - (1 - p)^8, p the channel's hard error probability, and the count of blocks beyond 8
//     wrong bytes is Poisson around its binomial expectation;
//   * the soft decoder recovers the most of those: measured over 3 x 10^6 blocks at this level,
//     it failed on 1.8e-5 of all blocks where hard decoding failed on 6.9e-3.  The test accepts up
//     to 6e-5 (Poisson bounds about a mean of 3 times the measured rate), a loss of most of the
//     gain being what it guards against;
//   * wrong data delivered: hard decoding's rate here is about 7e-3 x 3e-6 (nine changes
//     miscorrected, decoder_statistics_test.cpp), 2e-8 a block, 0.02 in the set; the soft decoder
//     must stay at that level (no wrong decoding was seen in 2.4 x 10^7 blocks from 6.0 dB up), so
//     each may deliver at most 2 (a chance below 2e-6 at a mean of 0.02).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "awgn_channel.h"
#include "rs204/rs204.h"
#include "statistics_support.h"

namespace {

using namespace statistics_test;

constexpr std::size_t PACKET = RS204_PACKET_BYTES;
constexpr std::size_t BLOCK = RS204_BLOCK_BYTES;
constexpr std::size_t SOFT = RS204_SOFT_BITS;
constexpr std::size_t CHUNK = 2'000;
constexpr std::size_t BLOCKS = 1'000'000;
constexpr double EBN0_DB = 6.5;
constexpr uint64_t SEED = 0x50F7DEC0DEULL;

enum class counter { blocks, hard_beyond, hard_wrong, soft_failed, soft_wrong, soft_rescued, COUNTERS };
using tally = statistics_test::tally<counter>;

struct chunk_buffers {
    std::vector<uint8_t> packets = std::vector<uint8_t>(CHUNK * PACKET), blocks = std::vector<uint8_t>(CHUNK * BLOCK),
                         hard = std::vector<uint8_t>(CHUNK * BLOCK), hard_out = std::vector<uint8_t>(CHUNK * PACKET),
                         soft_out = std::vector<uint8_t>(CHUNK * PACKET);
    std::vector<int8_t> llrs = std::vector<int8_t>(CHUNK * SOFT), hard_status = std::vector<int8_t>(CHUNK),
                        soft_status = std::vector<int8_t>(CHUNK);
};

TEST(SoftStatistics, GainAndWrongDecodingsAtOneLevel) {
    const rs204::channel::awgn_channel channel(EBN0_DB);
    const tally t = run_chunks<tally, chunk_buffers>(BLOCKS / CHUNK, [&](std::size_t c, chunk_buffers &buf, tally &chunk) {
        splitmix64 random{SEED ^ (0xC0FFEEULL * (c + 1))};
        const auto uniform = [&random] { return random.next(); };
        fill_random(random, buf.packets.data(), buf.packets.size());
        rs204_encode_many(RS204_NATIVE, buf.blocks.data(), buf.packets.data(), CHUNK);
        for (std::size_t b = 0; b < CHUNK; b++) channel.soft_bits(&buf.blocks[b * BLOCK], &buf.llrs[b * SOFT], uniform);
        rs204::channel::hard_decisions(buf.llrs.data(), buf.hard.data(), CHUNK);
        rs204_decode_many(RS204_NATIVE, buf.hard_out.data(), buf.hard.data(), CHUNK, buf.hard_status.data());
        rs204_decode_many_soft(RS204_NATIVE, buf.soft_out.data(), buf.llrs.data(), CHUNK, buf.soft_status.data());
        for (std::size_t b = 0; b < CHUNK; b++) {
            int wrong_bytes = 0;
            for (std::size_t i = 0; i < BLOCK; i++) wrong_bytes += buf.hard[b * BLOCK + i] != buf.blocks[b * BLOCK + i];
            const uint8_t *sent = &buf.packets[b * PACKET];
            const bool hard_right = std::memcmp(&buf.hard_out[b * PACKET], sent, PACKET) == 0;
            const bool soft_right = std::memcmp(&buf.soft_out[b * PACKET], sent, PACKET) == 0;
            chunk[counter::hard_beyond] += wrong_bytes > 8;
            chunk[counter::hard_wrong] += buf.hard_status[b] >= 0 && !hard_right;
            chunk[counter::soft_failed] += buf.soft_status[b] < 0;
            chunk[counter::soft_wrong] += buf.soft_status[b] >= 0 && !soft_right;
            chunk[counter::soft_rescued] += buf.hard_status[b] < 0 && buf.soft_status[b] >= 0 && soft_right;
        }
        chunk[counter::blocks] += CHUNK;
    });

    const double p = channel.hard_error_probability(), byte_error = 1 - std::pow(1 - p, 8);
    double within = 0;
    for (int k = 0; k <= 8; k++)
        within += binomial(204, k) * std::pow(byte_error, k) * std::pow(1 - byte_error, 204 - k);
    std::printf("  %llu blocks at %.2f dB, bit error rate %.4e\n", static_cast<unsigned long long>(t[counter::blocks]),
                EBN0_DB, p);
    expect_poisson("hard decisions beyond 8 wrong bytes", t[counter::hard_beyond], 1 - within, t[counter::blocks]);
    const poisson_bounds soft_bounds = bounds_for(3 * 1.8e-5 * static_cast<double>(t[counter::blocks]));
    std::printf("  %-44s %8llu   accepted at most %llu\n", "soft decoding failed",
                static_cast<unsigned long long>(t[counter::soft_failed]),
                static_cast<unsigned long long>(soft_bounds.high));
    std::printf("  %-44s %8llu\n", "rescued by the search", static_cast<unsigned long long>(t[counter::soft_rescued]));
    std::printf("  %-44s %8llu / %llu\n", "wrong data, hard / soft",
                static_cast<unsigned long long>(t[counter::hard_wrong]),
                static_cast<unsigned long long>(t[counter::soft_wrong]));
    EXPECT_LE(t[counter::soft_failed], soft_bounds.high);
    EXPECT_GE(t[counter::soft_rescued] + t[counter::soft_failed], t[counter::hard_beyond] - t[counter::hard_wrong]);
    EXPECT_LE(t[counter::hard_wrong], 2u);
    EXPECT_LE(t[counter::soft_wrong], 2u);
}

}  // namespace
