// SPDX-License-Identifier: MIT
// The convolutional byte interleaver of depth 12 with 17-byte cells, and its de-interleaver.
//
// Byte k of the stream goes through branch k mod 12.  Branch j of the interleaver is a FIFO of
// j * 17 bytes, branch j of the de-interleaver one of (11 - j) * 17 bytes; each FIFO advances only
// when its branch is used, so branch j of the interleaver delays a byte by j * 17 * 12 = j * 204
// stream bytes, and the de-interleaver delays it by (11 - j) * 204.  Through both, every byte is
// delayed by the same latency, 11 * 204 = 2244 bytes (11 blocks).  12 * 17 = 204: when the stream
// is whole 204-byte blocks from its first byte, every block's first byte (the sync byte 0x47) is on
// branch 0, which has no delay, so the interleaved stream keeps the sync bytes at their cadence.
//
// Start and end (the memories start filled with zero bytes):
//   - the first `latency` bytes out of the de-interleaver are that fill, not data: drop them;
//   - at the end, the interleaver still holds data; flush() feeds `latency` bytes of padding (null
//     packets, PID 0x1FFF, encoded in the stream's layout, so the cadence goes on and whatever
//     of them a receiver ever decodes, at a cut between two streams, is dropped by a
//     demultiplexer or marked as lost) and writes what comes out.
// So interleave(blocks) + flush(), then de-interleave and drop the first `latency` bytes, gives
// back exactly the blocks: the flushed stream is `latency` bytes longer than the input.  A stream
// cut without the flush loses its last `latency` bytes (11 blocks) in the de-interleaver.
//
// Any number of bytes per call; the state carries over between calls.  No I/O, no threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "rs204/rs204.h"

namespace rs204::stream {

inline constexpr std::size_t interleave_branches = 12;
inline constexpr std::size_t interleave_cell_bytes = 17;
inline constexpr std::size_t interleave_latency =
    (interleave_branches - 1) * interleave_cell_bytes * interleave_branches;  // 2244 bytes

class convolutional_interleaver {
  public:
    enum class direction { interleave, deinterleave };

    explicit convolutional_interleaver(direction which);

    // Passes in.size() bytes through: out[i] is what leaves while in[i] enters.  out.size() must
    // equal in.size() (else std::invalid_argument); out may be the same memory as in (in place),
    // any other overlap is undefined.  Empty spans do nothing.
    void process(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

    // Interleaver: feeds `interleave_latency` bytes of padding, protected null packets of the
    // layout in the 204-byte cadence of the bytes given so far, and writes the bytes that come
    // out, which completes every byte given before.  Call once at the end; afterwards the object
    // is as if `interleave_latency` more bytes had passed.  De-interleaver: the same (its output
    // is then the end of the data when the stream was flushed by the interleaver).  An unknown
    // layout throws std::invalid_argument, nothing written.
    void flush(std::span<std::uint8_t, interleave_latency> out, rs204_layout layout);

    std::uint64_t bytes_processed() const { return position_; }  // flushed bytes included
    direction which() const { return which_; }

  private:
    // Every FIFO of one direction together: 17 * (0 + 1 + ... + 11) bytes.
    static constexpr std::size_t memory_bytes =
        interleave_cell_bytes * interleave_branches * (interleave_branches - 1) / 2;

    direction which_;
    std::uint64_t position_ = 0;
    std::size_t branch_ = 0;                                   // of the next byte
    std::array<std::size_t, interleave_branches> start_{};     // of each branch's FIFO in memory_
    std::array<std::size_t, interleave_branches> length_{};    // bytes in each FIFO
    std::array<std::size_t, interleave_branches> head_{};      // next cell to read, then overwrite
    std::array<std::uint8_t, memory_bytes> memory_{};
};

// The receiving end of an interleaved stream: a de-interleaver that drops its start-up fill, so
// that what it gives back is the data sent, from its first byte.
class deinterleaver {
  public:
    // De-interleaves `bytes` in place and returns the part of them that is data: a tail of them
    // (possibly empty) while the first `interleave_latency` bytes of fill come out, all of them after.
    // Block-aligned input gives block-aligned data (the fill is 11 whole blocks).
    std::span<std::uint8_t> process(std::span<std::uint8_t> bytes);

    std::size_t fill_dropped() const { return interleave_latency - fill_left_; }  // 0 .. interleave_latency

  private:
    convolutional_interleaver inner_{convolutional_interleaver::direction::deinterleave};
    std::size_t fill_left_ = interleave_latency;
};

// Where byte `offset` of the de-interleaved data (its fill dropped, as deinterleaver gives it) was
// in the interleaved stream: it went through branch j = offset mod 12 of the interleaver, which
// delayed it by j * 204 bytes, so it was at offset + j * 204.  (The latency, 2244 = 187 * 12, keeps
// the branch.)  For side information kept per byte of the stream read, such as erasure flags.
inline std::uint64_t interleaved_position(std::uint64_t offset) {
    return offset + (offset % interleave_branches) * interleave_branches * interleave_cell_bytes;
}

// out[i] = interleaved[interleaved_position(offset + i)]: per-byte side information of the
// interleaved stream (indexed by position in it) for out.size() bytes of the de-interleaved data
// from `offset`.  Throws std::out_of_range, writing nothing, when a position is past the end of
// `interleaved`.
void gather_deinterleaved(std::span<const std::uint8_t> interleaved, std::uint64_t offset, std::span<std::uint8_t> out);

}  // namespace rs204::stream
