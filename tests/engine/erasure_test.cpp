// SPDX-License-Identifier: MIT
// Decoding with erasures in every implementation, both layouts: everything within e + 2f <= 16
// comes back, beyond it only codewords within that reach are claimed, and every implementation
// and every way of calling gives the same bytes as the portable one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "implementation_fixture.h"

namespace {

using namespace engine_test;

// Blocks as sent and as received, with their erasure flags.
struct channel_output {
    std::vector<Packet> packets;
    std::vector<Block> sent;
    std::vector<Block> received;
    std::vector<Flags> flags;

    void add(const Packet &packet, const Block &block, const Block &damaged, const Flags &flagged) {
        packets.push_back(packet);
        sent.push_back(block);
        received.push_back(damaged);
        flags.push_back(flagged);
    }
};

std::vector<uint8_t> concatenate(const std::vector<Flags> &flags) {
    std::vector<uint8_t> bytes(flags.size() * 204);
    for (size_t i = 0; i < flags.size(); i++) std::copy(flags[i].begin(), flags[i].end(), &bytes[204 * i]);
    return bytes;
}

int flag_count(const Flags &flags) { return static_cast<int>(204 - std::count(flags.begin(), flags.end(), 0)); }

Block encoded(rs204_layout layout, const Packet &packet) {
    Block block{};
    rs204::all_implementations()[0].encode_many(layout, block.data(), packet.data(), 1);
    return block;
}

// e erased bytes (given a random value, or left right with probability 1/4) and f changed bytes
// elsewhere, at random distinct positions.
void add_random_damage(channel_output &out, rs204_layout layout, int e, int f, std::mt19937 &rng) {
    const Packet packet = random_packet(rng);
    const Block sent = encoded(layout, packet);
    Block received = sent;
    const std::array<int, 204> at = corrupt_distinct(received, e + f, rng);
    Flags flags{};
    for (int i = 0; i < e; i++) {
        const auto b = static_cast<size_t>(at[static_cast<size_t>(i)]);
        flags[b] = static_cast<uint8_t>(1 + rng() % 255);  // any nonzero flag
        if (rng() % 4 == 0) received[b] = sent[b];
    }
    out.add(packet, sent, received, flags);
}

template <class Tag>
class EngineErasures : public ImplementationTest<Tag> {
  protected:
    using ImplementationTest<Tag>::impl;

    // decode_many_erasures into a separate buffer and in place, correct_many_erasures, one block
    // per call, and the portable implementation, all with the same margin: all must agree.
    decoded decode_every_way(rs204_layout layout, const channel_output &c, int margin = 0) const {
        const size_t n = c.received.size();
        const std::vector<uint8_t> input = concatenate(c.received);
        const std::vector<uint8_t> flags = concatenate(c.flags);
        decoded d;
        d.data.resize(n);
        d.status.assign(n, 99);
        d.uncorrectable =
            impl().decode_many_erasures(layout, d.data.data()->data(), input.data(), flags.data(), n, d.status.data(), margin);
        const size_t uncorrectable = d.uncorrectable;
        EXPECT_EQ(uncorrectable, static_cast<size_t>(std::count(d.status.begin(), d.status.end(), -1)));

        std::vector<uint8_t> in_place = input;
        EXPECT_EQ(
            impl().decode_many_erasures(layout, in_place.data(), in_place.data(), flags.data(), n, nullptr, margin),
            uncorrectable);
        EXPECT_EQ(std::memcmp(in_place.data(), d.data.data(), n * 188), 0) << "in place differs";

        std::vector<uint8_t> corrected = input;
        std::vector<int8_t> correct_status(n, 99);
        EXPECT_EQ(
            impl().correct_many_erasures(layout, corrected.data(), flags.data(), n, correct_status.data(), margin),
            uncorrectable);
        d.corrected.resize(n);
        for (size_t i = 0; i < n; i++) {
            std::memcpy(d.corrected[i].data(), &corrected[204 * i], 204);
            EXPECT_EQ(correct_status[i], d.status[i]) << "correct_many_erasures, block " << i;
            EXPECT_EQ(data_of(d.corrected[i]), d.data[i]) << "correct_many_erasures, block " << i;
        }

        for (size_t i = 0; i < n; i += 5) {
            Packet single{};
            int8_t single_status = 99, correct_single = 99;
            impl().decode_many_erasures(layout, single.data(), c.received[i].data(), c.flags[i].data(), 1,
                                        &single_status, margin);
            Block block = c.received[i];
            impl().correct_many_erasures(layout, block.data(), c.flags[i].data(), 1, &correct_single, margin);
            if (single != d.data[i] || single_status != d.status[i] || block != d.corrected[i] ||
                correct_single != d.status[i]) {
                ADD_FAILURE() << "one block per call differs from the batch, block " << i;
                break;
            }
        }

        const rs204::implementation &portable = rs204::all_implementations()[0];
        std::vector<uint8_t> reference = input;
        std::vector<int8_t> reference_status(n, 99);
        portable.correct_many_erasures(layout, reference.data(), flags.data(), n, reference_status.data(), margin);
        EXPECT_TRUE(reference == corrected) << "blocks differ from the portable implementation's";
        EXPECT_TRUE(reference_status == d.status) << "statuses differ from the portable implementation's";
        return d;
    }

