// SPDX-License-Identifier: MIT
// The group phase of a scrambled stream, found from its sync bytes: exact on a clean stream from
// any start and in any pieces, through sync bytes the channel changed, and across slips whose
// stand-ins do or do not keep the count; where the phase moves without a slip (two streams cut
// together), the packets in doubt are left unplaced, never placed wrongly.  Placed packets
// descramble; unplaced ones count as not transport packets.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "dispersal_phase.h"
#include "outcome_counts.h"

namespace {

using rs204::stream::dispersal_phase;
using rs204::stream::lost_run;
using rs204::stream::unplaced;

// The sync bytes of records at the given true positions.
std::vector<std::uint8_t> sync_bytes(const std::vector<int> &truth) {
    std::vector<std::uint8_t> sync;
    for (const int p : truth) sync.push_back(p == 0 ? 0xB8 : 0x47);
    return sync;
}

std::vector<int> positions_from(int first, std::size_t n) {
    std::vector<int> truth;
    for (std::size_t i = 0; i < n; ++i) truth.push_back(static_cast<int>((static_cast<std::size_t>(first) + i) % 8));
    return truth;
}

// Places the records in pieces; lost runs are given by record index in the whole stream.
std::vector<std::int8_t> place(dispersal_phase &phase, const std::vector<std::uint8_t> &sync, std::size_t piece,
                               const std::vector<lost_run> &lost = {}) {
    std::vector<std::int8_t> positions(sync.size(), 99);
    for (std::size_t at = 0; at < sync.size(); at += piece) {
        const std::size_t n = std::min(piece, sync.size() - at);
        std::vector<lost_run> here;
        for (const lost_run &r : lost)
            if (r.before >= at && r.before < at + n) here.push_back({r.before - at, r.count});
        phase.place(std::span(sync).subspan(at, n), here, std::span(positions).subspan(at, n));
    }
    return positions;
}

TEST(DispersalPhase, PlacesEveryRecordOfACleanStreamFromAnyStartInAnyPieces) {
    for (const int first : {0, 1, 5, 7}) {
        const std::vector<int> truth = positions_from(first, 203);
        for (const std::size_t piece : {1u, 3u, 8u, 13u, 64u, 203u}) {
            dispersal_phase phase;
            const std::vector<std::int8_t> placed = place(phase, sync_bytes(truth), piece);
            // Before the first group start, the records of earlier pieces cannot be placed.
            const std::size_t start = static_cast<std::size_t>((8 - first) % 8);
            for (std::size_t i = 0; i < truth.size(); ++i)
                ASSERT_TRUE(placed[i] == truth[i] || (placed[i] == unplaced && i < start && start / piece != i / piece))
                    << "record " << i << " from " << first << " in pieces of " << piece;
            EXPECT_EQ(phase.phase_changes(), 0u);
        }
    }
}

TEST(DispersalPhase, SyncBytesChangedByTheChannelDoNotMoveThePhase) {
    const std::vector<int> truth = positions_from(3, 400);
    std::vector<std::uint8_t> sync = sync_bytes(truth);
    sync[5] = 0x00;   // a group start hit
    sync[101] = 0xB8;  // a stray 0xB8
    sync[250] = 0xB8;
    sync[253] = 0x12;
    dispersal_phase phase;
    const std::vector<std::int8_t> placed = place(phase, sync, 100);
    EXPECT_TRUE(std::equal(truth.begin(), truth.end(), placed.begin()));
    EXPECT_EQ(phase.phase_changes(), 0u);
}

TEST(DispersalPhase, AcrossASlipTheStandInsTakePlacesAndAWrongCountMovesThePhaseAtTheSlip) {
    struct slip {
        std::size_t before;
        std::uint64_t stand_ins, really_lost;
    };
    for (const slip s : {slip{100, 3, 3}, slip{100, 2, 5}, slip{104, 1, 0}, slip{64, 9, 4}}) {
        // The records sent around the slip, and those received: really_lost of them missing.
        std::vector<int> truth = positions_from(0, s.before);
        const std::vector<int> after = positions_from(static_cast<int>((s.before + s.really_lost) % 8), 150);
        truth.insert(truth.end(), after.begin(), after.end());
        for (const std::size_t piece : {37u, 1000u}) {
            dispersal_phase phase;
            const std::vector<std::int8_t> placed = place(phase, sync_bytes(truth), piece, {{s.before, s.stand_ins}});
            // After the slip, records of a piece that ends before the next group start are unplaced.
            std::size_t next_start = s.before;
            while (truth[next_start] != 0) ++next_start;
            for (std::size_t i = 0; i < truth.size(); ++i)
                ASSERT_TRUE(placed[i] == truth[i] ||
                            (placed[i] == unplaced && i >= s.before && i < next_start && i / piece != next_start / piece))
                    << "record " << i << ": " << s.stand_ins << " stand-ins for " << s.really_lost << " lost, pieces of " << piece;
            EXPECT_EQ(phase.phase_changes(), (s.stand_ins - s.really_lost) % 8 != 0 ? 1u : 0u);
        }
    }
}

TEST(DispersalPhase, WhereThePhaseMovesWithoutASlipThePacketsInDoubtAreLeftUnplaced) {
    std::mt19937 random(5);
    for (int trial = 0; trial < 200; ++trial) {
        // Two streams cut together at a block boundary, the second from any position.
        const std::size_t cut = 20 + random() % 200;
        std::vector<int> truth = positions_from(static_cast<int>(random() % 8), cut);
        const std::vector<int> second = positions_from(static_cast<int>(random() % 8), 100);
        truth.insert(truth.end(), second.begin(), second.end());
        dispersal_phase phase;
        const std::vector<std::int8_t> placed = place(phase, sync_bytes(truth), truth.size());
        std::size_t left = 0;
        for (std::size_t i = 0; i < truth.size(); ++i) {
            ASSERT_TRUE(placed[i] == truth[i] || placed[i] == unplaced) << "record " << i << " of trial " << trial;
            left += placed[i] == unplaced;
        }
        EXPECT_LE(left, 14u);
        for (std::size_t i = cut + 8; i < truth.size(); ++i) ASSERT_EQ(placed[i], truth[i]);
    }
}

TEST(DispersalPhase, RecordsBeforeAnyGroupStartAreUnplacedAndCountAsNotTransportPackets) {
    dispersal_phase phase;
    const std::vector<std::uint8_t> sync(5, 0x47);
    std::vector<std::int8_t> positions(5);
    phase.place(sync, {}, positions);
    EXPECT_TRUE(std::all_of(positions.begin(), positions.end(), [](std::int8_t p) { return p == unplaced; }));
    EXPECT_FALSE(phase.known());

    // Counting: an unplaced record is not a transport packet; a still scrambled group start is one.
    std::vector<std::uint8_t> records(3 * 188, 0);
    records[0] = 0xB8;
    records[188] = 0x47;
    records[376] = 0x47;
    std::vector<std::int8_t> status = {0, 0, 0};
    const std::vector<std::int8_t> group_positions = {0, 1, unplaced};
    rs204::stream::outcome_counts counts;
    rs204::stream::count_outcomes(status, counts, {false, true, group_positions, true}, records, 188);
    EXPECT_EQ(status, (std::vector<std::int8_t>{0, 0, rs204::stream::not_a_transport_packet}));
}

TEST(DispersalPhase, DescramblesRecordsAtTheirPositionsAndLeavesUnplacedOnes) {
    for (const std::size_t record : {188u, 204u}) {
        std::vector<std::uint8_t> packets(12 * 188);
        std::mt19937 random(static_cast<unsigned>(record));
        for (std::uint8_t &b : packets) b = static_cast<std::uint8_t>(random());
        for (std::size_t i = 0; i < 12; ++i) packets[i * 188] = 0x47;
        std::vector<std::uint8_t> scrambled = packets;
        rs204_energy_dispersal(scrambled.data(), 12, 6);
        std::vector<std::uint8_t> records(12 * record, 0xEE);
        for (std::size_t i = 0; i < 12; ++i) std::copy_n(&scrambled[i * 188], 188, &records[i * record]);
        std::vector<std::int8_t> positions;
        for (std::size_t i = 0; i < 12; ++i) positions.push_back(static_cast<std::int8_t>((6 + i) % 8));
        positions[4] = unplaced;
        rs204::stream::descramble_records(records, record, positions);
        for (std::size_t i = 0; i < 12; ++i) {
            const std::vector<std::uint8_t> &expected = i == 4 ? scrambled : packets;
            EXPECT_TRUE(std::equal(&records[i * record], &records[i * record] + 188, &expected[i * 188])) << record << ": " << i;
            if (record == 204) {
                EXPECT_EQ(records[i * record + 190], 0xEE);
            }
        }
    }
}

}  // namespace
