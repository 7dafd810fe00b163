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
//   - at the end, the interleaver still holds data; flush() feeds `latency` bytes of padding (0x47
//     at every block start, zero elsewhere, so the cadence goes on) and writes what comes out.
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

    // Interleaver: feeds `interleave_latency` bytes of padding and writes the bytes that come out,
    // which completes every byte given before.  Call once at the end; afterwards the object is as
    // if `interleave_latency` more bytes had passed.  De-interleaver: the same (its output is then
    // the end of the data when the stream was flushed by the interleaver).
    void flush(std::span<std::uint8_t, interleave_latency> out);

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

}  // namespace rs204::stream
