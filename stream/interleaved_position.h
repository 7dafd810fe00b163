// SPDX-License-Identifier: MIT
// Where each byte of a de-interleaved stream was in the interleaved one, for side information
// kept per byte of the stream read (erasure flags).  The interleaver itself is the library's
// (rs204.h, rs204_interleaver): its branch j delays byte k (j = k mod 12) by j * 204 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "rs204/rs204.h"

namespace rs204::stream {

// Where byte `offset` of the de-interleaved data (its fill dropped, as rs204_deinterleave gives
// it) was in the interleaved stream: it went through branch j = offset mod 12 of the interleaver,
// which delayed it by j * 204 bytes, so it was at offset + j * 204.  (The latency, 2244 = 187 * 12,
// keeps the branch.)
inline std::uint64_t interleaved_position(std::uint64_t offset) {
    return offset + (offset % RS204_INTERLEAVE_DEPTH) * RS204_BLOCK_BYTES;
}

// out[i] = interleaved[interleaved_position(offset + i)]: per-byte side information of the
// interleaved stream (indexed by position in it) for out.size() bytes of the de-interleaved data
// from `offset`.  Throws std::out_of_range, writing nothing, when a position is past the end of
// `interleaved`.
void gather_deinterleaved(std::span<const std::uint8_t> interleaved, std::uint64_t offset, std::span<std::uint8_t> out);

}  // namespace rs204::stream
