// SPDX-License-Identifier: MIT
// Outcome counting: every status lands in its place, the totals follow from them, and marking
// touches exactly the packets of uncorrectable blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outcome_counts.h"

namespace {

using rs204::stream::outcome_counts;

TEST(OutcomeCounts, CountsEachStatusAndDerivesTheTotals) {
    // A status of zero or more is the number of bytes corrected in that block, and -1 is an
    // uncorrectable block. The values 8 and 16 are here so that larger correction counts get their
    // own entries too.
    std::vector<std::int8_t> status = {0, 0, 3, -1, 8, 16, 1, -1, 0};
    outcome_counts counts;
    rs204::stream::count_outcomes(status, counts);
    EXPECT_EQ(counts.by_corrections[0], 3u);
    EXPECT_EQ(counts.by_corrections[1], 1u);
    EXPECT_EQ(counts.by_corrections[3], 1u);
    EXPECT_EQ(counts.by_corrections[8], 1u);
    EXPECT_EQ(counts.by_corrections[16], 1u);
    EXPECT_EQ(counts.uncorrectable, 2u);
    // The totals are derived from the separate counts: 3 blocks without corrections, 4 with some
    // and 2 uncorrectable make 9 blocks, and 3 + 8 + 16 + 1 makes 28 bytes corrected. The -1
    // entries must not lower that sum.
    EXPECT_EQ(counts.blocks(), status.size());
    EXPECT_EQ(counts.corrected(), 4u);
    EXPECT_EQ(counts.bytes_corrected(), 28u);
    EXPECT_EQ(counts.marked, 0u);

    std::vector<std::uint8_t> flags(204, 0);
    // Flags that are all zero must add neither bytes nor a block, so the totals below come from
    // the second call alone.
    counts.count_flags(flags);
    flags[0] = flags[100] = 1;
    // Any nonzero flag counts as one erased byte whatever its value, so 0xFF adds 1 and the block
    // has 3.
    flags[203] = 0xFF;
    counts.count_flags(flags);
    EXPECT_EQ(counts.erased_bytes, 3u);
    EXPECT_EQ(counts.erased_blocks, 1u);

    // Adding an equal set of counts must double every total checked here, the erasure counts
    // included.
    outcome_counts twice = counts;
    twice.add(counts);
    EXPECT_EQ(twice.blocks(), 2 * status.size());
    EXPECT_EQ(twice.bytes_corrected(), 56u);
    EXPECT_EQ(twice.uncorrectable, 4u);
    EXPECT_EQ(twice.erased_bytes, 6u);
    EXPECT_EQ(twice.erased_blocks, 2u);
}

TEST(OutcomeCounts, MarksExactlyThePacketsOfUncorrectableBlocksWhenAsked) {
    std::vector<std::int8_t> status = {0, -1, 5, -1, -1, 2};
    for (const std::size_t record : {std::size_t{188}, std::size_t{204}}) {
        for (const bool mark : {false, true}) {
            // The fill is not 0x47, so marking has to change both header bytes: byte 0 becomes
            // 0x47 and byte 1 becomes 0x13 | 0x80 = 0x93. The second option is false, so the
            // missing sync byte alone makes no packet count as lost.
            std::vector<std::uint8_t> records(status.size() * record, 0x13);
            const std::vector<std::uint8_t> before = records;
            outcome_counts counts;
            rs204::stream::count_outcomes(status, counts, {mark, false}, records, record);
            EXPECT_EQ(counts.marked, mark ? 3u : 0u);
            EXPECT_EQ(counts.uncorrectable, 3u);
            for (std::size_t i = 0; i < status.size(); ++i) {
                const bool marked = mark && status[i] < 0;
                for (std::size_t k = 0; k < record; ++k) {
                    // Bytes from 2 up must keep the fill even in marked records, including the
                    // last 16 bytes of a 204-byte record.
                    const std::uint8_t want = !marked ? before[i * record + k] : k == 0 ? 0x47 : k == 1 ? 0x93 : 0x13;
                    ASSERT_EQ(records[i * record + k], want) << "record " << i << " byte " << k << " of " << record;
                }
            }
        }
    }
}

// Decoded data that does not start with 0x47 (a zero-filled dropout decodes clean to zeros) is
// not a transport packet: counted apart, marked like an uncorrectable block, unless any payload
// is allowed.
TEST(OutcomeCounts, DecodedDataWithoutTheSyncByteIsNotATransportPacket) {
    const std::vector<std::int8_t> decoded = {0, 0, 2, -1, 0};
    for (const bool transport : {false, true}) {
        for (const bool mark : {false, true}) {
            // Each round needs a fresh copy, because count_outcomes overwrites the status of a
            // decoded block that lacks the sync byte.
            std::vector<std::int8_t> status = decoded;
            std::vector<std::uint8_t> records(status.size() * 188, 0);
            // Records 0, 2 and 3 start with 0x47; 1 and 4 stay zero although their status is 0.
            // Record 3 has the sync byte but is uncorrectable, so it must still count as lost.
            records[0] = records[3 * 188] = 0x47;
            records[2 * 188] = 0x47;
            outcome_counts counts;
            rs204::stream::count_outcomes(status, counts, {mark, transport}, records, 188);
            SCOPED_TRACE(std::string(transport ? "transport packets" : "any payload") + (mark ? ", marked" : ""));
            EXPECT_EQ(counts.not_transport_packets, transport ? 2u : 0u);
            EXPECT_EQ(counts.uncorrectable, 1u);
            // With the transport check on, records 1 and 4 leave this entry, which drops from 3 to
            // 1. The block total stays 1 + 1 + 1 + 2 = 5, so no block is counted twice, and the
            // lost ones are 2 + 1 = 3.
            EXPECT_EQ(counts.by_corrections[0], transport ? 1u : 3u);
            EXPECT_EQ(counts.blocks(), 5u);
            EXPECT_EQ(counts.lost(), transport ? 3u : 1u);
            EXPECT_EQ(counts.marked, mark ? counts.lost() : 0u);
            EXPECT_EQ(status[1], transport ? rs204::stream::not_a_transport_packet : 0);
            EXPECT_EQ(records[188 + 1], mark && transport ? 0x80 : 0x00);
            EXPECT_EQ(records[188], mark && transport ? 0x47 : 0x00);
        }
    }
}

TEST(OutcomeCounts, LostPacketsAreWrittenAsMarkedNullPackets) {
    for (const std::size_t record : {std::size_t{188}, std::size_t{204}}) {
        // Room for three records, of which two are written; the third keeps its fill to show an
        // overrun.
        std::vector<std::uint8_t> records(3 * record, 0x13);
        outcome_counts counts;
        rs204::stream::write_lost_packets(records, record, 2, counts);
        EXPECT_EQ(counts.lost_packets, 2u);
        EXPECT_EQ(counts.lost(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const std::uint8_t *p = &records[i * record];
            EXPECT_EQ(p[0], 0x47);
            // 0x9F is the indicator bit 0x80 with the upper five PID bits 0x1F; the next byte
            // holds the lower eight.
            EXPECT_EQ(p[1], 0x9F) << "indicator set, PID 0x1FFF";
            EXPECT_EQ(p[2], 0xFF);
            EXPECT_EQ(p[3], 0x10);
            EXPECT_EQ(p[187], 0xFF);
            if (record == 204) {
                // The bytes after the packet are written too: the last one must be zero, not the
                // old 0x13.
                EXPECT_EQ(p[203], 0x00);
            }
        }
        EXPECT_EQ(records[2 * record], 0x13) << "nothing past the count";
    }
}

}  // namespace
