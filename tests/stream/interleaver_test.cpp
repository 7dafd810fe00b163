// SPDX-License-Identifier: MIT
// The interleaver delays branch j by j blocks, the pair restores any stream exactly after the
// latency, the sync bytes keep their cadence, and a 96-byte burst leaves at most 8 bytes in a block;
// the receiving de-interleaver gives back the data from its first byte, and says where each of its
// bytes was sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "interleaver.h"

namespace {

using rs204::stream::convolutional_interleaver;
using rs204::stream::interleave_latency;
using direction = convolutional_interleaver::direction;
// 204 = 12 * 17, so a given position in a block falls on the same of the 12 branches in each
// block, and byte 0 on branch 0.
constexpr std::size_t block = 204;

std::vector<std::uint8_t> random_stream(std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> out(bytes);
    for (std::uint8_t &b : out) b = static_cast<std::uint8_t>(random());
    // Marks the start of each block with the transport sync byte, which the cadence check looks
    // for after interleaving.
    for (std::size_t i = 0; i < bytes; i += block) out[i] = 0x47;
    return out;
}

// Passes bytes through in pieces of `chunk` bytes (in place), then flushes when asked.
std::vector<std::uint8_t> pass(convolutional_interleaver &stage, std::vector<std::uint8_t> bytes, std::size_t chunk,
                               bool flush) {
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        const std::size_t n = std::min(chunk, bytes.size() - at);
        // Input and output are the same span, so this also tests processing in place. The last
        // piece may be shorter.
        stage.process(std::span(bytes.data() + at, n), std::span(bytes.data() + at, n));
    }
    if (flush) {
        // flush writes exactly interleave_latency bytes, so the room is made first and the span
        // covers the new tail.
        bytes.resize(bytes.size() + interleave_latency);
        stage.flush(std::span<std::uint8_t, interleave_latency>(bytes.data() + bytes.size() - interleave_latency,
                                                               interleave_latency),
                    RS204_NATIVE);
    }
    return bytes;
}

TEST(Interleaver, BranchJDelaysByJBlocksAndTheDeinterleaverByElevenMinusJ) {
    // The positions fall on branches 0, 1, 11, 0, 1, 4 and 11, in the first block and in later
    // ones.
    for (const std::size_t position : {0u, 1u, 11u, 12u, 205u, 1000u, 2243u}) {
        // The longest delay is 11 blocks, so 12 blocks after the impulse leave room for it to come
        // out without a flush.
        std::vector<std::uint8_t> impulse(position + 12 * block, 0);
        impulse[position] = 1;
        const std::size_t branch = position % 12;
        for (const direction which : {direction::interleave, direction::deinterleave}) {
            convolutional_interleaver stage(which);
            const std::vector<std::uint8_t> out = pass(stage, impulse, 100, false);
            // Position 1000 is on branch 4: interleaving delays it by 4 * 204 = 816 bytes,
            // de-interleaving by 7 * 204 = 1428. The two add up to 2244 on any branch, the latency
            // of the pair.
            const std::size_t delay = (which == direction::interleave ? branch : 11 - branch) * block;
            const auto one = std::find(out.begin(), out.end(), 1);
            ASSERT_NE(one, out.end()) << position;
            EXPECT_EQ(static_cast<std::size_t>(one - out.begin()), position + delay) << position;
            // Also rules out a copy of the byte, or a 1 in the start-up fill.
            EXPECT_EQ(std::count(out.begin(), out.end(), 1), 1);
        }
    }
}

