// SPDX-License-Identifier: MIT
// Counting what decoding did to each block (clean, corrected by so many bytes, uncorrectable),
// the erasure flags it was given, and the packets marked as lost.  Both front ends count with
// this, so the tool's summary and the element's properties mean the same.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "rs204/rs204.h"

namespace rs204::stream {

struct outcome_counts {
    // blocks by bytes corrected, [0] = clean; above 8 only with erasure flags
    std::array<std::uint64_t, RS204_MAX_ERASURES + 1> by_corrections{};
    std::uint64_t uncorrectable = 0;
    std::uint64_t erased_bytes = 0;   // erasure flags in the blocks decoded
    std::uint64_t erased_blocks = 0;  // blocks decoded with at least one flag
    std::uint64_t marked = 0;         // uncorrectable packets given the transport_error_indicator

    // One block's status as the decoder gives it: bytes corrected (0 .. RS204_MAX_ERASURES), or
    // negative when uncorrectable.
    void count_status(int status) {
        if (status < 0)
            ++uncorrectable;
        else
            ++by_corrections[static_cast<std::size_t>(status)];
    }
    // One block's erasure flags (nonzero = erased).
    void count_flags(std::span<const std::uint8_t> flags);

    std::uint64_t blocks() const;           // every block counted
    std::uint64_t corrected() const;        // blocks with at least one byte corrected
    std::uint64_t bytes_corrected() const;  // in all blocks, parity bytes included
    void add(const outcome_counts &other);
};

// Counts the status of each of status.size() blocks.  With `mark`, the packet of every
// uncorrectable block i, at records[i * record_bytes] (188-byte packets, or 204-byte blocks), is
// marked (mark_uncorrectable) and counted; records must then hold status.size() records.
void count_outcomes(std::span<const std::int8_t> status, outcome_counts &counts, bool mark = false,
                    std::span<std::uint8_t> records = {}, std::size_t record_bytes = 0);

}  // namespace rs204::stream
