// SPDX-License-Identifier: MIT
// What a run counted: the records, the decoding outcomes and marks (as every front end counts
// them), and the errors the test channel injected.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "byte_channel.h"
#include "error_statistics.h"
#include "outcome_counts.h"

namespace rs204::cli {

struct tally : rs204::stream::outcome_counts {
    std::uint64_t records = 0;  // packets or blocks processed
    channel::injection injected;         // corrupt: what was changed

    // The input's byte error rate from the outcomes; none when blocks carried erasure flags, which
    // the estimate's model (independent errors, at most 8 corrected) does not describe.
    std::optional<double> estimated_byte_error_rate() const {
        if (erased_blocks != 0) return std::nullopt;
        std::array<std::uint64_t, channel::correctable + 1> error_only{};
        std::copy_n(by_corrections.begin(), error_only.size(), error_only.begin());
        return channel::estimate_byte_error_rate(error_only, uncorrectable);
    }
    void add(const tally &other) {
        outcome_counts::add(other);
        records += other.records;
        injected.add(other.injected);
    }
};

}  // namespace rs204::cli
