// SPDX-License-Identifier: MIT
// The interleaver delays branch j by j blocks, the pair restores any stream exactly after the
// latency, the sync bytes keep their cadence, and a 96-byte burst leaves at most 8 bytes in a block.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "interleaver.h"

namespace {

using rs204::stream::convolutional_interleaver;
using rs204::stream::interleave_latency;
using direction = convolutional_interleaver::direction;
constexpr std::size_t block = 204;

std::vector<std::uint8_t> random_stream(std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> out(bytes);
    for (std::uint8_t &b : out) b = static_cast<std::uint8_t>(random());
    for (std::size_t i = 0; i < bytes; i += block) out[i] = 0x47;
    return out;
}

// Passes bytes through in pieces of `chunk` bytes (in place), then flushes when asked.
std::vector<std::uint8_t> pass(convolutional_interleaver &stage, std::vector<std::uint8_t> bytes, std::size_t chunk,
                               bool flush) {
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        const std::size_t n = std::min(chunk, bytes.size() - at);
        stage.process(std::span(bytes.data() + at, n), std::span(bytes.data() + at, n));
    }
    if (flush) {
        bytes.resize(bytes.size() + interleave_latency);
        stage.flush(std::span<std::uint8_t, interleave_latency>(bytes.data() + bytes.size() - interleave_latency,
                                                               interleave_latency));
    }
    return bytes;
}

TEST(Interleaver, BranchJDelaysByJBlocksAndTheDeinterleaverByElevenMinusJ) {
    for (const std::size_t position : {0u, 1u, 11u, 12u, 205u, 1000u, 2243u}) {
        std::vector<std::uint8_t> impulse(position + 12 * block, 0);
        impulse[position] = 1;
        const std::size_t branch = position % 12;
        for (const direction which : {direction::interleave, direction::deinterleave}) {
            convolutional_interleaver stage(which);
            const std::vector<std::uint8_t> out = pass(stage, impulse, 100, false);
            const std::size_t delay = (which == direction::interleave ? branch : 11 - branch) * block;
            const auto one = std::find(out.begin(), out.end(), 1);
            ASSERT_NE(one, out.end()) << position;
            EXPECT_EQ(static_cast<std::size_t>(one - out.begin()), position + delay) << position;
            EXPECT_EQ(std::count(out.begin(), out.end(), 1), 1);
        }
    }
}

TEST(Interleaver, FlushedStreamDeinterleavesToTheSameBlocksAfterTheLatency) {
    struct shape {
        std::size_t blocks, chunk;
    };
    for (const shape s : {shape{0, 1}, shape{1, 7}, shape{11, 204}, shape{12, 1000}, shape{50, 1}, shape{50, 5000},
                          shape{300, 4099}}) {
        const std::vector<std::uint8_t> blocks = random_stream(s.blocks * block, static_cast<unsigned>(s.blocks));
        convolutional_interleaver interleave(direction::interleave), deinterleave(direction::deinterleave);
        const std::vector<std::uint8_t> sent = pass(interleave, blocks, s.chunk, true);
        ASSERT_EQ(sent.size(), blocks.size() + interleave_latency);
        for (std::size_t i = 0; i < sent.size(); i += block) EXPECT_EQ(sent[i], 0x47) << "sync byte cadence at " << i;
        const std::vector<std::uint8_t> received = pass(deinterleave, sent, s.chunk + 3, false);
        EXPECT_TRUE(std::equal(blocks.begin(), blocks.end(), received.begin() + interleave_latency))
            << s.blocks << " blocks in pieces of " << s.chunk;
        EXPECT_EQ(interleave.bytes_processed(), sent.size());
    }
}

TEST(Interleaver, BurstOf96BytesLeavesAtMost8ChangedBytesInAnyBlock) {
    const std::size_t blocks = 60;
    for (const std::size_t length : {96u, 97u}) {
        std::size_t worst = 0;
        for (std::size_t start = 20 * block; start < 21 * block; ++start) {
            std::vector<std::uint8_t> sent(blocks * block + interleave_latency, 0);
            for (std::size_t i = start; i < start + length; ++i) sent[i] = 1;
            convolutional_interleaver deinterleave(direction::deinterleave);
            const std::vector<std::uint8_t> received = pass(deinterleave, sent, 4096, false);
            for (std::size_t b = 0; b < received.size() / block; ++b)
                worst = std::max<std::size_t>(worst, static_cast<std::size_t>(std::count(
                                                         received.begin() + static_cast<std::ptrdiff_t>(b * block),
                                                         received.begin() + static_cast<std::ptrdiff_t>((b + 1) * block), 1)));
        }
        EXPECT_EQ(worst, length == 96 ? 8u : 9u) << "burst of " << length;
    }
}

TEST(Interleaver, RefusesSpansOfDifferentSizes) {
    convolutional_interleaver stage(direction::interleave);
    std::vector<std::uint8_t> in(10), out(9);
    EXPECT_THROW(stage.process(in, out), std::invalid_argument);
    EXPECT_EQ(stage.bytes_processed(), 0u);
}

}  // namespace
