// SPDX-License-Identifier: MIT
#include "payload_check.h"

#include <algorithm>

#include "packet_marking.h"
#include "rs204/rs204.h"

namespace rs204::stream {

namespace {

// Decides whether the input looks like a transport stream by measuring how regularly the sync byte
// recurs at a given spacing. The 188-byte spacing is tried first and is accepted only from byte 0;
// the 204 and 192 spacings then serve just to choose a more helpful message. This is the least
// number of places a phase needs to be judged at all.
constexpr std::size_t least_records = 8;

// The phase in [0, period) with the most sync bytes every period bytes, and whether they are 9 in
// 10 of its places or more.
struct cadence {
    std::size_t phase = 0;
    bool holds = false;
};

cadence cadence_of(std::span<const std::uint8_t> head, std::size_t period) {
    cadence best;
    std::size_t best_hits = 0, best_places = 1;
    for (std::size_t phase = 0; phase < period && phase < head.size(); ++phase) {
        std::size_t hits = 0, places = 0;
        for (std::size_t at = phase; at < head.size(); at += period, ++places) hits += head[at] == sync_byte;
        // Compares hits / places as fractions by cross-multiplying, since phases can have unequal
        // numbers of places: 10 of 10 beats 10 of 11 because 110 > 100. The strict comparison
        // keeps the earliest phase on a tie.
        if (places >= least_records && hits * best_places > best_hits * places) {
            best = {phase, false};
            best_hits = hits;
            best_places = places;
        }
    }
    // With 128 places, 116 hits pass (1160 >= 1152) and 115 do not.
    best.holds = best_hits != 0 && 10 * best_hits >= 9 * best_places;
    return best;
}

// Where the packets of a cadence at `phase` begin: the first place of it from which 4 packets in
// a row start with 0x47 (leading garbage longer than a packet holds stray places of the cadence).
std::size_t first_packet(std::span<const std::uint8_t> head, std::size_t phase) {
    constexpr std::size_t in_a_row = 4;
    for (std::size_t at = phase; at + (in_a_row - 1) * 188 < head.size(); at += 188) {
        std::size_t k = 0;
        while (k < in_a_row && head[at + k * 188] == sync_byte) ++k;
        if (k == in_a_row) return at;
    }
    return phase;
}

}  // namespace

bool looks_like_blocks(std::span<const std::uint8_t> head) {
    return head.size() >= least_records * 204 && !cadence_of(head, 188).holds && cadence_of(head, 204).holds;
}

std::string not_a_transport_stream(std::span<const std::uint8_t> head) {
    if (head.size() < least_records * 204) {
        // Too short for every cadence: the packets alone are judged, when there are enough.
        if (head.size() < least_records * 188) return {};
    }
    const cadence packets = cadence_of(head, 188);
    if (packets.holds && packets.phase == 0) return {};
    if (packets.holds)
        return "the input's packets start at byte " + std::to_string(first_packet(head, packets.phase)) +
               ", not at its first byte: cut the bytes before them (or --any-payload to encode it as it is)";
    if (looks_like_blocks(head))
        return "the input looks like 204-byte blocks (0x47 every 204 bytes): did you mean decode? (--any-payload "
               "encodes it anyway)";
    if (head.size() >= least_records * 192 && cadence_of(head, 192).holds)
        return "the input looks like 192-byte packets (0x47 every 192 bytes: M2TS, or a 4-byte prefix before each "
               "packet): strip the prefixes to 188-byte packets first (or --any-payload to encode it anyway)";
    return "the input is not a transport stream: no sync byte 0x47 every 188 bytes (--any-payload encodes any "
           "188-byte records)";
}

bool dispersal_cadence(std::span<const std::uint8_t> head, std::size_t period) {
    const std::size_t records = head.size() / period;
    if (records < 2 * RS204_DISPERSAL_GROUP) return false;
    for (std::size_t first = 0; first < RS204_DISPERSAL_GROUP; ++first) {
        // The group starts and the other packets, each at 9 in 10 of their places.
        std::size_t starts = 0, start_places = 0, others = 0, other_places = 0;
        for (std::size_t i = 0; i < records; ++i) {
            const std::uint8_t sync = head[i * period];
            if (i % RS204_DISPERSAL_GROUP == first) {
                ++start_places;
                starts += sync == RS204_DISPERSAL_SYNC_BYTE;
            } else {
                ++other_places;
                others += sync == sync_byte;
            }
        }
        if (10 * starts >= 9 * start_places && 10 * others >= 9 * other_places) return true;
    }
    return false;
}

}  // namespace rs204::stream
