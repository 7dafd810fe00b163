// SPDX-License-Identifier: MIT
// The progress line: records, uncorrectable blocks, rate, and with a known input size the
// percentage and the time left.  At most twice a second; cleared at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "vocabulary.h"
#include "tally.h"

namespace rs204::cli {

// How progress is shown on stderr.
enum class progress_style {
    none,
    ansi,   // a terminal that knows ANSI erasing: the line rewritten in place with \r and ESC [K
    plain,  // a terminal without it (TERM unset, empty or dumb): \r, and spaces over what was longer
    lines,  // not a terminal (a log file, asked for with --progress): one line per update
};

// The style for --progress (asked true), --no-progress (false) or neither: by default a line
// only on a terminal and without --quiet; `term` is $TERM, or null.
progress_style choose_progress_style(std::optional<bool> asked, bool quiet, bool stderr_is_terminal, const char *term);

class progress_line {
  public:
    using clock = std::chrono::steady_clock;
    progress_line(progress_style style, command what, clock::time_point start, std::optional<std::uint64_t> input_bytes)
        : style_(style), what_(what), start_(start), last_(start), input_bytes_(input_bytes) {}
    // `bytes_in`: the input read so far, which moves on while the phase is searched.
    void update(const tally &totals, std::uint64_t bytes_in);
    void clear();

  private:
    progress_style style_;
    command what_;
    clock::time_point start_, last_;
    std::optional<std::uint64_t> input_bytes_;
    std::size_t shown_length_ = 0;  // of the line on the terminal, 0 when none is
};

}  // namespace rs204::cli
