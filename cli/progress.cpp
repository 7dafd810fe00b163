// SPDX-License-Identifier: MIT
#include "progress.h"

#include <cstdio>

namespace rs204::cli {

void progress_line::update(const tally &totals, std::uint64_t bytes_in) {
    const clock::time_point now = clock::now();
    // last_ begins equal to start_, so nothing is drawn in the first half second and seconds below
    // cannot be zero.
    if (!enabled_ || now - last_ < std::chrono::milliseconds(500)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = static_cast<double>(bytes_in) / seconds;
    std::fprintf(stderr, "\r\033[K  %llu %s, %llu uncorrectable, %.1f MB/s", static_cast<unsigned long long>(totals.records),
                 record_name(what_), static_cast<unsigned long long>(totals.uncorrectable), rate / 1e6);
    // Both divisors must be positive. After 25 MB of 100 MB in 5 s, the rate is 5 MB/s and the
    // line shows 25.0% and 15 s left.
    if (input_bytes_ && *input_bytes_ > 0 && rate > 0) {
        // The comparison keeps the unsigned difference from wrapping when more bytes arrive than
        // the stated size.
        const double left = static_cast<double>(*input_bytes_ > bytes_in ? *input_bytes_ - bytes_in : 0) / rate;
        std::fprintf(stderr, ", %.1f%%, %.0f s left",
                     100.0 * static_cast<double>(bytes_in) / static_cast<double>(*input_bytes_), left);
    }
    shown_ = true;
}

// Writes nothing unless a line is showing, so repeated calls are harmless.
void progress_line::clear() {
    if (shown_) std::fprintf(stderr, "\r\033[K");
    shown_ = false;
}

}  // namespace rs204::cli
