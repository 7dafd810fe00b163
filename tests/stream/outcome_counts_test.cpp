// SPDX-License-Identifier: MIT
// Outcome counting: every status lands in its place, the totals follow from them, and marking
// touches exactly the packets of uncorrectable blocks.
#include <gtest/gtest.h>

#include <vector>

#include "outcome_counts.h"

namespace {

using rs204::stream::outcome_counts;

TEST(OutcomeCounts, CountsEachStatusAndDerivesTheTotals) {
    const std::vector<std::int8_t> status = {0, 0, 3, -1, 8, 16, 1, -1, 0};
    outcome_counts counts;
    rs204::stream::count_outcomes(status, counts);
    EXPECT_EQ(counts.by_corrections[0], 3u);
    EXPECT_EQ(counts.by_corrections[1], 1u);
    EXPECT_EQ(counts.by_corrections[3], 1u);
    EXPECT_EQ(counts.by_corrections[8], 1u);
    EXPECT_EQ(counts.by_corrections[16], 1u);
    EXPECT_EQ(counts.uncorrectable, 2u);
    EXPECT_EQ(counts.blocks(), status.size());
    EXPECT_EQ(counts.corrected(), 4u);
    EXPECT_EQ(counts.bytes_corrected(), 28u);
    EXPECT_EQ(counts.marked, 0u);

    std::vector<std::uint8_t> flags(204, 0);
    counts.count_flags(flags);
    flags[0] = flags[100] = 1;
    flags[203] = 0xFF;
    counts.count_flags(flags);
    EXPECT_EQ(counts.erased_bytes, 3u);
    EXPECT_EQ(counts.erased_blocks, 1u);

    outcome_counts twice = counts;
    twice.add(counts);
    EXPECT_EQ(twice.blocks(), 2 * status.size());
    EXPECT_EQ(twice.bytes_corrected(), 56u);
    EXPECT_EQ(twice.uncorrectable, 4u);
    EXPECT_EQ(twice.erased_bytes, 6u);
    EXPECT_EQ(twice.erased_blocks, 2u);
}

TEST(OutcomeCounts, MarksExactlyThePacketsOfUncorrectableBlocksWhenAsked) {
    const std::vector<std::int8_t> status = {0, -1, 5, -1, -1, 2};
    for (const std::size_t record : {std::size_t{188}, std::size_t{204}}) {
        for (const bool mark : {false, true}) {
            std::vector<std::uint8_t> records(status.size() * record, 0x13);
            const std::vector<std::uint8_t> before = records;
            outcome_counts counts;
            rs204::stream::count_outcomes(status, counts, mark, records, record);
            EXPECT_EQ(counts.marked, mark ? 3u : 0u);
            EXPECT_EQ(counts.uncorrectable, 3u);
            for (std::size_t i = 0; i < status.size(); ++i) {
                const bool marked = mark && status[i] < 0;
                for (std::size_t k = 0; k < record; ++k) {
                    const std::uint8_t want = !marked ? before[i * record + k] : k == 0 ? 0x47 : k == 1 ? 0x93 : 0x13;
                    ASSERT_EQ(records[i * record + k], want) << "record " << i << " byte " << k << " of " << record;
                }
            }
        }
    }
}

}  // namespace
