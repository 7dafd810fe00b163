// SPDX-License-Identifier: MIT
#include "outcome_counts.h"

#include <algorithm>

#include "packet_marking.h"

namespace rs204::stream {

// Takes the flags of one block per call: however many are set, erased_blocks rises by at most one,
// so flags of several blocks passed together would count as one erased block.
void outcome_counts::count_flags(std::span<const std::uint8_t> flags) {
    const auto set = static_cast<std::uint64_t>(std::count_if(flags.begin(), flags.end(), [](std::uint8_t f) { return f != 0; }));
    erased_bytes += set;
    erased_blocks += set != 0;
}

std::uint64_t outcome_counts::blocks() const {
    return by_corrections[0] + corrected() + uncorrectable + not_transport_packets;
}

std::uint64_t outcome_counts::corrected() const {
    std::uint64_t sum = 0;
    for (std::size_t k = 1; k < by_corrections.size(); ++k) sum += by_corrections[k];
    return sum;
}

// Weights each count by its index: three blocks with 2 bytes corrected and one with 5 give 3 * 2 +
// 5 = 11.
std::uint64_t outcome_counts::bytes_corrected() const {
    std::uint64_t sum = 0;
    for (std::size_t k = 1; k < by_corrections.size(); ++k) sum += k * by_corrections[k];
    return sum;
}

// Sums field by field, so a counter added to the struct needs its own line here or merged totals
// lose it.
void outcome_counts::add(const outcome_counts &other) {
    for (std::size_t k = 0; k < by_corrections.size(); ++k) by_corrections[k] += other.by_corrections[k];
    uncorrectable += other.uncorrectable;
    not_transport_packets += other.not_transport_packets;
    lost_packets += other.lost_packets;
    erased_bytes += other.erased_bytes;
    erased_blocks += other.erased_blocks;
    marked += other.marked;
}

// The clean blocks, nearly all of a stream, are counted in a register: through counts, which a
// store to the records might alias, each one's count went through memory, a chain of increments
// that cost more than the sync byte's test beside it.
void count_outcomes(std::span<std::int8_t> status, outcome_counts &counts, const outcome_rules &rules,
                    std::span<std::uint8_t> records, std::size_t record_bytes) {
    const bool dispersed = !rules.group_positions.empty();
    std::uint64_t clean = 0;
    for (std::size_t i = 0; i < status.size(); ++i) {
        // A status already negative is kept, so an uncorrectable block is not recounted as a
        // non-transport packet.
        if (dispersed && status[i] >= 0 && rules.group_positions[i] < 0) status[i] = not_a_transport_packet;
        const std::uint8_t expected =
            rules.still_scrambled && dispersed && rules.group_positions[i] == 0 ? std::uint8_t{RS204_DISPERSAL_SYNC_BYTE} : sync_byte;
        // The status test also skips records rejected just above, and with the rule off records is
        // never indexed, so it may be empty.
        if (rules.transport_packets && status[i] >= 0 && records[i * record_bytes] != expected)
            status[i] = not_a_transport_packet;
        if (status[i] == 0) {
            ++clean;
            continue;
        }
        counts.count_status(status[i]);
        // Marking must follow the sync test, because it writes 0x47 over byte 0.
        if (rules.mark && status[i] < 0) {
            mark_uncorrectable(records.subspan(i * record_bytes, record_bytes));
            ++counts.marked;
        }
    }
    counts.by_corrections[0] += clean;
}

void write_lost_packets(std::span<std::uint8_t> records, std::size_t record_bytes, std::size_t count,
                        outcome_counts &counts) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::span<std::uint8_t> record = records.subspan(i * record_bytes, record_bytes);
        write_lost_packet(record.first<RS204_PACKET_BYTES>());
        // With 188-byte records this range is empty.
        std::fill(record.begin() + RS204_PACKET_BYTES, record.end(), std::uint8_t{0});
    }
    counts.lost_packets += count;
}

}  // namespace rs204::stream