TEST(Interleaver, FlushedStreamDeinterleavesToTheSameBlocksAfterTheLatency) {
    struct shape {
        std::size_t blocks, chunk;
    };
    // Covers a flush with no data, block counts at and just above the 11 blocks of latency, and
    // pieces from one byte to many blocks.
    for (const shape s : {shape{0, 1}, shape{1, 7}, shape{11, 204}, shape{12, 1000}, shape{50, 1}, shape{50, 5000},
                          shape{300, 4099}}) {
        const std::vector<std::uint8_t> blocks = random_stream(s.blocks * block, static_cast<unsigned>(s.blocks));
        convolutional_interleaver interleave(direction::interleave), deinterleave(direction::deinterleave);
        const std::vector<std::uint8_t> sent = pass(interleave, blocks, s.chunk, true);
        ASSERT_EQ(sent.size(), blocks.size() + interleave_latency);
        // Sync bytes sit on branch 0 and are not delayed. The loop runs over the flushed tail too,
        // so the padding must carry 0x47 at each block start.
        for (std::size_t i = 0; i < sent.size(); i += block) EXPECT_EQ(sent[i], 0x47) << "sync byte cadence at " << i;
        // The receiver's pieces are 3 bytes longer than the sender's, so the two stages are cut at
        // different places.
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
        // Starting 20 blocks in keeps the burst clear of the start-up fill, and the 204 starts try
        // each alignment to a block.
        for (std::size_t start = 20 * block; start < 21 * block; ++start) {
            std::vector<std::uint8_t> sent(blocks * block + interleave_latency, 0);
            // The stage only moves bytes, so a 1 in a stream of zeros marks a byte the burst hit,
            // and counting ones in a block counts its errors.
            for (std::size_t i = start; i < start + length; ++i) sent[i] = 1;
            convolutional_interleaver deinterleave(direction::deinterleave);
            const std::vector<std::uint8_t> received = pass(deinterleave, sent, 4096, false);
            for (std::size_t b = 0; b < received.size() / block; ++b)
                worst = std::max<std::size_t>(worst, static_cast<std::size_t>(std::count(
                                                         received.begin() + static_cast<std::ptrdiff_t>(b * block),
                                                         received.begin() + static_cast<std::ptrdiff_t>((b + 1) * block), 1)));
        }
        // 96 consecutive bytes touch each of the 12 branches 8 times, and in one stretch of 204
        // the branches carry bytes of 12 different blocks. The 97th byte comes back to a branch
        // already hit 8 times, hence 9: the bound is exact.
        EXPECT_EQ(worst, length == 96 ? 8u : 9u) << "burst of " << length;
    }
}

// Two flushed streams cut together: between the first's blocks and the second's, the
// de-interleaver gives 11 blocks of the first's padding mixed with the second's start-up fill.
// None of them may decode to anything but a null packet (PID 0x1FFF), in either layout.
TEST(Interleaver, ACutBetweenTwoFlushedStreamsGivesNoPacketButNullPackets) {
    for (const rs204_layout layout : {RS204_NATIVE, RS204_CONVENTIONAL}) {
        std::vector<std::uint8_t> sent;
        std::vector<std::uint8_t> first;
        for (unsigned seed : {1u, 2u}) {
            std::vector<std::uint8_t> blocks = random_stream(40 * block, seed);
            // Encodes in place: the first 188 bytes of each block are the packet.
            for (std::size_t i = 0; i < blocks.size(); i += block) rs204_encode(layout, &blocks[i], &blocks[i]);
            if (seed == 1) first = blocks;
            convolutional_interleaver interleave(direction::interleave);
            // Not flushed by pass, which uses the native layout for its padding; here the padding
            // must be in the layout under test.
            std::vector<std::uint8_t> part = pass(interleave, blocks, 1000, false);
            part.resize(part.size() + interleave_latency);
            interleave.flush(std::span<std::uint8_t, interleave_latency>(part.data() + part.size() - interleave_latency,
                                                                         interleave_latency),
                             layout);
            sent.insert(sent.end(), part.begin(), part.end());
        }
        // One de-interleaver takes both streams without a restart, so bytes of both meet in its
        // delay lines.
        rs204::stream::deinterleaver receive;
        const std::span<std::uint8_t> received = receive.process(sent);
        ASSERT_TRUE(std::equal(first.begin(), first.end(), received.begin()));
        // The first stream's 40 blocks are followed by 11 blocks of latency, so blocks 40 to 50
        // are the mixed ones.
        for (std::size_t b = 40; b < 40 + 11; ++b) {
            std::array<std::uint8_t, 188> packet;
            // A block that fails to decode is an accepted outcome; only those that decode have to
            // be null packets.
            if (rs204_decode(layout, packet.data(), &received[b * block]) < 0) continue;
            EXPECT_EQ(packet[0], 0x47) << "block " << b;
            // The PID is 13 bits, the low 5 of byte 1 and the whole of byte 2, so 0x1FFF needs
            // 0x1F and 0xFF there.
            EXPECT_EQ((packet[1] & 0x1F) << 8 | packet[2], 0x1FFF) << "block " << b;
        }
    }
}

