// SPDX-License-Identifier: MIT
// Soft bits of blocks sent by BPSK over an additive white Gaussian noise channel: the tool's
// `corrupt --channel awgn` and `curve --channel awgn`, and the soft decoder's tests and benchmark
// (header only).  Bit 0 sent as +1, bit 1 as -1,
// received y = x + n with n of variance sigma^2 = 1 / (2 R Eb/N0), R = 188/204 (Eb per
// information bit), and its log-likelihood ratio L = ln(P(0 | y) / P(1 | y)) = 2 y / sigma^2 given as the int8
// round(scale L), saturated at -127 and 127.
//
// Sampled exactly from the distribution of that integer: for bit 0, L is normal with mean
// 2 / sigma^2 and standard deviation 2 / sigma, and P(round(scale L) <= v) is its distribution at
// (v + 1/2) / scale; a 64-bit uniform number is compared with those 254 thresholds (times 2^64),
// so that probabilities down to 2^-64 are kept.  A table over the number's top 12 bits gives the
// thresholds below each of its 4096 buckets, so that most draws cost one look-up and a
// comparison.  Bit 1 takes the negated value.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "rs204/rs204.h"

namespace rs204::channel {

// The hard decisions of `blocks` blocks of soft bits (a bit is 1 where its value is negative).
inline void hard_decisions(const int8_t *llr, uint8_t *bytes, std::size_t blocks) {
    for (std::size_t i = 0; i < blocks * RS204_BLOCK_BYTES; i++) {
        uint8_t byte = 0;
        for (std::size_t j = 0; j < 8; j++) byte = static_cast<uint8_t>(byte << 1 | (llr[8 * i + j] < 0));
        bytes[i] = byte;
    }
}

class awgn_channel {
  public:
    static constexpr double CODE_RATE = 188.0 / 204.0;

    explicit awgn_channel(double ebn0_db, double scale = 4) : scale_(scale) {
        const double esn0 = std::pow(10.0, ebn0_db / 10.0) * CODE_RATE;
        const double variance = 1.0 / (2.0 * esn0);
        mean_ = 2.0 / variance;
        deviation_ = 2.0 / std::sqrt(variance);
        for (int i = 0; i < 254; i++) {
            const double below = std::ldexp(at_most(-127 + i), 64);
            threshold_[i] = below >= 18446744073709551615.0 ? ~uint64_t{0} : static_cast<uint64_t>(below);
        }
        int below = 0;
        for (uint64_t bucket = 0; bucket < BUCKETS; bucket++) {
            while (below < 254 && threshold_[below] <= bucket << BUCKET_SHIFT) below++;
            below_bucket_[bucket] = static_cast<uint8_t>(below);
        }
    }

    double scale() const { return scale_; }

    // The probability that a bit's hard decision is wrong, over bits sent 0 and 1 alike: a 0 is
    // taken for 1 below value 0, a 1 for 0 at value 0 and below (zero decides 0).
    double hard_error_probability() const { return (at_most(-1) + at_most(0)) / 2; }

    // The soft bit of a sent bit, from a uniform 64-bit number.
    int8_t soft_bit(bool one, uint64_t uniform) const {
        int below = below_bucket_[uniform >> BUCKET_SHIFT];  // thresholds at or below uniform
        while (below < 254 && threshold_[below] <= uniform) below++;
        const int value = -127 + below;
        return static_cast<int8_t>(one ? -value : value);
    }

    // The 1632 soft bits of a sent block, each from random().
    template <class Random>
    void soft_bits(const uint8_t *block, int8_t *llr, Random &random) const {
        for (std::size_t i = 0; i < RS204_SOFT_BITS; i++)
            llr[i] = soft_bit(((block[i / 8] >> (7 - i % 8)) & 1) != 0, random());
    }

  private:
    // P(round(scale L) <= v) for a bit sent as 0.
    double at_most(int v) const {
        const double z = ((v + 0.5) / scale_ - mean_) / deviation_;
        return 0.5 * std::erfc(-z / std::sqrt(2.0));
    }

    static constexpr unsigned BUCKET_SHIFT = 52;
    static constexpr uint64_t BUCKETS = uint64_t{1} << (64 - BUCKET_SHIFT);
    double scale_, mean_ = 0, deviation_ = 0;
    uint64_t threshold_[254];
    uint8_t below_bucket_[BUCKETS];
};

}  // namespace rs204::channel
