// SPDX-License-Identifier: MIT
// Soft-decision decoding in every implementation, both layouts, on blocks sent over a noisy
// channel at levels where hard decoding succeeds, where only the search succeeds and where nothing
// does: a block whose hard decision decodes gives exactly the hard result, every claimed decoding
// is a codeword its status away from the hard decision, a failure leaves the hard decision's data,
// and every block decodes as the plain search (plain_soft_search.h) decodes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "awgn_channel.h"
#include "engine_test_support.h"
#include "implementation_fixture.h"
#include "plain_soft_search.h"

namespace {

using namespace engine_test;

constexpr size_t SOFT = RS204_SOFT_BITS;

struct soft_blocks {
    std::vector<Packet> packets;
    std::vector<int8_t> llrs;  // SOFT per block
    size_t size() const { return packets.size(); }
    const int8_t *llr(size_t i) const { return llrs.data() + i * SOFT; }
};

// count blocks of random data at each channel level, seeded.
soft_blocks sent_over_awgn(rs204_layout layout, const std::vector<double> &levels_db, size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::mt19937_64 noise(seed);
    soft_blocks out;
    for (const double level : levels_db) {
        const rs204::channel::awgn_channel channel(level);
        for (size_t i = 0; i < count; i++) {
            const Packet packet = random_packet(rng);
            Block block;
            rs204_encode(layout, block.data(), packet.data());
            out.packets.push_back(packet);
            out.llrs.resize(out.llrs.size() + SOFT);
            channel.soft_bits(block.data(), out.llrs.data() + out.llrs.size() - SOFT, noise);
        }
    }
    return out;
}

template <class Tag>
class SoftTest : public ImplementationTest<Tag> {};
TYPED_TEST_SUITE(SoftTest, Implementations, tag_names);

// 5.5 dB: most hard decisions fail, some beyond the search; 6.25 dB: the search's region; 7.5 dB:
// nearly every block decodes hard.
TYPED_TEST(SoftTest, ClaimsCodewordsAndKeepsHardResults) {
    const rs204::implementation &impl = this->impl();
    for (const rs204_layout layout : both_layouts) {
        SCOPED_TRACE(layout_name(layout));
        const soft_blocks blocks = sent_over_awgn(layout, {5.5, 6.25, 7.5}, 300, layout == RS204_NATIVE ? 2040u : 2041u);
        const size_t n = blocks.size();
        std::vector<uint8_t> packets(n * 188);
        std::vector<int8_t> status(n);
        const size_t failed = impl.decode_many_soft(layout, packets.data(), blocks.llrs.data(), n, status.data());
        EXPECT_EQ(failed, static_cast<size_t>(std::count(status.begin(), status.end(), RS204_UNCORRECTABLE)));

        size_t searched = 0, searched_decoded = 0;
        for (size_t i = 0; i < n; i++) {
            SCOPED_TRACE(i);
            const rs204::reference::soft_search::Block hard = rs204::reference::soft_search::hard_decision(blocks.llr(i));
            Block hard_corrected;
            std::copy(hard.begin(), hard.end(), hard_corrected.begin());
            int8_t hard_status = 0;
            impl.correct_many(layout, hard_corrected.data(), 1, &hard_status);
            const uint8_t *packet = &packets[188 * i];
            if (hard_status >= 0) {
                ASSERT_EQ(status[i], hard_status);
                ASSERT_TRUE(std::equal(packet, packet + 188, hard_corrected.begin()));
                continue;
            }
            searched++;
            if (status[i] < 0) {
                ASSERT_TRUE(std::equal(packet, packet + 188, hard.begin())) << "a failure changed the data";
                continue;
            }
            searched_decoded++;
            ASSERT_LE(status[i], 16);
            Block reencoded;
            rs204_encode(layout, reencoded.data(), packet);
            ASSERT_EQ(count_differences(reencoded, Block(hard)), status[i]);
            ASSERT_EQ(data_of(reencoded), blocks.packets[i]) << "a wrong codeword claimed";
        }
        // The levels were chosen so that the search has work and succeeds at some of it.
        EXPECT_GT(searched, 50u);
        EXPECT_GT(searched_decoded, 20u);
    }
}

TYPED_TEST(SoftTest, DecodesAsThePlainSearch) {
    const rs204::implementation &impl = this->impl();
    // The plain search corrects with the first implementation by rank, which every CPU runs.
    const rs204::implementation &plainest = rs204::all_implementations().front();
    for (const rs204_layout layout : both_layouts) {
        SCOPED_TRACE(layout_name(layout));
        const soft_blocks blocks = sent_over_awgn(layout, {5.75, 6.25}, 40, layout == RS204_NATIVE ? 77u : 78u);
        for (size_t i = 0; i < blocks.size(); i++) {
            SCOPED_TRACE(i);
            const rs204::reference::soft_search::result plain = rs204::reference::soft_search::decode_soft(blocks.llr(i), [&](rs204::reference::soft_search::Block &block) {
                int8_t s = 0;
                plainest.correct_many(layout, block.data(), 1, &s);
                return int{s};
            });
            Packet packet;
            int8_t status = 0;
            impl.decode_many_soft(layout, packet.data(), blocks.llr(i), 1, &status);
            ASSERT_EQ(status, plain.status);
            ASSERT_TRUE(std::equal(packet.begin(), packet.end(), plain.block.begin()));
        }
    }
}

// Soft bits that carry nothing beyond their signs (one magnitude for every bit, as a binary
// symmetric channel's exact LLRs or an inner decoder with hard output written as +-constant):
// blocks with 0 to 20 wrong bytes decode exactly as their hard decisions do, at any magnitude.
// Beside them, blocks whose 9 to 20 wrong bytes are as confident as the rest (every bit 40..127):
// nothing wrong is claimed.
TYPED_TEST(SoftTest, WithoutConfidencesDecodesAsHardAndConfidentErrorsAreNotClaimed) {
    const rs204::implementation &impl = this->impl();
    std::mt19937 rng(31);
    for (const rs204_layout layout : both_layouts) {
        SCOPED_TRACE(layout_name(layout));
        for (const int magnitude : {1, 40, 127, 0 /* 40..127 at random */}) {
            SCOPED_TRACE(magnitude);
            for (int trial = 0; trial < 60; trial++) {
                const Packet sent = random_packet(rng);
                Block block;
                rs204_encode(layout, block.data(), sent.data());
                const int wrong = magnitude ? trial % 21 : 9 + trial % 12;
                for (int e = 0; e < wrong; e++) block[rng() % 204] ^= static_cast<uint8_t>(1 + rng() % 255);
                std::vector<int8_t> llr(SOFT);
                for (size_t b = 0; b < SOFT; b++) {
                    const int a = magnitude ? magnitude : 40 + static_cast<int>(rng() % 88);
                    llr[b] = static_cast<int8_t>(((block[b / 8] >> (7 - b % 8)) & 1) ? -a : a);
                }
                Packet packet;
                int8_t status = 0;
                impl.decode_many_soft(layout, packet.data(), llr.data(), 1, &status);
                Block hard = block;
                int8_t hard_status = 0;
                impl.correct_many(layout, hard.data(), 1, &hard_status);
                if (magnitude) {
                    ASSERT_EQ(status, hard_status) << trial;
                    ASSERT_TRUE(std::equal(packet.begin(), packet.end(), hard.begin())) << trial;
                } else if (status >= 0) {
                    ASSERT_EQ(packet, sent) << "a wrong codeword claimed, trial " << trial;
                }
            }
        }
    }
}

// Runs of every length up to past two spans of the widest implementation, at several offsets, in
// place and not: each block as it decodes alone.
TYPED_TEST(SoftTest, RunsDecodeAsSingleBlocks) {
    const rs204::implementation &impl = this->impl();
    const soft_blocks blocks = sent_over_awgn(RS204_NATIVE, {6.0}, 140, 9);
    std::vector<Packet> alone(blocks.size());
    std::vector<int8_t> alone_status(blocks.size());
    for (size_t i = 0; i < blocks.size(); i++)
        impl.decode_many_soft(RS204_NATIVE, alone[i].data(), blocks.llr(i), 1, &alone_status[i]);
    for (const size_t first : {size_t{0}, size_t{3}}) {
        for (const size_t n : {size_t{1}, size_t{2}, size_t{63}, size_t{64}, size_t{65}, size_t{129}, size_t{137}}) {
            SCOPED_TRACE(n);
            std::vector<int8_t> llrs(blocks.llrs.begin() + static_cast<std::ptrdiff_t>(first * SOFT),
                                     blocks.llrs.begin() + static_cast<std::ptrdiff_t>((first + n) * SOFT));
            std::vector<uint8_t> packets(n * 188);
            std::vector<int8_t> status(n);
            impl.decode_many_soft(RS204_NATIVE, packets.data(), llrs.data(), n, status.data());
            auto *in_place = reinterpret_cast<uint8_t *>(llrs.data());
            std::vector<int8_t> in_place_status(n);
            impl.decode_many_soft(RS204_NATIVE, in_place, llrs.data(), n, in_place_status.data());
            for (size_t i = 0; i < n; i++) {
                ASSERT_EQ(status[i], alone_status[first + i]) << i;
                ASSERT_EQ(in_place_status[i], alone_status[first + i]) << i;
                ASSERT_TRUE(std::equal(alone[first + i].begin(), alone[first + i].end(), &packets[188 * i])) << i;
                ASSERT_TRUE(std::equal(alone[first + i].begin(), alone[first + i].end(), in_place + 188 * i)) << i;
            }
        }
    }
}

}  // namespace
