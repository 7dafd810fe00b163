// SPDX-License-Identifier: MIT
// The failure curve's points (`rs204 curve` prints them): how often blocks come out uncorrectable
// or miscorrected at a byte error rate, measured on random packets through the test channel,
// next to the theory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "byte_channel.h"
#include "rs204/rs204.h"

namespace rs204::channel {

// What the curve sweeps: the byte error rate; the erasure probability (decoded with the flags);
// the erasure probability with errors at a fixed rate among the other bytes; or Eb/N0 of BPSK
// over white Gaussian noise, decoded from soft bits (soft_curve.h).
enum class curve_kind { errors, erasures, mixed, awgn, conv };

struct curve_point {
    double rate = 0;                    // the byte error rate, or the erasure probability
    std::uint64_t blocks = 0;
    std::uint64_t beyond_capacity = 0;  // blocks beyond the code's reach: more than 8 changed bytes,
                                        // or with e flags and f other changes, e + 2f > 16
    std::uint64_t uncorrectable = 0;    // reported uncorrectable
    std::uint64_t miscorrected = 0;     // reported clean or corrected but decoded to other data
    std::uint64_t wrong_decodings = 0;  // blocks within reach not decoded to the original
    long double theory = 0;             // chance of a block beyond reach (independent bytes only,
                                        // else NaN: no closed form is used for bursts)

    std::uint64_t failed() const { return uncorrectable + miscorrected; }
};

// How the curve's blocks travel: the channel (its rate is set per point) and whether the stream is
// interleaved (depth 12) between encoding and the channel.
struct curve_channel {
    channel_config channel;  // rate mode; burst 1 is the independent byte channel
    bool interleaved = false;
    curve_kind kind = curve_kind::errors;
    double error_rate = 0;   // mixed: the byte error rate beside the swept erasures
};

// Runs `blocks` random packets through encoding, the channel at `rate` and decoding, on `threads`
// threads; reproducible from seed whatever the thread count.  A block's changed bytes are counted
// where the decoder sees them (after de-interleaving).  The erasure kinds take independent bytes
// (burst 1, not interleaved): their flags are not de-interleaved.
// When `stopped` (asked between chunks of blocks) turns true, the point returns at once, unfinished.
curve_point measure_curve_point(rs204_layout layout, const curve_channel &how, double rate, std::uint64_t blocks,
                                std::uint64_t seed, std::size_t threads, const std::function<bool()> &stopped = {});

// The random packets first .. first + n - 1 of a curve's point (188 bytes each), from its seed, the
// same whatever thread draws them.
void curve_packets(std::uint64_t seed, std::uint64_t first, std::size_t n, std::uint8_t *packets);

// `points` rates spaced evenly on a log scale from `from` to `to`, both included.
std::vector<double> log_spaced(double from, double to, std::size_t points);

// The 95% Wilson interval of a fraction `hits` of `trials`.
struct interval {
    double low, high;
};
interval wilson_interval(std::uint64_t hits, std::uint64_t trials);

}  // namespace rs204::channel
