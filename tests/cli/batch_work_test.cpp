// SPDX-License-Identifier: MIT
// Decoding a batch: outcomes, --keep-parity and --mark-tei, on both layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "batch_work.h"
#include "byte_channel.h"
#include "packet_marking.h"

namespace {

using namespace rs204::cli;
using rs204::stream::sync_byte;
using rs204::stream::transport_error_indicator;

constexpr std::size_t P = RS204_PACKET_BYTES, B = RS204_BLOCK_BYTES;

// sent is what a correct decode gives back with its parity, received what the tests feed in. The
// first P bytes of a block are its packet, so packet i is compared with the bytes from i * B on.
struct stream_of_blocks {
    std::vector<std::uint8_t> packets, sent, received;
    std::vector<std::size_t> changes;  // bytes changed in each block
};

// Packets starting with the sync byte (but packet 3), encoded; block i gets changes[i] changed
// bytes at positions 2, 5, 8, ..., and block 5 also loses its sync byte: blocks 4, 5 and 7 are
// beyond correction, and 4 and 7 still start with the sync byte.
stream_of_blocks make_stream(rs204_layout layout) {
    stream_of_blocks s;
    // Both sides of the limit of 8 changed bytes: 8 is the most that is corrected, 12 the least
    // here that is not.
    s.changes = {0, 1, 8, 0, 12, 20, 3, 30};
    const std::size_t n = s.changes.size();
    s.packets.resize(n * P);
    for (std::size_t i = 0; i < s.packets.size(); ++i) s.packets[i] = static_cast<std::uint8_t>(i * 13 + 5);
    for (std::size_t i = 0; i < n; ++i) {
        s.packets[i * P] = i == 3 ? 0x12 : sync_byte;
        s.packets[i * P + 1] = 0x01;  // indicator clear
    }
    s.sent.resize(n * B);
    encode_batch(layout, s.packets, s.sent, n);
    s.received = s.sent;
    // XOR with a value other than 0 changes the byte for certain. The longest case ends at byte 2
    // + 3 * 29 = 89, so this loop leaves the sync byte, the indicator's byte and the parity
    // untouched.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < s.changes[i]; ++k) s.received[i * B + 2 + 3 * k] ^= 0x5A;
    s.received[5 * B] = 0x00;
    return s;
}

class DecodeBatchLayouts : public testing::TestWithParam<rs204_layout> {};

TEST_P(DecodeBatchLayouts, CorrectsCountsAndMarksEveryUncorrectablePacketRestoringItsSyncByte) {
    const rs204_layout layout = GetParam();
    const stream_of_blocks s = make_stream(layout);
    const std::size_t n = s.changes.size();
    for (const bool mark : {false, true}) {
        std::vector<std::uint8_t> out(n * P);
        tally counts;
        // The fields are the layout, keep parity, mark, and any payload allowed. With the last one
        // true, packet 3 passes as good although it starts with 0x12.
        decode_batch({layout, false, mark, true}, s.received, out, n, counts);
        EXPECT_EQ(counts.uncorrectable, 3u);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t *got = &out[i * P];
            const bool beyond = s.changes[i] > 8;
            if (!beyond) {
                EXPECT_EQ(std::memcmp(got, &s.packets[i * P], P), 0) << "block " << i;
                continue;
            }
            // Uncorrectable: the data as received; when marking, the indicator set and the sync
            // byte back (block 5 lost it).
            const std::uint8_t *as_received = &s.received[i * B];
            // Byte 1 was not changed on the way, so 0x01 comes back, with the indicator's bit
            // added when marking.
            EXPECT_EQ(got[1], mark ? (as_received[1] | transport_error_indicator) : as_received[1]) << "block " << i;
            EXPECT_EQ(std::memcmp(got + 2, as_received + 2, P - 2), 0) << "block " << i;
            EXPECT_EQ(got[0], mark ? sync_byte : as_received[0]) << "block " << i;
        }
        EXPECT_EQ(counts.marked, mark ? 3u : 0u);
    }
}