    // What any decoding must satisfy: -1 leaves the block as received; otherwise the corrected
    // block is a codeword (its data re-encodes to it), `status` bytes away, of which f' unflagged
    // with e + 2f' <= 16, or 16 - margin when it has flags and was not a codeword already.
    void expect_claim_within_reach(rs204_layout layout, const channel_output &c, const decoded &d, size_t i,
                                   int margin = 0) const {
        const Block &received = c.received[i];
        ASSERT_NO_FATAL_FAILURE(expect_status_describes(received, d, i, 16));
        if (d.status[i] < 0) return;
        ASSERT_EQ(encoded(layout, d.data[i]), d.corrected[i]) << "block " << i << " is not a codeword";
        int unflagged = 0;
        for (size_t b = 0; b < 204; b++) unflagged += received[b] != d.corrected[i][b] && c.flags[i][b] == 0;
        const int e = flag_count(c.flags[i]);
        const int reach = e == 0 || d.status[i] == 0 ? 16 : 16 - margin;
        ASSERT_LE(e + 2 * unflagged, reach) << "block " << i << " decoded beyond reach";
    }

    // Within reach: the sent block, with the number of bytes that differ from it.
    void expect_all_sent(rs204_layout layout, const channel_output &c) const {
        const decoded d = decode_every_way(layout, c);
        for (size_t i = 0; i < c.received.size(); i++) {
            ASSERT_EQ(d.corrected[i], c.sent[i]) << "block " << i << " with " << flag_count(c.flags[i]) << " flags";
            ASSERT_EQ(d.status[i], count_differences(c.received[i], c.sent[i])) << "block " << i;
            ASSERT_EQ(d.data[i], c.packets[i]) << "block " << i;
        }
    }
};

TYPED_TEST_SUITE(EngineErasures, Implementations, tag_names);

TYPED_TEST(EngineErasures, EveryCountOfErasuresAndErrorsWithinReachComesBack) {
    std::mt19937 rng(916);
    for (rs204_layout layout : both_layouts) {
        SCOPED_TRACE(layout_name(layout));
        channel_output c;
        for (int e = 0; e <= 16; e++)
            for (int f = 0; e + 2 * f <= 16; f++)
                for (int k = 0; k < 150; k++) add_random_damage(c, layout, e, f, rng);
        this->expect_all_sent(layout, c);
    }
}

// Erased and changed bytes at the ends of the block, over the whole parity, over whole runs of
// data, and erased bytes that hold the right value.
struct edge_case {
    std::string what;
    std::vector<int> erased;   // flagged bytes, given another value unless listed in `right`
    std::vector<int> changed;  // unflagged bytes given another value
    std::vector<int> right;    // flagged bytes left as sent
};

std::vector<int> run_of(int first, int count) {
    std::vector<int> bytes(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) bytes[static_cast<size_t>(i)] = first + i;
    return bytes;
}

std::vector<edge_case> edge_cases() {
    return {
        {"the first 16 bytes erased", run_of(0, 16), {}, {}},
        {"the 16 parity bytes erased", run_of(188, 16), {}, {}},
        {"the last 16 data bytes erased", run_of(172, 16), {}, {}},
        {"16 erased across the data-parity boundary", run_of(180, 16), {}, {}},
        {"the first and last bytes erased, 7 changed", {0, 203}, {1, 2, 100, 187, 188, 201, 202}, {}},
        {"8 erased at the front, the last 4 changed", run_of(0, 8), run_of(200, 4), {}},
        {"8 parity bytes erased, 4 data bytes changed", run_of(196, 8), {0, 1, 186, 187}, {}},
        {"14 erased, 1 changed", run_of(100, 14), {203}, {}},
        {"16 erased holding the right value", run_of(50, 16), {}, run_of(50, 16)},
        {"16 erased, all but one holding the right value", run_of(188, 16), {}, run_of(188, 15)},
        {"12 erased holding the right value, 2 changed", run_of(0, 12), {202, 203}, run_of(0, 12)},
        {"1 erased holding the right value, 7 changed", {203}, {0, 30, 60, 90, 120, 150, 188}, {203}},
        {"every flag on a clean block's parity", run_of(188, 16), {}, run_of(188, 16)},
    };
}

TYPED_TEST(EngineErasures, EdgesOfTheBlockAndFlaggedBytesThatHoldTheRightValue) {
    std::mt19937 rng(203);
    for (rs204_layout layout : both_layouts) {
        SCOPED_TRACE(layout_name(layout));
        channel_output c;
        for (const edge_case &edge : edge_cases()) {
            for (int k = 0; k < 20; k++) {
                const Packet packet = random_packet(rng);
                const Block sent = encoded(layout, packet);
                Block received = sent;
                Flags flags{};
                for (int b : edge.erased) {
                    flags[static_cast<size_t>(b)] = 1;
                    if (std::find(edge.right.begin(), edge.right.end(), b) == edge.right.end())
                        received[static_cast<size_t>(b)] ^= static_cast<uint8_t>(1 + rng() % 255);
                }
                for (int b : edge.changed) received[static_cast<size_t>(b)] ^= static_cast<uint8_t>(1 + rng() % 255);
                c.add(packet, sent, received, flags);
            }
        }
        this->expect_all_sent(layout, c);
    }
}

TYPED_TEST(EngineErasures, MoreThanSixteenFlagsAreUncorrectableAndTouchNothing) {
    std::mt19937 rng(17);
    for (rs204_layout layout : both_layouts) {
        SCOPED_TRACE(layout_name(layout));
        channel_output c;
        for (int flagged : {17, 18, 100, 204}) {
            for (int changed : {0, 1, 8}) {
                const Packet packet = random_packet(rng);
                const Block sent = encoded(layout, packet);
                Block received = sent;
                corrupt_distinct(received, changed, rng);
                Flags flags{};
                for (int b : run_of(204 - flagged, flagged)) flags[static_cast<size_t>(b)] = 0x80;
                c.add(packet, sent, received, flags);
            }
        }
        const decoded d = this->decode_every_way(layout, c);
        for (size_t i = 0; i < c.received.size(); i++) {
            EXPECT_EQ(d.status[i], -1) << "block " << i;
            EXPECT_EQ(d.corrected[i], c.received[i]) << "block " << i;
        }
    }
}

TYPED_TEST(EngineErasures, NoFlagsOrNoMapIsPlainDecoding) {
    std::mt19937 rng(1);
    for (rs204_layout layout : both_layouts) {
        SCOPED_TRACE(layout_name(layout));
        constexpr size_t n = 20'000;
        std::vector<Block> received(n);
        for (size_t i = 0; i < n; i++) {
            received[i] = encoded(layout, random_packet(rng));
            if (i % 2)
                corrupt_like_driver(received[i], rng);
            else
                corrupt_distinct(received[i], static_cast<int>(i % 10), rng);
        }
        const std::vector<uint8_t> input = concatenate(received);
        const std::vector<uint8_t> no_flags(n * 204, 0);
        std::vector<uint8_t> expected(n * 204), expected_data(n * 188);
        std::vector<int8_t> expected_status(n);
        expected = input;
        this->impl().correct_many(layout, expected.data(), n, expected_status.data());
        this->impl().decode_many(layout, expected_data.data(), input.data(), n, nullptr);
        for (const uint8_t *map : {no_flags.data(), static_cast<const uint8_t *>(nullptr)}) {
            std::vector<uint8_t> data(n * 188), corrected = input;
            std::vector<int8_t> status(n), correct_status(n);
            this->impl().decode_many_erasures(layout, data.data(), input.data(), map, n, status.data());
            this->impl().correct_many_erasures(layout, corrected.data(), map, n, correct_status.data());
            EXPECT_TRUE(data == expected_data) << (map ? "all-zero map" : "no map");
            EXPECT_TRUE(status == expected_status) << (map ? "all-zero map" : "no map");
            EXPECT_TRUE(corrected == expected) << (map ? "all-zero map" : "no map");
            EXPECT_TRUE(correct_status == expected_status) << (map ? "all-zero map" : "no map");
        }
    }
}

TYPED_TEST(EngineErasures, BeyondReachOnlyCodewordsWithinReachAreClaimed) {
    std::mt19937 rng(18);
    for (rs204_layout layout : both_layouts) {
        SCOPED_TRACE(layout_name(layout));
        channel_output c;
        // Just beyond, e + 2f = 17 or 18 (with many flags the code left for the unflagged bytes is
        // weak, and wrong claims are common), then heavy damage with 0..16 random flags.
        for (int e = 0; e <= 16; e++)
            for (int f = (17 - e + 1) / 2; e + 2 * f <= 18; f++)
                for (int k = 0; k < 300; k++) add_random_damage(c, layout, e, f, rng);
        for (int k = 0; k < 20'000; k++) {
            const int e = static_cast<int>(rng() % 17);
            add_random_damage(c, layout, e, static_cast<int>(rng() % 60), rng);
        }
        const decoded d = this->decode_every_way(layout, c);
        for (size_t i = 0; i < c.received.size(); i++)
            ASSERT_NO_FATAL_FAILURE(this->expect_claim_within_reach(layout, c, d, i));
    }
}

// With a margin of m checks, a decoding with flags is accepted only when e + 2f <= 16 - m: the
// blocks within reach of it come back, those that would use the last m checks are uncorrectable
// and untouched, blocks without flags still decode up to 8 errors, codewords with up to 16 flags
// are clean, and beyond reach nothing is claimed past 16 - m.
TYPED_TEST(EngineErasures, AMarginLeavesChecksUnusedByEveryDecodingWithFlags) {
    std::mt19937 rng(1602);
    for (rs204_layout layout : both_layouts) {
        for (int margin : {1, 2, 5, 16}) {
            SCOPED_TRACE(std::string(layout_name(layout)) + ", margin " + std::to_string(margin));
            channel_output c;
            for (int e = 0; e <= 16; e++)
                for (int f = 0; e + 2 * f <= 16; f++)
                    for (int k = 0; k < 30; k++) add_random_damage(c, layout, e, f, rng);
            for (int k = 0; k < 20; k++) {  // codewords with 16 flags
                const Packet packet = random_packet(rng);
                const Block sent = encoded(layout, packet);
                Flags flags{};
                for (int b : run_of(k * 9, 16)) flags[static_cast<size_t>(b)] = 1;
                c.add(packet, sent, sent, flags);
            }
            const size_t within = c.received.size();
            for (int k = 0; k < 3'000; k++)
                add_random_damage(c, layout, static_cast<int>(rng() % 17), static_cast<int>(rng() % 40), rng);

            const decoded d = this->decode_every_way(layout, c, margin);
            for (size_t i = 0; i < within; i++) {
                const Block &received = c.received[i];
                const int e = flag_count(c.flags[i]);
                int f = 0;
                for (size_t b = 0; b < 204; b++) f += c.flags[i][b] == 0 && received[b] != c.sent[i][b];
                const bool accepted = e == 0 || received == c.sent[i] || e + 2 * f <= 16 - margin;
                SCOPED_TRACE("block " + std::to_string(i) + ": e " + std::to_string(e) + ", f " + std::to_string(f));
                if (accepted) {
                    ASSERT_EQ(d.corrected[i], c.sent[i]);
                    ASSERT_EQ(d.status[i], count_differences(received, c.sent[i]));
                } else {
                    ASSERT_EQ(d.status[i], -1);
                    ASSERT_EQ(d.corrected[i], received);
                }
            }
            for (size_t i = within; i < c.received.size(); i++)
                ASSERT_NO_FATAL_FAILURE(this->expect_claim_within_reach(layout, c, d, i, margin));
        }
    }
}

// S(x) for which T(x) = S(x) Gamma(x) mod x^16 has T_i = X^i for i >= e and 0 below, that is,
// S = T / Gamma as a power series: then the unflagged errors' locator is 1 + X x alone.
Syndromes syndromes_for_modified(rs204_layout layout, const std::vector<int> &flagged_bytes, int x_position) {
    std::array<uint8_t, 17> gamma{};
    gamma[0] = 1;
    for (size_t j = 0; j < flagged_bytes.size(); j++) {
        const uint8_t x = alpha_power(position_of(layout, flagged_bytes[j]));
        for (size_t i = j + 1; i > 0; i--) gamma[i] = static_cast<uint8_t>(gamma[i] ^ gf_mul(x, gamma[i - 1]));
    }
    std::array<uint8_t, 16> inverse{};
    inverse[0] = 1;
    for (size_t i = 1; i < 16; i++)
        for (size_t j = 1; j <= std::min(i, flagged_bytes.size()); j++)
            inverse[i] = static_cast<uint8_t>(inverse[i] ^ gf_mul(gamma[j], inverse[i - j]));
    const size_t e = flagged_bytes.size();
    std::array<uint8_t, 16> t{};
    for (size_t i = e; i < 16; i++) t[i] = alpha_power(x_position * static_cast<int>(i));
    Syndromes s{};
    for (size_t i = 0; i < 16; i++)
        for (size_t j = 0; j <= i; j++) s[i] = static_cast<uint8_t>(s[i] ^ gf_mul(t[j], inverse[i - j]));
    return s;
}

// The one decoding in reach would put an unflagged error in a zero position, or the lone root of
// the unflagged errors' locator falls on a flagged byte: both are refused.  The same construction
// with the root on an unflagged byte decodes, one unflagged byte changed.
TYPED_TEST(EngineErasures, RefusesAZeroPositionOrAFlaggedRootForTheUnflaggedErrors) {
    std::mt19937 rng(66);
    for (rs204_layout layout : both_layouts) {
        SCOPED_TRACE(layout_name(layout));
        const std::vector<int> zero = zero_positions(layout);
        channel_output c;
        for (int e = 1; e <= 14; e++) {
            const Packet data = random_packet(rng);
            const std::vector<int> flagged = run_of(190 - e, e);
            std::vector<int> positions{zero[static_cast<size_t>(e) * 3]};
            std::vector<uint8_t> values{static_cast<uint8_t>(1 + rng() % 255)};
            for (int b : flagged) {
                positions.push_back(position_of(layout, b));
                values.push_back(static_cast<uint8_t>(rng()));
            }
            Flags flags{};
            for (int b : flagged) flags[static_cast<size_t>(b)] = 1;
            const Block zero_error = block_with_syndromes(layout, data, syndromes_of_errors(layout, positions, values));
            c.add(data, zero_error, zero_error, flags);

            const int root_byte = flagged[static_cast<size_t>(e) / 2];
            const Block flagged_root =
                block_with_syndromes(layout, data, syndromes_for_modified(layout, flagged, position_of(layout, root_byte)));
            c.add(data, flagged_root, flagged_root, flags);
            const Block unflagged_root =
                block_with_syndromes(layout, data, syndromes_for_modified(layout, flagged, position_of(layout, 3)));
            c.add(data, unflagged_root, unflagged_root, flags);
        }
        const decoded d = this->decode_every_way(layout, c);
        const char *kinds[] = {"zero position, ", "flagged root, ", "unflagged root, "};
        for (size_t i = 0; i < c.received.size(); i++) {
            SCOPED_TRACE(kinds[i % 3] + std::to_string(i / 3 + 1) + " flags");
            if (i % 3 < 2) {
                EXPECT_EQ(d.status[i], -1);
                EXPECT_EQ(d.corrected[i], c.received[i]);
                continue;
            }
            ASSERT_NO_FATAL_FAILURE(this->expect_claim_within_reach(layout, c, d, i));
            EXPECT_NE(d.corrected[i][3], c.received[i][3]);
            for (size_t b = 0; b < 204; b++) {
                if (b != 3 && c.flags[i][b] == 0) {
                    EXPECT_EQ(d.corrected[i][b], c.received[i][b]) << "byte " << b;
                }
            }
        }
    }
}

}  // namespace
