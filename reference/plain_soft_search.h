// SPDX-License-Identifier: MIT
// The soft-decision search written out plainly, for the soft fuzz target and the engine tests to
// compare every implementation with: each test pattern's bytes flipped in a copy of the hard
// decision and the copy corrected whole by a hard decoder, the patterns listed in full and sorted,
// the candidates sorted by a stable sort.  The rules are the library's (rs204.h): the 16 least
// reliable bytes by (reliability, index), patterns by (total cost, mask), at most 512 decodings,
// the first decoding claimed that changes at most 16 bytes at a metric of at most 6 times the 16
// candidates' total reliability.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "rs204/rs204.h"

namespace rs204::reference::soft_search {

constexpr int CANDIDATES = 16;
constexpr int PATTERNS = 512;
constexpr int MOST_CHANGED = 16;
constexpr unsigned ACCEPT_FACTOR = 6;

using Block = std::array<uint8_t, RS204_BLOCK_BYTES>;

inline unsigned confidence(int8_t v) { return static_cast<unsigned>(std::abs(int{v})); }

inline Block hard_decision(const int8_t *llr) {
    Block hard{};
    for (std::size_t i = 0; i < hard.size(); i++)
        for (int j = 0; j < 8; j++)
            if (llr[8 * i + static_cast<std::size_t>(j)] < 0) hard[i] = static_cast<uint8_t>(hard[i] | (0x80 >> j));
    return hard;
}

// The metric of `decoded` against the hard decision: |L| summed over the bits that differ.
inline unsigned metric_of(const int8_t *llr, const Block &hard, const Block &decoded) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < hard.size(); i++)
        for (int j = 0; j < 8; j++)
            if (((hard[i] ^ decoded[i]) >> (7 - j)) & 1) sum += confidence(llr[8 * i + static_cast<std::size_t>(j)]);
    return sum;
}

inline int differing(const Block &a, const Block &b) {
    int n = 0;
    for (std::size_t i = 0; i < a.size(); i++) n += a[i] != b[i];
    return n;
}

struct result {
    int status;
    Block block;  // the codeword claimed, or the hard decision
};

// The search of one block; correct(block) corrects a whole block in place with a hard decoder and
// returns its status (rs204_correct's).
template <class Correct>
result decode_soft(const int8_t *llr, Correct correct) {
    const Block hard = hard_decision(llr);
    Block first = hard;
    const int hard_status = correct(first);
    if (hard_status >= 0) return {hard_status, first};

    struct byte_reliability {
        unsigned cost;
        int byte;
        uint8_t flip;
    };
    std::vector<byte_reliability> bytes;
    for (int k = 0; k < RS204_BLOCK_BYTES; k++) {
        byte_reliability r{~0u, k, 0};
        for (int j = 0; j < 8; j++)
            if (confidence(llr[8 * k + j]) < r.cost) {
                r.cost = confidence(llr[8 * k + j]);
                r.flip = static_cast<uint8_t>(0x80 >> j);
            }
        bytes.push_back(r);
    }
    std::stable_sort(bytes.begin(), bytes.end(),
                     [](const byte_reliability &a, const byte_reliability &b) { return a.cost < b.cost; });
    bytes.resize(CANDIDATES);
    unsigned total = 0;
    for (const byte_reliability &b : bytes) total += b.cost;

    std::vector<std::pair<unsigned, uint32_t>> patterns;  // (cost, mask)
    for (uint32_t mask = 1; mask < (1u << CANDIDATES); mask++) {
        unsigned cost = 0;
        for (int m = 0; m < CANDIDATES; m++)
            if (mask & (1u << m)) cost += bytes[static_cast<std::size_t>(m)].cost;
        patterns.emplace_back(cost, mask);
    }
    std::partial_sort(patterns.begin(), patterns.begin() + PATTERNS, patterns.end());

    for (int p = 0; p < PATTERNS; p++) {
        const uint32_t mask = patterns[static_cast<std::size_t>(p)].second;
        Block trial = hard;
        for (int m = 0; m < CANDIDATES; m++)
            if (mask & (1u << m))
                trial[static_cast<std::size_t>(bytes[static_cast<std::size_t>(m)].byte)] ^=
                    bytes[static_cast<std::size_t>(m)].flip;
        if (correct(trial) < 0) continue;
        const int changed = differing(trial, hard);
        if (changed > MOST_CHANGED || metric_of(llr, hard, trial) > ACCEPT_FACTOR * total) continue;
        return {changed, trial};
    }
    return {RS204_UNCORRECTABLE, hard};
}

}  // namespace rs204::reference::soft_search
