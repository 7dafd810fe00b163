// SPDX-License-Identifier: MIT
#include "dispersal_phase.h"

#include <algorithm>
#include <vector>

namespace rs204::stream {

namespace {
constexpr int group = RS204_DISPERSAL_GROUP;
constexpr std::uint8_t group_start = RS204_DISPERSAL_SYNC_BYTE;
}  // namespace

void dispersal_phase::place(std::span<const std::uint8_t> sync, std::span<const lost_run> lost,
                            std::span<std::int8_t> positions) {
    const std::size_t n = sync.size();
    // slot[i]: record i's place counting the stand-ins before it; slip_before[i]: stand-ins just before it.
    std::vector<std::uint64_t> slot(n);
    std::vector<bool> slip_before(n, false);
    std::uint64_t extra = 0;
    std::size_t next_run = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (; next_run < lost.size() && lost[next_run].before <= i; ++next_run) {
            extra += lost[next_run].count;
            slip_before[i] = true;
        }
        slot[i] = i + extra;
    }
    // A 0xB8 with another 8 or 16 places from it, before or after, within these records.
    const auto confirmed = [&](std::size_t i) {
        for (std::size_t j = i >= 3 * group ? i - 3 * group : 0; j < std::min(n, i + 3 * group); ++j) {
            if (j == i || sync[j] != group_start) continue;
            const std::uint64_t apart = slot[j] > slot[i] ? slot[j] - slot[i] : slot[i] - slot[j];
            if (apart == group || apart == 2 * group) return true;
        }
        return false;
    };
    // Records from `from` to i - 1 placed by counting back from the group start at i.
    const auto place_back = [&](std::size_t from, std::size_t i) {
        for (std::size_t k = from; k < i; ++k)
            positions[k] = static_cast<std::int8_t>((group - static_cast<int>((slot[i] - slot[k]) % group)) % group);
    };
    const auto advance = [](int position, std::uint64_t by) {
        return position < 0 ? -1 : static_cast<int>((static_cast<std::uint64_t>(position) + by) % group);
    };

    int next = next_, predicted = predicted_;
    std::size_t unknown_from = 0;  // where the records of unknown place began (a slip, or these records' start)
    std::size_t last_start = 0;    // the record after the last group start in phase, within these records
    next_run = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (slip_before[i]) {
            // The stand-ins may not be as many as the packets lost: the phase is found anew after a slip.
            std::uint64_t added = 0;
            for (; next_run < lost.size() && lost[next_run].before <= i; ++next_run) added += lost[next_run].count;
            predicted = advance(predicted, added);
            next = -1;
            unknown_from = i;
        }
        if (sync[i] == group_start && next != 0) {
            if (next < 0) {
                if (confirmed(i) || n - i < 2 * group) {
                    place_back(unknown_from, i);
                    if (predicted >= 0 && predicted != 0) ++changes_;
                    next = predicted = 0;
                }
            } else if (confirmed(i)) {
                // The phase moved, somewhere since the last group start in phase.
                std::fill(positions.begin() + static_cast<std::ptrdiff_t>(last_start),
                          positions.begin() + static_cast<std::ptrdiff_t>(i), unplaced);
                ++changes_;
                next = predicted = 0;
            }
        }
        if (next == 0 && sync[i] == group_start) last_start = i + 1;
        positions[i] = static_cast<std::int8_t>(next);
        next = advance(next, 1);
        predicted = advance(predicted, 1);
    }
    for (; next_run < lost.size(); ++next_run) {  // stand-ins after the last record
        predicted = advance(predicted, lost[next_run].count);
        next = -1;
    }
    next_ = next;
    predicted_ = predicted;
}

void descramble_records(std::span<std::uint8_t> records, std::size_t record_bytes, std::span<const std::int8_t> positions) {
    const std::size_t n = positions.size();
    std::size_t i = 0;
    while (i < n) {
        if (positions[i] < 0) {
            ++i;
            continue;
        }
        // A run of records in sequence: one call when the records are packets side by side.
        std::size_t end = i + 1;
        while (end < n && positions[end] == (positions[end - 1] + 1) % group) ++end;
        if (record_bytes == RS204_PACKET_BYTES) {
            rs204_energy_dispersal(records.data() + i * record_bytes, end - i, static_cast<unsigned>(positions[i]));
        } else {
            for (std::size_t k = i; k < end; ++k)
                rs204_energy_dispersal(records.data() + k * record_bytes, 1, static_cast<unsigned>(positions[k]));
        }
        i = end;
    }
}

}  // namespace rs204::stream
