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
    long double theory = 0;  // hard decoding's: the chance of more than 8 wrong bytes (not behind an inner code)
    decoder_outcomes hard, gmd, soft;
    std::uint64_t inner_bits = 0, inner_bit_errors = 0;  // behind an inner code: its decoder's output
};

struct puncturing;
// The inner code of `curve --channel conv` (conv_channel.h): the blocks, interleaved or not, sent
// as one stream through it, its decoder's soft bits (de-interleaved) decoded.  Each chunk of
// CONCATENATED_CHUNK blocks is a stream of its own (and its interleaver's flush).
struct inner_code {
    const puncturing *rate;
    bool interleaved;
};
constexpr std::size_t CONCATENATED_CHUNK = 400;

// Runs `blocks` random packets through encoding, the channel at `ebn0_db` and the three decoders,
// on `threads` threads; reproducible from seed whatever the thread count.  When `stopped` (asked
// between chunks) turns true, the point returns at once, unfinished.
// With inner, Eb/N0 is per RS-coded bit, the soft bits are the inner decoder's, and theory is NaN.
soft_curve_point measure_soft_curve_point(rs204_layout layout, double ebn0_db, std::uint64_t blocks, std::uint64_t seed,
                                          std::size_t threads, const std::function<bool()> &stopped = {},
                                          const inner_code *inner = nullptr);

}  // namespace rs204::channel
