// `rs204 curve`: how often blocks come out uncorrectable or miscorrected at a byte error rate,
// measured on random packets through the test channel, next to the theory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "channel.h"
#include "rs204/rs204.h"

namespace rs204::cli {

struct curve_point {
    double rate = 0;
    std::uint64_t blocks = 0;
    std::uint64_t beyond_capacity = 0;  // blocks the channel gave more than 8 changed bytes
    std::uint64_t uncorrectable = 0;    // reported uncorrectable
    std::uint64_t miscorrected = 0;     // reported clean or corrected but decoded to other data
    std::uint64_t wrong_decodings = 0;  // blocks with at most 8 changes not decoded to the original
    long double theory = 0;             // chance of more than 8 changed bytes (byte channel only,
                                        // else NaN: no closed form is used for bursts)

    std::uint64_t failed() const { return uncorrectable + miscorrected; }
};

// How the curve's blocks travel: the channel (its rate is set per point) and whether the stream is
// interleaved (depth 12) between encoding and the channel.
struct curve_channel {
    channel_config channel;  // rate mode; burst 1 is the independent byte channel
    bool interleaved = false;
};

// Runs `blocks` random packets through encoding, the channel at `rate` and decoding, on `threads`
// threads; reproducible from seed whatever the thread count.  A block's changed bytes are counted
// where the decoder sees them (after de-interleaving).
curve_point measure_curve_point(rs204_layout layout, const curve_channel &how, double rate, std::uint64_t blocks,
                                std::uint64_t seed, std::size_t threads);

// `points` rates spaced evenly on a log scale from `from` to `to`, both included.
std::vector<double> log_spaced(double from, double to, std::size_t points);

// The 95% Wilson interval of a fraction `hits` of `trials`.
struct interval {
    double low, high;
};
interval wilson_interval(std::uint64_t hits, std::uint64_t trials);

void write_curve_csv_header(std::ostream &out);
void write_curve_csv_row(std::ostream &out, const curve_point &point);

}  // namespace rs204::cli
