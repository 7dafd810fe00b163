// SPDX-License-Identifier: MIT
// The progress line on a terminal: records, uncorrectable blocks, rate, and with a known input
// size the percentage and the time left.  At most twice a second; cleared at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "vocabulary.h"
#include "tally.h"

namespace rs204::cli {

class progress_line {
  public:
    using clock = std::chrono::steady_clock;
    progress_line(bool enabled, command what, clock::time_point start, std::optional<std::uint64_t> input_bytes)
        : enabled_(enabled), what_(what), start_(start), last_(start), input_bytes_(input_bytes) {}
    void update(const tally &totals, std::uint64_t bytes_in);
    void clear();

  private:
    bool enabled_;
    command what_;
    clock::time_point start_, last_;
    std::optional<std::uint64_t> input_bytes_;
    bool shown_ = false;
};

}  // namespace rs204::cli