TEST(Interleaver, RefusesSpansOfDifferentSizes) {
    convolutional_interleaver stage(direction::interleave);
    std::vector<std::uint8_t> in(10), out(9);
    EXPECT_THROW(stage.process(in, out), std::invalid_argument);
    // The sizes must be checked before the stage moves on, so a refused call leaves the count at
    // 0.
    EXPECT_EQ(stage.bytes_processed(), 0u);
}

TEST(Deinterleaver, GivesBackExactlyTheBlocksSentFromTheirFirstByteInAnyPieces) {
    struct shape {
        std::size_t blocks, chunk;
    };
    for (const shape s : {shape{0, 100}, shape{1, 7}, shape{11, 204}, shape{12, 2244}, shape{40, 1}, shape{300, 4099}}) {
        const std::vector<std::uint8_t> blocks = random_stream(s.blocks * block, static_cast<unsigned>(s.blocks) + 7);
        convolutional_interleaver interleave(direction::interleave);
        std::vector<std::uint8_t> sent = pass(interleave, blocks, 4096, true);
        rs204::stream::deinterleaver receive;
        std::vector<std::uint8_t> received;
        for (std::size_t at = 0; at < sent.size(); at += s.chunk) {
            // The span returned can be shorter than the piece, or empty, while the start-up fill
            // is being dropped.
            const std::span<std::uint8_t> data =
                receive.process(std::span(sent.data() + at, std::min(s.chunk, sent.size() - at)));
            received.insert(received.end(), data.begin(), data.end());
        }
        // Compares the size as well: N + 2244 bytes go in and 2244 are dropped, so N come out.
        // With 0 blocks nothing does.
        EXPECT_EQ(received, blocks) << s.blocks << " blocks in pieces of " << s.chunk;
        EXPECT_EQ(receive.fill_dropped(), interleave_latency);
    }
    rs204::stream::deinterleaver receive;
    std::vector<std::uint8_t> early(100, 0x55);
    EXPECT_TRUE(receive.process(early).empty()) << "the first bytes out are fill";
    EXPECT_EQ(receive.fill_dropped(), 100u);
}

TEST(Deinterleaver, InterleavedPositionNamesWhereEachDataByteWasSent) {
    const std::vector<std::uint8_t> blocks = random_stream(40 * block, 11);
    convolutional_interleaver interleave(direction::interleave);
    // The flush is needed because the last data bytes leave the interleaver up to 11 blocks late.
    const std::vector<std::uint8_t> sent = pass(interleave, blocks, 1000, true);
    // Byte k is sent (k % 12) * 204 bytes later than its own place: byte 205 is on branch 1 and
    // goes out at 205 + 204 = 409.
    for (std::size_t k = 0; k < blocks.size(); ++k)
        ASSERT_EQ(sent[static_cast<std::size_t>(rs204::stream::interleaved_position(k))], blocks[k]) << "data byte " << k;

    // Side information kept per byte of the sent stream comes back beside its data bytes.
    for (const std::size_t offset : {0u, 1u, 204u, 2243u, 5000u, 38u * 204u}) {
        std::vector<std::uint8_t> gathered(block);
        rs204::stream::gather_deinterleaved(sent, offset, gathered);
        EXPECT_TRUE(std::equal(gathered.begin(), gathered.end(), blocks.begin() + static_cast<std::ptrdiff_t>(offset)))
            << "from " << offset;
    }
    std::vector<std::uint8_t> untouched(block, 0xAA);
    // Block 39 has its branch 11 bytes in sent block 39 + 11 = 50, and the cut keeps only blocks 0
    // to 49. Block 38 needs nothing beyond block 49 and can still be gathered.
    const std::span<const std::uint8_t> cut(sent.data(), 39 * block + interleave_latency);  // the last block's bytes not all there
    EXPECT_THROW(rs204::stream::gather_deinterleaved(cut, 39 * block, untouched), std::out_of_range);
    // The range has to be checked before the first write, so a refused call leaves the output as
    // it was.
    EXPECT_EQ(std::count(untouched.begin(), untouched.end(), 0xAA), static_cast<std::ptrdiff_t>(block));
    EXPECT_NO_THROW(rs204::stream::gather_deinterleaved(cut, 38 * block, untouched));
}

}  // namespace
