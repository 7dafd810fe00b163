// SPDX-License-Identifier: MIT
// The C++ layer: spans of the wrong size, the outcome type, the implementation's name.
#include <gtest/gtest.h>

#include <vector>

#include "engine_test_support.h"
#include "rs204/rs204.hpp"

namespace {

using namespace engine_test;

TEST(CppLayer, NamesTheImplementationAsTheCInterfaceDoes) {
    // The string_view wrapper makes this compare characters; with two plain pointers the check
    // would depend on where the strings are stored.
    EXPECT_EQ(rs204::implementation_name(), std::string_view(rs204_implementation()));
}

TEST(CppLayer, SpansAndOutcomes) {
    using rs204::layout;
    Packet packet{};
    packet[0] = 0x47;
    Block block{};
    rs204::encode(layout::native, block, packet);
    EXPECT_EQ(block, codec_encode(packet));
    // One change falls in the data (byte 3) and one in the parity (byte 200, past the 188 data
    // bytes), so the count of 2 expected below covers both parts of a block.
    block[3] ^= 1;
    block[200] ^= 2;

    Packet out{};
    const rs204::outcome decoded = rs204::decode(layout::native, out, block);
    EXPECT_EQ(out, packet);
    EXPECT_TRUE(decoded.corrected());
    EXPECT_FALSE(decoded.clean());
    EXPECT_FALSE(decoded.uncorrectable());
    EXPECT_EQ(decoded.corrections(), 2);
    EXPECT_EQ(decoded, rs204::outcome(2));

    // This works only because decode wrote to `out` and left `block` damaged: the same two changes
    // are still there to be counted. The call repairs them in place, so the next correct on the
    // same block has to report a clean one with 0 corrections.
    EXPECT_EQ(rs204::correct(layout::native, block), rs204::outcome(2));
    EXPECT_EQ(block, codec_encode(packet));
    const rs204::outcome clean = rs204::correct(layout::native, block);
    EXPECT_TRUE(clean.clean());
    EXPECT_EQ(clean.corrections(), 0);

    Block bad = block;
    // The indexes 5 * i run over 0, 5, ..., 195, all different, so exactly 40 bytes change, far
    // beyond the 8 unknown errors that 16 parity bytes can resolve. Damage this heavy can by
    // chance land within reach of another codeword, which is why the pattern is fixed and the
    // refusal is asserted before the details are looked at.
    for (size_t i = 0; i < 40; i++) bad[5 * i] ^= 0x11;
    const rs204::outcome refused = rs204::correct(layout::native, bad);
    ASSERT_TRUE(refused.uncorrectable()) << "40 changes in this pattern are not correctable";
    EXPECT_EQ(refused.status(), RS204_UNCORRECTABLE);
    // A refusal must count as 0 corrections here, so the negative status kept for uncorrectable
    // blocks can't leak into a sum of corrections.
    EXPECT_EQ(refused.corrections(), 0);
    EXPECT_FALSE(refused.corrected());
}

// Each refused call has one argument of the wrong size while the others fit three blocks. The fill
// values 0x11, 0x22 and 99 differ from one another and from the results expected later, so a
// partial write before the throw would show in the comparisons.
TEST(CppLayer, BatchesRefuseSizesThatAreNotWholeBlocksAndTouchNothing) {
    using rs204::layout;
    std::vector<uint8_t> packets(3 * 188, 0x11);
    std::vector<uint8_t> blocks(3 * 204, 0x22);
    std::vector<int8_t> status(3, 99);
    const std::vector<uint8_t> blocks_before = blocks;
    const std::vector<uint8_t> packets_before = packets;
    const auto bytes = [](std::vector<uint8_t> &v, size_t size) { return std::span<uint8_t>(v.data(), size); };

    EXPECT_THROW(rs204::encode_many(layout::native, blocks, bytes(packets, 3 * 188 - 1)), std::length_error);
    // Both sizes are whole here, but 2 blocks don't match 3 packets: the counts have to agree as
    // well.
    EXPECT_THROW(rs204::encode_many(layout::native, bytes(blocks, 2 * 204), packets), std::length_error);
    EXPECT_THROW(rs204::decode_many(layout::native, packets, bytes(blocks, 3 * 204 + 1)), std::length_error);
    // 4 * 188 - 188 - 1 is 563, one byte short of the 564 that three packets need.
    EXPECT_THROW(rs204::decode_many(layout::native, bytes(packets, 4 * 188 - 188 - 1), blocks), std::length_error);
    EXPECT_THROW(rs204::decode_many(layout::native, packets, blocks, std::span<int8_t>(status.data(), 2)),
                 std::length_error);
    EXPECT_TRUE(blocks == blocks_before);
    EXPECT_TRUE(packets == packets_before);
    EXPECT_EQ(status, std::vector<int8_t>(3, 99));

    // Valid sizes now go through with the same buffers. Decoding writes over the packets that were
    // encoded, so comparing them with the earlier copy checks the whole round trip.
    rs204::encode_many(layout::conventional, blocks, packets);
    EXPECT_EQ(rs204::decode_many(layout::conventional, packets, blocks, status), 0u);
    EXPECT_EQ(status, std::vector<int8_t>(3, 0));
    EXPECT_TRUE(packets == packets_before);
    EXPECT_EQ(rs204::decode_many(layout::conventional, packets, blocks), 0u);
    // Empty spans are a valid batch of zero blocks: nothing is uncorrectable and nothing throws.
    EXPECT_EQ(rs204::decode_many(layout::conventional, {}, std::span<const uint8_t>{}), 0u);
}

TEST(CppLayer, CorrectManyAndInvalidLayouts) {
    using rs204::layout;
    std::vector<uint8_t> packets(2 * 188, 0x33);
    std::vector<uint8_t> blocks(2 * 204);
    rs204::encode_many(layout::native, blocks, packets);
    blocks[5] ^= 1;
    // Byte 190 of the second block is its third parity byte. With one change in each block, the
    // statuses must come out as one correction apiece, not as a total for the batch.
    blocks[204 + 190] ^= 2;
    std::vector<int8_t> status(2);
    EXPECT_EQ(rs204::correct_many(layout::native, blocks, status), 0u);
    EXPECT_EQ(status, (std::vector<int8_t>{1, 1}));
    EXPECT_THROW(rs204::correct_many(layout::native, std::span<uint8_t>(blocks.data(), 203)), std::length_error);

    // A layout value outside the enumeration is an error, never another layout.
    const auto unknown = static_cast<layout>(7);
    const std::vector<uint8_t> before = blocks;
    Packet packet{};
    // Single-block calls report an unknown layout through their result, while the batch calls
    // below throw. The zero packet would encode to something other than the 0x33 data in `blocks`,
    // so a write by this call would show in the comparison with `before`.
    EXPECT_FALSE(rs204::encode(unknown, std::span<uint8_t, 204>(blocks.data(), 204), packet));
    EXPECT_TRUE(rs204::decode(unknown, packet, std::span<const uint8_t, 204>(blocks.data(), 204)).invalid_argument());
    EXPECT_TRUE(rs204::correct(unknown, std::span<uint8_t, 204>(blocks.data(), 204)).invalid_argument());
    EXPECT_THROW(rs204::encode_many(unknown, blocks, packets), std::invalid_argument);
    EXPECT_THROW(rs204::decode_many(unknown, packets, blocks), std::invalid_argument);
    EXPECT_THROW(rs204::correct_many(unknown, blocks), std::invalid_argument);
    EXPECT_TRUE(blocks == before);
    EXPECT_EQ(packet, Packet{});
    EXPECT_EQ(rs204::version(), RS204_VERSION_STRING);
}

}  // namespace