TEST_P(DecodeBatchLayouts, KeepParityGivesBackTheSentBlocksAndCheckCountsTheSame) {
    const rs204_layout layout = GetParam();
    const stream_of_blocks s = make_stream(layout);
    const std::size_t n = s.changes.size();
    std::vector<std::uint8_t> out(n * B);
    tally kept, checked, decoded;
    decode_batch({layout, true, false, true}, s.received, out, n, kept);
    for (std::size_t i = 0; i < n; ++i) {
        // The comparison covers the parity too; a block beyond correction must come through byte
        // for byte as received.
        const std::uint8_t *expected = s.changes[i] > 8 ? &s.received[i * B] : &s.sent[i * B];
        EXPECT_EQ(std::memcmp(&out[i * B], expected, B), 0) << "block " << i;
    }
    // check_batch works on a copy, which leaves s.received as it was for the decode after it.
    std::vector<std::uint8_t> in_place = s.received, packets(n * P);
    check_batch({layout, false, false, true}, in_place, n, checked);
    decode_batch({layout, false, false, true}, s.received, packets, n, decoded);
    EXPECT_EQ(kept.by_corrections, checked.by_corrections);
    EXPECT_EQ(kept.uncorrectable, checked.uncorrectable);
    EXPECT_EQ(decoded.by_corrections, checked.by_corrections);
    EXPECT_EQ(checked.by_corrections[0], 2u);  // blocks 0 and 3
    // Each block falls in one class: 2 clean, 3 corrected (1, 2 and 6) and 3 uncorrectable (4, 5
    // and 7) make 8.
    EXPECT_EQ(checked.corrected() + checked.by_corrections[0] + checked.uncorrectable, n);
}

// Unless any payload is allowed, a block that decodes to data without the sync byte (packet 3
// here, sent so) is not a transport packet: counted apart, marked, and counted the same by check.
TEST_P(DecodeBatchLayouts, ADecodedPacketWithoutTheSyncByteIsNotATransportPacket) {
    const rs204_layout layout = GetParam();
    const stream_of_blocks s = make_stream(layout);
    const std::size_t n = s.changes.size();
    std::vector<std::uint8_t> out(n * P), in_place = s.received;
    tally decoded, checked;
    // The fourth field is left out here, which turns the sync byte check on.
    decode_batch({layout, false, true}, s.received, out, n, decoded);
    check_batch({layout}, in_place, n, checked);
    for (const tally *t : {&decoded, &checked}) {
        EXPECT_EQ(t->not_transport_packets, 1u);
        EXPECT_EQ(t->uncorrectable, 3u);
        EXPECT_EQ(t->blocks(), n);
    }
    // The three uncorrectable blocks and packet 3, whose 0x12 marking replaces with the sync byte.
    EXPECT_EQ(decoded.marked, 4u);
    EXPECT_EQ(out[3 * P], sync_byte);
    EXPECT_EQ(out[3 * P + 1], 0x01 | transport_error_indicator);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DecodeBatchLayouts, testing::Values(RS204_NATIVE, RS204_CONVENTIONAL));

TEST(CorruptBatch, DependsOnlyOnSeedAndBlockNumberNotOnBatching) {
    const std::size_t n = 500;
    std::vector<std::uint8_t> blocks(n * 204);
    for (std::size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<std::uint8_t>(i);
    // In runs of 3, a run may go on into the next block, so the first block of a batch can hold
    // the end of a run begun in the batch before, and must come out the same without that batch at
    // hand.
    const rs204::channel::channel_config config{rs204::channel::channel_config::mode::rate, 0.05, 0, 3, 77};
    std::vector<std::uint8_t> whole(blocks.size()), pieces(blocks.size());
    tally one, split;
    corrupt_batch(config, blocks, whole, n, 0, one);
    for (std::size_t first = 0; first < n;) {
        // Sizes go 1, 2, 4, 8, 3, 6, ... so the cuts fall unevenly; the minimum keeps the last
        // batch within n.
        const std::size_t count = std::min<std::size_t>(n - first, 1 + first % 13);
        corrupt_batch(config, std::span(blocks).subspan(first * 204, count * 204),
                      std::span(pieces).subspan(first * 204, count * 204), count, first, split);
        first += count;
    }
    EXPECT_EQ(whole, pieces);
    // Bytes are added up across the pieces, so those of a run cut by a batch boundary must be
    // counted once.
    EXPECT_EQ(one.injected.bytes, split.injected.bytes);
    std::vector<std::uint8_t> other(blocks.size());
    tally ignored;
    corrupt_batch({rs204::channel::channel_config::mode::rate, 0.05, 0, 3, 78}, blocks, other, n, 0, ignored);
    EXPECT_NE(whole, other);
}

}  // namespace
