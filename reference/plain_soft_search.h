// SPDX-License-Identifier: MIT
// The soft-decision search written out plainly, for the soft fuzz target and the engine tests to
// compare every implementation with: each test pattern's bytes flipped in a copy of the hard
// decision and the copy corrected whole by a hard decoder, the patterns listed in full and sorted,
// the candidates sorted by a stable sort.  The rules are the library's (rs204.h): the 16 least
// reliable bytes by (reliability, index), patterns by (total cost, mask), at most `sets` decodings
// (512 unless an effort is given),
// the first decoding claimed that changes at most 16 bytes and is likely enough: Chernoff's bound
// on the number of words at a metric at most its own, min over beta = k / 64 of
// beta M + sum over the bits of ln(1 + e^(-beta |L|)), each term rounded up to units of 2^-16,
// below ln of sum_(i <= 9) C(1632, i); or the same test on bytes, a byte's change costing the
// largest magnitude it changes and the count bounded by beta M_B + sum over the bytes of
// ln(1 + sum_j 2^(j-1) e^(-beta a_(j))) with the byte's magnitudes sorted, e^(-x/64) rounded up
// to units of 2^-32 and the logarithm up from the sum's top 13 bits.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace rs204::reference::soft_search {

// The code's block and the status of a block the search cannot decode (the library's
// RS204_BLOCK_BYTES and RS204_UNCORRECTABLE), written here so that the oracle needs nothing of it.
constexpr int BLOCK_BYTES = 204;
constexpr int UNCORRECTABLE = -1;
constexpr int CANDIDATES = 16;
constexpr int MOST_CHANGED = 16;
constexpr int BETAS[] = {1,  2,  3,  4,  5,  6,   8,   10,  12,  16,  20,  24, 32,
                         40, 48, 64, 80, 96, 128, 160, 192, 256, 320, 384, 512};

using Block = std::array<uint8_t, BLOCK_BYTES>;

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

// ln(1 + e^(-x / 64)) in units of 2^-16 nat, rounded up.
inline uint64_t log_one_plus_exp_fixed(int x) {
    return static_cast<uint64_t>(
        std::ceil(std::ldexp(std::log1p(std::exp(-static_cast<double>(std::min(x, 768)) / 64)), 16)));
}

// The same limit: floor(2^16 ln sum_(i <= 9) C(1632, i)).
inline uint64_t words_limit_fixed() {
    double limit = 0;
    for (int i = 0; i <= 9; i++)
        limit += std::exp(std::lgamma(1633.0) - std::lgamma(i + 1.0) - std::lgamma(1633.0 - i));
    return static_cast<uint64_t>(std::floor(std::ldexp(std::log(limit), 16)));
}

// Whether fewer than sum_(i <= 9) C(1632, i) words lie at a metric of at most `metric`, by the
// bound at some beta.
inline bool likely_enough(const int8_t *llr, unsigned metric) {
    const uint64_t limit_fixed = words_limit_fixed();
    for (const int k : BETAS) {
        uint64_t bound = static_cast<uint64_t>(k) * metric * 1024;
        for (std::size_t b = 0; b < RS204_SOFT_BITS; b++)
            bound += log_one_plus_exp_fixed(k * static_cast<int>(confidence(llr[b])));
        if (bound < limit_fixed) return true;
    }
    return false;
}

