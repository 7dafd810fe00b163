// SPDX-License-Identifier: MIT
// Counting what decoding did to each block (clean, corrected by so many bytes, uncorrectable, or
// decoded into something that is not a transport packet), the erasure flags it was given, the
// packets marked as lost, and those lost where the stream slipped.  Both front ends count with
// this, so the tool's summary and the element's properties mean the same.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "rs204/rs204.h"

namespace rs204::stream {

// The status of a block that decoded (a codeword, or corrected into one) to data whose first byte
// is not the sync byte 0x47: not a transport packet.  The all-zero block is a codeword, so a
// receiver's dropout filled with zeros decodes "clean" to a packet of zeros; in a transport
// stream such data is lost, as an uncorrectable block's is.
inline constexpr std::int8_t not_a_transport_packet = -3;

struct outcome_counts {
    // blocks by bytes corrected, [0] = clean; above 8 only with erasure flags
    std::array<std::uint64_t, RS204_MAX_ERASURES + 1> by_corrections{};
    std::uint64_t uncorrectable = 0;
    std::uint64_t not_transport_packets = 0;  // blocks of status not_a_transport_packet
    std::uint64_t lost_packets = 0;   // lost where the stream slipped, written as marked stand-ins
    std::uint64_t erased_bytes = 0;   // erasure flags in the blocks decoded
    std::uint64_t erased_blocks = 0;  // blocks decoded with at least one flag
    std::uint64_t marked = 0;         // lost packets (status < 0) given the transport_error_indicator

    // One block's status: bytes corrected (0 .. RS204_MAX_ERASURES), not_a_transport_packet, or
    // another negative value when uncorrectable.
    void count_status(int status) {
        if (status == not_a_transport_packet)
            ++not_transport_packets;
        else if (status < 0)
            ++uncorrectable;
        else
            ++by_corrections[static_cast<std::size_t>(status)];
    }
    std::uint64_t lost() const { return uncorrectable + not_transport_packets + lost_packets; }
    // One block's erasure flags (nonzero = erased).
    void count_flags(std::span<const std::uint8_t> flags);

    std::uint64_t blocks() const;           // every block counted
    std::uint64_t corrected() const;        // blocks with at least one byte corrected
    std::uint64_t bytes_corrected() const;  // in all blocks, parity bytes included
    void add(const outcome_counts &other);
};

// How decoded records are judged and marked.
struct outcome_rules {
    bool mark = false;              // mark each lost packet (mark_uncorrectable) and count it
    bool transport_packets = false; // a decoded record must start with 0x47; status[i] of one that
                                    // does not becomes not_a_transport_packet
    // Energy dispersal (dispersal_phase): each record's group position, or empty when the stream
    // was not scrambled.  A record left unplaced cannot be descrambled: not_a_transport_packet.
    // still_scrambled: the records were not descrambled (check), so a group's first starts with
    // 0xB8 where the others start with 0x47.
    std::span<const std::int8_t> group_positions = {};
    bool still_scrambled = false;
};

// Counts the status of each of status.size() blocks, whose decoded records (188-byte packets, or
// 204-byte blocks) are at records[i * record_bytes]; records must hold status.size() records when
// a rule is on (they are not read otherwise).  With rules.mark, the record of every block whose
// status is then negative is marked and counted.
void count_outcomes(std::span<std::int8_t> status, outcome_counts &counts, const outcome_rules &rules = {},
                    std::span<std::uint8_t> records = {}, std::size_t record_bytes = 0);

// Writes `count` stand-ins for packets lost where the stream slipped (write_lost_packet) as
// records of record_bytes (188, or 204: the packet followed by 16 zero bytes) and counts them.
void write_lost_packets(std::span<std::uint8_t> records, std::size_t record_bytes, std::size_t count,
                        outcome_counts &counts);

}  // namespace rs204::stream
