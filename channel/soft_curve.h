// SPDX-License-Identifier: MIT
// The points of `rs204 curve --channel awgn`: blocks of random packets sent by BPSK over white Gaussian noise
// (awgn_channel.h) at a level Eb/N0, each decoded three ways from the same soft bits: hard
// decoding of their hard decision, erasure-only GMD (the 2, 4, ..., 16 least reliable bytes
// erased in turn after hard decoding fails, the first decoding claimed) and the library's soft
// decoder; with hard decoding's theory beside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "rs204/rs204.h"

namespace rs204::channel {

struct decoder_outcomes {
    std::uint64_t uncorrectable = 0;  // reported uncorrectable
    std::uint64_t miscorrected = 0;   // claimed, with other data: wrong data delivered
    std::uint64_t failed() const { return uncorrectable + miscorrected; }
    void add(const decoder_outcomes &o) {
        uncorrectable += o.uncorrectable;
        miscorrected += o.miscorrected;
    }
};

struct soft_curve_point {
    double ebn0_db = 0;
    std::uint64_t blocks = 0;
    long double theory = 0;  // hard decoding's: the chance of more than 8 wrong bytes
    decoder_outcomes hard, gmd, soft;
};

// Runs `blocks` random packets through encoding, the channel at `ebn0_db` and the three decoders,
// on `threads` threads; reproducible from seed whatever the thread count.  When `stopped` (asked
// between chunks) turns true, the point returns at once, unfinished.
soft_curve_point measure_soft_curve_point(rs204_layout layout, double ebn0_db, std::uint64_t blocks, std::uint64_t seed,
                                          std::size_t threads, const std::function<bool()> &stopped = {});

}  // namespace rs204::channel