// The test on bytes for a decoding `decoded` of the hard decision.
inline bool likely_enough_as_bytes(const int8_t *llr, const Block &hard, const Block &decoded) {
    unsigned metric = 0;
    for (std::size_t k = 0; k < hard.size(); k++) {
        unsigned largest = 0;
        for (int j = 0; j < 8; j++)
            if (((hard[k] ^ decoded[k]) >> (7 - j)) & 1)
                largest = std::max(largest, confidence(llr[8 * k + static_cast<std::size_t>(j)]));
        metric += largest;
    }
    const auto exp_fixed = [](unsigned x) {
        return static_cast<uint64_t>(
            std::ceil(std::ldexp(std::exp(-static_cast<double>(std::min(x, 1420u)) / 64), 32)));
    };
    const auto log_fixed = [](uint64_t z) {  // ln(z / 2^32), z >= 2^32
        int lead = 63;
        while (!((z >> lead) & 1)) lead--;
        const auto mantissa = static_cast<unsigned>(((z << (63 - lead)) << 1) >> 52);
        return static_cast<uint64_t>(lead - 32) * static_cast<uint64_t>(std::ceil(std::ldexp(std::log(2.0), 16))) +
               static_cast<uint64_t>(std::ceil(std::ldexp(std::log1p((mantissa + 1) / 4096.0), 16)));
    };
    const uint64_t limit = words_limit_fixed();
    for (const int k : BETAS) {
        uint64_t bound = static_cast<uint64_t>(k) * metric * 1024;
        for (std::size_t b = 0; b < hard.size(); b++) {
            unsigned a[8];
            for (std::size_t j = 0; j < 8; j++) a[j] = confidence(llr[8 * b + j]);
            std::sort(a, a + 8);
            uint64_t z = uint64_t{1} << 32;
            for (unsigned j = 0; j < 8; j++) z += exp_fixed(static_cast<unsigned>(k) * a[j]) << j;
            bound += log_fixed(z);
        }
        if (bound < limit) return true;
    }
    return false;
}

struct result {
    int status;
    Block block;  // the codeword claimed, or the hard decision
};

// The search of one block; correct(block) corrects a whole block in place with a hard decoder and
// returns its status (rs204_correct's).
template <class Correct>
result decode_soft(const int8_t *llr, Correct correct, int sets = RS204_SOFT_DEFAULT_SETS) {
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
    for (int k = 0; k < BLOCK_BYTES; k++) {
        byte_reliability r{~0u, k, 0};
        for (int j = 0; j < 8; j++) r.cost = std::min(r.cost, confidence(llr[8 * k + j]));
        for (int j = 0; j < 8; j++)
            if (confidence(llr[8 * k + j]) == r.cost) r.flip = static_cast<uint8_t>(r.flip | 0x80 >> j);
        bytes.push_back(r);
    }
    std::stable_sort(bytes.begin(), bytes.end(),
                     [](const byte_reliability &a, const byte_reliability &b) { return a.cost < b.cost; });
    bytes.resize(CANDIDATES);

    std::vector<std::pair<unsigned, uint32_t>> patterns;  // (cost, mask)
    for (uint32_t mask = 1; mask < (1u << CANDIDATES); mask++) {
        unsigned cost = 0;
        for (int m = 0; m < CANDIDATES; m++)
            if (mask & (1u << m)) cost += bytes[static_cast<std::size_t>(m)].cost;
        patterns.emplace_back(cost, mask);
    }
    const auto searched =
        static_cast<std::ptrdiff_t>(std::min<std::size_t>(static_cast<std::size_t>(sets), patterns.size()));
    std::partial_sort(patterns.begin(), patterns.begin() + searched, patterns.end());

    for (std::ptrdiff_t p = 0; p < searched; p++) {
        const uint32_t mask = patterns[static_cast<std::size_t>(p)].second;
        Block trial = hard;
        for (int m = 0; m < CANDIDATES; m++)
            if (mask & (1u << m))
                trial[static_cast<std::size_t>(bytes[static_cast<std::size_t>(m)].byte)] ^=
                    bytes[static_cast<std::size_t>(m)].flip;
        if (correct(trial) < 0) continue;
        const int changed = differing(trial, hard);
        if (changed > MOST_CHANGED ||
            !(likely_enough(llr, metric_of(llr, hard, trial)) || likely_enough_as_bytes(llr, hard, trial)))
            continue;
        return {changed, trial};
    }
    return {UNCORRECTABLE, hard};
}

}  // namespace rs204::reference::soft_search
