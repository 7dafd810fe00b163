// SPDX-License-Identifier: MIT
// What a run counted: decoding outcomes, marks and injected errors.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "channel.h"
#include "error_statistics.h"
#include "rs204/rs204.h"

namespace rs204::cli {

struct tally {
    std::uint64_t records = 0;                     // packets or blocks processed
    // decoded blocks by bytes corrected, [0] = clean; above 8 only with erasure flags
    std::array<std::uint64_t, RS204_MAX_ERASURES + 1> by_corrections{};
    std::uint64_t uncorrectable = 0;
    std::uint64_t erased_bytes = 0;   // erasure flags in the blocks decoded
    std::uint64_t erased_blocks = 0;  // blocks decoded with at least one flag
    std::uint64_t marked = 0;  // uncorrectable blocks given the transport_error_indicator
    injection injected;        // corrupt: what was changed

    void count_status(int status) {
        if (status < 0)
            ++uncorrectable;
        else
            ++by_corrections[static_cast<std::size_t>(status)];
    }
    std::uint64_t corrected() const {
        std::uint64_t sum = 0;
        for (std::size_t k = 1; k < by_corrections.size(); ++k) sum += by_corrections[k];
        return sum;
    }
    std::uint64_t bytes_corrected() const {
        std::uint64_t sum = 0;
        for (std::size_t k = 1; k < by_corrections.size(); ++k) sum += k * by_corrections[k];
        return sum;
    }
    // The input's byte error rate from the outcomes; none when blocks carried erasure flags, which
    // the estimate's model (independent errors, at most 8 corrected) does not describe.
    std::optional<double> estimated_byte_error_rate() const {
        if (erased_blocks != 0) return std::nullopt;
        std::array<std::uint64_t, correctable + 1> error_only{};
        std::copy_n(by_corrections.begin(), error_only.size(), error_only.begin());
        return estimate_byte_error_rate(error_only, uncorrectable);
    }
    void add(const tally &other) {
        records += other.records;
        for (std::size_t k = 0; k < by_corrections.size(); ++k) by_corrections[k] += other.by_corrections[k];
        uncorrectable += other.uncorrectable;
        erased_bytes += other.erased_bytes;
        erased_blocks += other.erased_blocks;
        marked += other.marked;
        injected.add(other.injected);
    }
};

}  // namespace rs204::cli
