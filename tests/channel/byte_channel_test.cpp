// SPDX-License-Identifier: MIT
// The test channel: exact counts, runs, its rate, the erasures beside the errors.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "byte_channel.h"

namespace {

using namespace rs204::channel;

using block = std::array<std::uint8_t, 204>;

// Byte k of block i is (31i + k) mod 256, so pattern(2)[200] is 262 - 256 = 6. The 204 values of a
// block differ from one another, and the block can be rebuilt from its number, which gives the
// tests their untouched reference.
block pattern(std::uint64_t i) {
    block b;
    for (std::size_t k = 0; k < b.size(); ++k) b[k] = static_cast<std::uint8_t>(i * 31 + k);
    return b;
}

// The lengths of the maximal runs of changed bytes.
std::vector<std::size_t> changed_runs(const block &before, const block &after) {
    std::vector<std::size_t> runs;
    for (std::size_t k = 0; k < before.size(); ++k) {
        if (before[k] == after[k]) continue;
        // A run opens where the byte before is unchanged or there is none, which also guarantees
        // that runs is not empty when back() is used. Changes at 3, 4 and 7 give {2, 1}.
        if (k == 0 || before[k - 1] == after[k - 1]) runs.push_back(0);
        ++runs.back();
    }
    return runs;
}

struct per_block_case {
    std::size_t bytes, burst;
};

class ChannelPerBlock : public testing::TestWithParam<per_block_case> {};

TEST_P(ChannelPerBlock, ChangesExactlyThatManyBytesInRunsOfTheBurstLength) {
    const auto [bytes, burst] = GetParam();
    const channel_config config{channel_config::mode::per_block, 0, bytes, burst, 99};
    std::array<std::size_t, 204> hits{};
    for (std::uint64_t i = 0; i < 3000; ++i) {
        const block before = pattern(i);
        block after = before;
        const injection injected = corrupt_block(config, i, after);
        const std::vector<std::size_t> runs = changed_runs(before, after);
        std::size_t changed = 0;
        for (std::size_t length : runs) {
            changed += length;
            // Runs may touch and merge, but a maximal run is made of whole runs and at most one short one.
            EXPECT_TRUE(length % burst == 0 || length % burst == bytes % burst) << length;
        }
        // Holds only if the runs do not overlap and no changed byte is given its old value back.
        ASSERT_EQ(changed, bytes);
        ASSERT_EQ(injected.bytes, bytes);
        // Rounded up: 10 bytes in runs of 4 are 4 + 4 + 2, and (10 + 3) / 4 = 3. This counts runs
        // as drawn, so it can exceed runs.size() when two of them touch.
        ASSERT_EQ(injected.runs, (bytes + burst - 1) / burst);
        ASSERT_EQ(injected.blocks, bytes == 0 ? 0u : 1u);
        for (std::size_t k = 0; k < 204; ++k) hits[k] += before[k] != after[k];
    }
    // One changed byte per block over 3000 blocks still gives about 15 hits a position. With 0
    // bytes there is nothing to reach, and with 204 the count above has settled it.
    if (bytes != 0 && bytes != 204) {  // every position is reached
        for (std::size_t k = 0; k < 204; ++k) EXPECT_GT(hits[k], 0u) << "position " << k;
    }
}

// Among them a short last run (10 in 4s, 100 in 7s), one run holding the lot (12 in 12s), and a
// full block in 50s, whose runs must touch: one run of 204, with 204 % 50 = 4.
INSTANTIATE_TEST_SUITE_P(Cases, ChannelPerBlock,
                         testing::Values(per_block_case{0, 1}, per_block_case{1, 1}, per_block_case{8, 1},
                                         per_block_case{9, 1}, per_block_case{204, 1}, per_block_case{10, 4},
                                         per_block_case{12, 12}, per_block_case{100, 7}, per_block_case{204, 50}));

TEST(Channel, RateModeChangesEachByteWithTheGivenProbability) {
    // 40000 blocks at p = 0.01: 81600 changes expected, standard deviation about 284.  In runs of 5
    // started with probability 0.002, going on into the next block, every byte changes with
    // probability 1 - 0.998^5: 81274 expected, standard deviation about 640.
    for (const std::size_t burst : {std::size_t{1}, std::size_t{5}}) {
        const channel_config config{channel_config::mode::rate, 0.01, 0, burst, 1234};
        injection total;
        std::array<std::uint64_t, 204> per_position{};
        for (std::uint64_t i = 0; i < 40000; ++i) {
            const block before = pattern(i);
            block after = before;
            const injection injected = corrupt_block(config, i, after);
            std::uint64_t changed = 0;
            for (std::size_t k = 0; k < 204; ++k)
                if (before[k] != after[k]) ++changed, ++per_position[k];
            // Bytes of a run begun in the block before must be counted in the block where they
            // land, or this fails with runs of 5.
            ASSERT_EQ(changed, injected.bytes);
            total.add(injected);
        }
        const double expected = burst == 1 ? 81600 : 81274;
        // About four standard deviations either way; the seed is fixed, so the result is the same
        // on each run.
        EXPECT_NEAR(static_cast<double>(total.bytes), expected, burst == 1 ? 1200 : 2500) << "burst " << burst;
        if (burst == 1) {
            EXPECT_EQ(total.runs, total.bytes);
            EXPECT_GT(per_position[0], 250u);  // neither end of the block is starved
            EXPECT_GT(per_position[203], 250u);
        }
    }
    block b = pattern(0);
    EXPECT_EQ(corrupt_block({channel_config::mode::rate, 0, 0, 1, 5}, 0, b).bytes, 0u);
    EXPECT_EQ(corrupt_block({channel_config::mode::rate, 1, 0, 1, 5}, 0, b).bytes, 204u);
}

TEST(ErasureChannel, FlagsWhatItErasedAtItsRateAndLeavesTheErrorsAsTheyWere) {
    channel_config errors;
    errors.rate = 0.02;
    errors.seed = 11;
    channel_config both = errors;
    both.erasure_rate = 0.05;
    const std::uint64_t blocks = 4000;
    std::uint64_t erased = 0, flagged = 0;
    for (std::uint64_t i = 0; i < blocks; ++i) {
        block plain = pattern(i), hit = pattern(i), flags;
        // Neither 0 nor 1, so that a flag erase_block fails to write shows up below.
        flags.fill(7);
        const injection a = corrupt_block(errors, i, plain);
        const injection b = corrupt_block(both, i, hit);
        EXPECT_EQ(a.bytes, b.bytes);
        EXPECT_EQ(plain, hit);  // the erasures draw from their own generator
        const std::uint64_t count = erase_block(both, i, hit, flags);
        erased += count;
        std::uint64_t set = 0;
        for (std::size_t k = 0; k < hit.size(); ++k) {
            ASSERT_LE(flags[k], 1);
            set += flags[k];
            if (flags[k] == 0) {
                ASSERT_EQ(hit[k], plain[k]) << "an unflagged byte changed by the erasures";
            }
        }
        EXPECT_EQ(set, count);
        flagged += set;
        // plain equals hit as it was before the erasures, so the second call starts from the same
        // bytes.
        block again = plain, again_flags;
        erase_block(both, i, again, again_flags);
        EXPECT_EQ(again, hit);  // reproducible from (seed, block)
        EXPECT_EQ(again_flags, flags);
    }
    EXPECT_EQ(erased, flagged);
    // Binomial: 4000 * 204 * 0.05 = 40800 expected, standard deviation about 197.
    EXPECT_NEAR(static_cast<double>(erased), 40800.0, 1000.0);

    channel_config all;
    all.erasure_rate = 1;
    block b = pattern(0), flags;
    EXPECT_EQ(erase_block(all, 0, b, flags), 204u);
    all.erasure_rate = 0;
    // flags comes in full of ones from the call above, so the comparison with zeros shows that
    // this call clears them.
    EXPECT_EQ(erase_block(all, 0, b, flags), 0u);
    EXPECT_EQ(flags, block{});
}

TEST(RandomBits, BelowStaysInRangeAndReachesEveryValue) {
    random_bits random(3);
    std::array<int, 255> seen{};
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t v = random.below(255);
        // Must stop the test here: a value of 255 would index past the end of seen.
        ASSERT_LT(v, 255u);
        ++seen[static_cast<std::size_t>(v)];
    }
    for (int count : seen) EXPECT_GT(count, 250);  // 392 expected
}

}  // namespace
