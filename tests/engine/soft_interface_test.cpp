// SPDX-License-Identifier: MIT
// The soft calls' contract through the chosen implementation (run under every RS204_IMPL): bad
// arguments, NULL, n = 0 and overlaps as rs204.h states them, and the C++ layer over them.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "awgn_channel.h"
#include "engine_test_support.h"
#include "raw_layout.h"
#include "rs204/rs204.hpp"

namespace {

using namespace engine_test;

// Checks the public soft-decoding calls against each other rather than against known answers. Each
// test draws seeded soft bits from noisy_soft_blocks, decodes them one way, and compares counts,
// statuses and packet bytes with a second route: hard decoding, another effort, an in-place run,
// single blocks or the C++ wrapper. Refusals are detected with sentinel values placed in the
// buffers beforehand. Buffers are sized per block: SOFT soft bits in, 188 packet bytes out.
constexpr size_t SOFT = RS204_SOFT_BITS;

// n blocks at a level where some need the search.
std::vector<int8_t> noisy_soft_blocks(size_t n, uint32_t seed) {
    // Packet data and noise come from separate engines that carry on from block to block, so the
    // blocks differ from each other while a given n and seed always give the same soft bits.
    std::mt19937 rng(seed);
    std::mt19937_64 noise(seed);
    const rs204::channel::awgn_channel channel(6.0);
    std::vector<int8_t> llrs(n * SOFT);
    for (size_t i = 0; i < n; i++) {
        const Block block = codec_encode(random_packet(rng));
        channel.soft_bits(block.data(), llrs.data() + i * SOFT, noise);
    }
    return llrs;
}

// Sentinels show what a refused call touches: the packets must keep 0x5A, whereas a refused run
// that was given a status array does fill it.
TEST(SoftInterface, InvalidArgumentsAreErrorsThatWriteNothing) {
    const std::vector<int8_t> llrs = noisy_soft_blocks(2, 1);
    std::vector<uint8_t> packets(2 * 188, 0x5A);
    const std::vector<uint8_t> before = packets;
    std::vector<int8_t> status(2, 7);
    // None of these is a layout. The helper makes the single call and then a run of two blocks, so
    // both ways of reporting an error, a status and a count, are covered for each value.
    for (int value : {2, -1, 1000}) {
        int single = 0;
        size_t many = 0;
        call_soft_with_raw_layout(value, packets.data(), llrs.data(), status.data(), &single, &many);
        EXPECT_EQ(single, RS204_INVALID_ARGUMENT) << value;
        EXPECT_EQ(many, RS204_INVALID_COUNT) << value;
        EXPECT_EQ(status, std::vector<int8_t>(2, RS204_INVALID_ARGUMENT));
        EXPECT_TRUE(packets == before);
        // Puts the sentinel back, otherwise the next value's status check would pass on what this
        // call left behind.
        status.assign(2, 7);
    }
    EXPECT_EQ(rs204_decode_soft(RS204_NATIVE, nullptr, llrs.data()), RS204_INVALID_ARGUMENT);
    EXPECT_EQ(rs204_decode_soft(RS204_NATIVE, packets.data(), nullptr), RS204_INVALID_ARGUMENT);
    EXPECT_EQ(rs204_decode_many_soft(RS204_NATIVE, packets.data(), nullptr, 1, status.data()), RS204_INVALID_COUNT);
    EXPECT_EQ(rs204_decode_many_soft(RS204_NATIVE, nullptr, llrs.data(), 1, nullptr), RS204_INVALID_COUNT);
    // An empty run succeeds even with every pointer null: it returns 0 failures, not
    // RS204_INVALID_COUNT.
    EXPECT_EQ(rs204_decode_many_soft(RS204_NATIVE, nullptr, nullptr, 0, nullptr), 0u);
    // A run overlaps its soft bits only from the same start.
    std::vector<int8_t> shared = llrs;
    // With the soft bits starting at 400, the 188 output bytes start at 399, 401 and 588. Each
    // range partly covers the input without sharing its start, and each stays inside the two-block
    // buffer.
    for (std::ptrdiff_t shift : {-1, 1, 188}) {
        auto *out = reinterpret_cast<uint8_t *>(shared.data() + 400 + shift);
        EXPECT_EQ(rs204_decode_many_soft(RS204_NATIVE, out, shared.data() + 400, 1, nullptr), RS204_INVALID_COUNT)
            << shift;
    }
    EXPECT_TRUE(packets == before);
    EXPECT_TRUE(shared == llrs);
}

// The effort bound: sets outside 0..RS204_SOFT_MOST_SETS are refused as bad arguments; 0 sets is
// hard decoding of the hard decisions; the default call is RS204_SOFT_DEFAULT_SETS sets; and a
// deeper search claims every block a shallower one claims, with the same bytes.
TEST(SoftInterface, EffortBound) {
    const size_t n = 300;
    const std::vector<int8_t> llrs = noisy_soft_blocks(n, 4);
    std::vector<uint8_t> packets(n * 188, 0x5A);
    std::vector<int8_t> status(n, 7);
    for (const int sets : {-1, int{RS204_SOFT_MOST_SETS} + 1}) {
        EXPECT_EQ(rs204_decode_many_soft_effort(RS204_NATIVE, packets.data(), llrs.data(), n, sets, status.data()),
                  RS204_INVALID_COUNT);
        // An effort out of range is reported in every status, as a bad layout is, while the
        // packets keep their fill.
        EXPECT_EQ(status, std::vector<int8_t>(n, RS204_INVALID_ARGUMENT));
        EXPECT_EQ(packets, std::vector<uint8_t>(n * 188, 0x5A));
    }
    EXPECT_EQ(rs204_decode_many_soft_effort(RS204_NATIVE, nullptr, nullptr, 0, 512, nullptr), 0u);

    // The baseline for 0 sets: the soft bits are cut to 204 bytes a block and go through the
    // ordinary hard decoder. Packets are compared for failed blocks too, so both routes must leave
    // the same data on failure.
    std::vector<uint8_t> hard(n * 204), hard_packets(n * 188);
    rs204::channel::hard_decisions(llrs.data(), hard.data(), n);
    std::vector<int8_t> hard_status(n);
    const size_t hard_failed = rs204_decode_many(RS204_NATIVE, hard_packets.data(), hard.data(), n, hard_status.data());
    EXPECT_EQ(rs204_decode_many_soft_effort(RS204_NATIVE, packets.data(), llrs.data(), n, 0, status.data()),
              hard_failed);
    EXPECT_EQ(status, hard_status);
    EXPECT_EQ(packets, hard_packets);

    std::vector<uint8_t> default_packets(n * 188);
    std::vector<int8_t> default_status(n);
    const size_t default_failed =
        rs204_decode_many_soft(RS204_NATIVE, default_packets.data(), llrs.data(), n, default_status.data());
    EXPECT_EQ(rs204_decode_many_soft_effort(RS204_NATIVE, packets.data(), llrs.data(), n, RS204_SOFT_DEFAULT_SETS,
                                            status.data()),
              default_failed);
    EXPECT_EQ(status, default_status);
    EXPECT_EQ(packets, default_packets);

    // The chain starts from the hard result, which was just shown to equal 0 sets. Each depth is
    // compared with the one before, so a block claimed at 1 set must keep its status and bytes
    // through 16, 512, 4096 and the maximum.
    std::vector<uint8_t> shallow_packets = hard_packets;
    std::vector<int8_t> shallow_status = hard_status;
    size_t shallow_failed = hard_failed;
    for (const int sets : {1, 16, 512, 4096, int{RS204_SOFT_MOST_SETS}}) {
        SCOPED_TRACE(sets);
        const size_t failed =
            rs204_decode_many_soft_effort(RS204_NATIVE, packets.data(), llrs.data(), n, sets, status.data());
        EXPECT_LE(failed, shallow_failed);
        // Only blocks the shallower search claimed are held fixed; one with a negative status may
        // still be claimed at this depth.
        for (size_t i = 0; i < n; i++)
            if (shallow_status[i] >= 0) {
                ASSERT_EQ(status[i], shallow_status[i]) << i;
                ASSERT_EQ(0, std::memcmp(&packets[188 * i], &shallow_packets[188 * i], 188)) << i;
            }
        shallow_packets = packets;
        shallow_status = status;
        shallow_failed = failed;
    }
    // After the loop shallow_failed is the count at the deepest setting. Requiring strictly fewer
    // failures than hard decoding keeps the test from passing with a search that never finds
    // anything.
    EXPECT_LT(shallow_failed, hard_failed);
}

TEST(SoftInterface, InPlaceAndOverlappingSingleBlocksDecodeAsApart) {
    const size_t n = 40;
    const std::vector<int8_t> llrs = noisy_soft_blocks(n, 2);
    std::vector<uint8_t> packets(n * 188);
    std::vector<int8_t> status(n);
    const size_t failed = rs204_decode_many_soft(RS204_CONVENTIONAL, packets.data(), llrs.data(), n, status.data());
    std::vector<int8_t> in_place = llrs;
    std::vector<int8_t> in_place_status(n);
    // Output and input share a start, which a run accepts. Packet i ends at byte 188 * (i + 1) and
    // block i starts at SOFT * i, so writing in block order never reaches soft bits of a later
    // block: packet 1 ends at 376, still within block 0.
    EXPECT_EQ(rs204_decode_many_soft(RS204_CONVENTIONAL, reinterpret_cast<uint8_t *>(in_place.data()), in_place.data(),
                                     n, in_place_status.data()),
              failed);
    EXPECT_EQ(in_place_status, status);
    EXPECT_EQ(0, std::memcmp(in_place.data(), packets.data(), n * 188));
    // The statuses are optional; without them the run must still return the same failure count.
    EXPECT_EQ(rs204_decode_many_soft(RS204_CONVENTIONAL, packets.data(), llrs.data(), n, nullptr), failed);

    for (size_t i = 0; i < n; i++) {
        // The packet written over the middle of its own soft bits.
        std::vector<int8_t> block(llrs.begin() + static_cast<std::ptrdiff_t>(i * SOFT),
                                  llrs.begin() + static_cast<std::ptrdiff_t>((i + 1) * SOFT));
        // Bytes 700 to 887 lie inside the block's own soft bits. A single call must accept this,
        // though a run of one block refuses an output that starts off its input, so the decoder
        // has to finish with the soft bits before it writes.
        auto *packet = reinterpret_cast<uint8_t *>(block.data() + 700);
        ASSERT_EQ(rs204_decode_soft(RS204_CONVENTIONAL, packet, block.data()), status[i]) << i;
        ASSERT_EQ(0, std::memcmp(packet, &packets[188 * i], 188)) << i;
    }
}

TEST(SoftInterface, CppLayer) {
    using rs204::layout;
    const std::vector<int8_t> llrs = noisy_soft_blocks(3, 3);
    std::vector<uint8_t> packets(3 * 188, 0x11);
    // Unlike the C calls, which fill the statuses on a refusal, the wrapper throws and must leave
    // this 99 in place.
    std::vector<int8_t> status(3, 99);
    const std::vector<uint8_t> packets_before = packets;
    // Each length is wrong on its own: one soft bit short of three blocks, then room for two
    // packets, then two statuses for three blocks.
    EXPECT_THROW(rs204::decode_many_soft(layout::native, packets, std::span<const int8_t>(llrs.data(), 3 * SOFT - 1)),
                 std::length_error);
    EXPECT_THROW(rs204::decode_many_soft(layout::native, std::span<uint8_t>(packets.data(), 2 * 188), llrs),
                 std::length_error);
    EXPECT_THROW(rs204::decode_many_soft(layout::native, packets, llrs, std::span<int8_t>(status.data(), 2)),
                 std::length_error);
    EXPECT_THROW(rs204::decode_many_soft(static_cast<layout>(5), packets, llrs), std::invalid_argument);
    for (const int sets : {-1, rs204::soft_most_sets + 1})
        EXPECT_THROW(rs204::decode_many_soft(layout::native, packets, llrs, rs204::soft_effort{sets}, status),
                     std::invalid_argument);
    EXPECT_TRUE(packets == packets_before);
    EXPECT_EQ(status, std::vector<int8_t>(3, 99));

    const size_t failed = rs204::decode_many_soft(layout::native, packets, llrs, status);
    // This call rewrites packets, so the single-block loop below compares its bytes with the C
    // run's output and its statuses with the wrapper's.
    EXPECT_EQ(failed, rs204_decode_many_soft(RS204_NATIVE, packets.data(), llrs.data(), 3, nullptr));
    // The effort reaches the C call's bound: each depth as rs204_decode_many_soft_effort decodes it.
    for (const int sets : {0, 1, rs204::soft_default_sets, rs204::soft_most_sets}) {
        std::vector<uint8_t> bounded(3 * 188), c_bounded(3 * 188);
        std::vector<int8_t> bounded_status(3), c_status(3);
        EXPECT_EQ(rs204::decode_many_soft(layout::native, bounded, llrs, rs204::soft_effort{sets}, bounded_status),
                  rs204_decode_many_soft_effort(RS204_NATIVE, c_bounded.data(), llrs.data(), 3, sets, c_status.data()))
            << sets;
        EXPECT_EQ(bounded, c_bounded) << sets;
        EXPECT_EQ(bounded_status, c_status) << sets;
    }
    for (size_t i = 0; i < 3; i++) {
        Packet packet;
        const rs204::outcome o =
            rs204::decode_soft(layout::native, packet, std::span<const int8_t, SOFT>(llrs.data() + i * SOFT, SOFT));
        EXPECT_EQ(o.status(), status[i]);
        EXPECT_EQ(0, std::memcmp(packet.data(), &packets[188 * i], 188));
    }
    Packet packet;
    // The single-block call reports a bad layout through its outcome, where the run call throws.
    EXPECT_TRUE(rs204::decode_soft(static_cast<layout>(5), packet, std::span<const int8_t, SOFT>(llrs.data(), SOFT))
                    .invalid_argument());
}

}  // namespace
