// What a run counted: decoding outcomes, marks and injected errors.
#pragma once

#include <array>
#include <cstdint>

#include "channel.h"

namespace rs204::cli {

struct tally {
    std::uint64_t records = 0;                     // packets or blocks processed
    std::array<std::uint64_t, 9> by_corrections{};  // decoded blocks by bytes corrected, [0] = clean
    std::uint64_t uncorrectable = 0;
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
    void add(const tally &other) {
        records += other.records;
        for (std::size_t k = 0; k < by_corrections.size(); ++k) by_corrections[k] += other.by_corrections[k];
        uncorrectable += other.uncorrectable;
        marked += other.marked;
        injected.add(other.injected);
    }
};

}  // namespace rs204::cli