TEST(CppLayer, ErasureOverloads) {
    using rs204::layout;
    std::vector<uint8_t> packets(2 * 188, 0x47);
    std::vector<uint8_t> blocks(2 * 204);
    rs204::encode_many(layout::conventional, blocks, packets);
    const std::vector<uint8_t> sent = blocks;
    std::vector<uint8_t> erased(2 * 204, 0);
    // Bytes 0, 10, ..., 150 of block 0 are inverted and flagged: 16 erasures and no other errors
    // use up all 16 checks, since 16 + 2 * 0 = 16.
    for (size_t b = 0; b < 16; b++) {
        blocks[10 * b] ^= 0xFF;  // block 0: 16 erased bytes
        erased[10 * b] = 1;
    }
    blocks[204 + 3] ^= 1;  // block 1: one erased byte that holds the right value, one changed
    erased[204 + 4] = 1;
    blocks[204 + 200] ^= 9;

    Packet packet{};
    const std::span<const uint8_t, 204> first(blocks.data(), 204), first_flags(erased.data(), 204);
    EXPECT_EQ(rs204::decode(layout::conventional, packet, first, first_flags), rs204::outcome(16));
    EXPECT_TRUE(std::equal(packet.begin(), packet.end(), packets.begin()));
    // Without the flags the same 16 bytes are errors at unknown places, twice the 8 that can be
    // corrected. Block 1 has only two changed bytes and needs no flags, which is why the batch
    // without a map further down counts one uncorrectable block.
    EXPECT_TRUE(rs204::decode(layout::conventional, packet, first).uncorrectable());

    std::vector<uint8_t> out(2 * 188);
    std::vector<int8_t> status(2);
    EXPECT_EQ(rs204::decode_many(layout::conventional, out, blocks, erased, status), 0u);
    // The status counts bytes that changed, not flags: block 1 gives 2 for bytes 3 and 200, and
    // its flagged byte 4, already right, adds nothing.
    EXPECT_EQ(status, (std::vector<int8_t>{16, 2}));
    EXPECT_TRUE(out == packets);
    // The correction runs on a copy because `blocks` has to stay damaged for the calls that
    // follow.
    std::vector<uint8_t> corrected = blocks;
    EXPECT_EQ(rs204::correct_many(layout::conventional, corrected, erased, status), 0u);
    EXPECT_TRUE(corrected == sent);
    Block single{};
    std::copy(blocks.begin() + 204, blocks.end(), single.begin());
    EXPECT_EQ(rs204::correct(layout::conventional, single, std::span<const uint8_t, 204>(erased.data() + 204, 204)),
              rs204::outcome(2));
    EXPECT_TRUE(std::equal(single.begin(), single.end(), sent.begin() + 204));
    // An empty map is no map.
    EXPECT_EQ(rs204::decode_many(layout::conventional, out, blocks, std::span<const uint8_t>{}, status), 1u);

    // Sizes that do not match, an unknown layout, and a map under the output: refused, nothing written.
    const std::vector<uint8_t> before = blocks;
    EXPECT_THROW(rs204::decode_many(layout::conventional, out, blocks, std::span<const uint8_t>(erased.data(), 204)),
                 std::length_error);
    // Two blocks need 408 flags, so 407 is one short.
    EXPECT_THROW(rs204::correct_many(layout::conventional, blocks, std::span<const uint8_t>(erased.data(), 407)),
                 std::length_error);
    EXPECT_THROW(rs204::correct_many(static_cast<layout>(3), blocks, erased), std::invalid_argument);
    EXPECT_TRUE(rs204::correct(static_cast<layout>(3), single, std::span<const uint8_t, 204>(erased.data(), 204))
                    .invalid_argument());
    // The blocks serve as their own erasure map here. Correcting in place would overwrite flags,
    // so the overlap is refused. As `blocks` is still damaged, a correction that ran anyway would
    // show in the last comparison.
    EXPECT_THROW(rs204::correct_many(layout::conventional, blocks, blocks), std::invalid_argument);
    EXPECT_TRUE(blocks == before);
}
