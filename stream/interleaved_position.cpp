// SPDX-License-Identifier: MIT
#include "interleaved_position.h"

#include <algorithm>
#include <stdexcept>

namespace rs204::stream {

void gather_deinterleaved(std::span<const std::uint8_t> interleaved, std::uint64_t offset, std::span<std::uint8_t> out) {
    // The positions of one 12-byte period rise with i, and the last period holds the largest.
    constexpr std::size_t branches = RS204_INTERLEAVE_DEPTH;
    std::uint64_t last = 0;
    for (std::size_t i = out.size() > branches ? out.size() - branches : 0; i < out.size(); ++i)
        last = std::max(last, interleaved_position(offset + i));
    if (!out.empty() && last >= interleaved.size())
        throw std::out_of_range("gather_deinterleaved: a position past the end of the interleaved stream");
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = interleaved[static_cast<std::size_t>(interleaved_position(offset + i))];
}

}  // namespace rs204::stream
