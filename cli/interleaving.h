// SPDX-License-Identifier: MIT
// Where `--interleave 12` sits in each command's stream:
//   encode   interleaves the blocks as they are written, then writes the flush (11 blocks more);
//   decode, check  de-interleave the blocks (or with --soft their soft bits, a byte's 8 as one) as
//            they are read and drop the start-up fill;
//   corrupt  interleaves as it reads (flush included), so the channel acts on the interleaved
//            stream, and de-interleaves as it writes, dropping the fill: as many blocks out as in.
// The reader and the writer each use their own half, on their own thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "pipeline.h"
#include "rs204/rs204.hpp"
#include "vocabulary.h"

namespace rs204::cli {

class interleaving {
  public:
    // layout: of the blocks, for the null packets that flush the interleaver; soft: decode's or
    // check's records are soft bits.
    interleaving(command what, bool on, rs204_layout layout, bool soft = false)
        : what_(what), on_(on), soft_(soft), layout_(layout),
          deinterleaving_(soft ? rs204::interleave_unit::soft : rs204::interleave_unit::bytes) {}

    bool on() const { return on_; }
    // The reader rewrites the bytes it reads (so the input cannot be a read-only view).
    bool rewrites_input() const { return on_ && what_ != command::encode; }

    // Reader side, after b's records were read; `more` as the read said.  Returns whether the
    // reader is to call again (once more than the input needs when the flush did not fit).
    bool after_read(batch &b, bool more);
    // Writer side: the bytes of b's output to write.
    std::span<std::uint8_t> before_write(std::span<std::uint8_t> bytes);
    // encode: the flush that ends the output; empty for the others.
    std::span<const std::uint8_t> tail();

    // corrupt: the padding blocks that flushed the interleaver (not input), and the output bytes
    // dropped as start-up fill (not output).
    std::uint64_t padding_blocks() const { return padding_blocks_; }
    std::uint64_t dropped_bytes() const { return what_ == command::corrupt ? deinterleaving_.fill_dropped() : 0; }

  private:
    static constexpr std::size_t latency = rs204::interleave_latency;
    static constexpr std::size_t flush_blocks = latency / RS204_BLOCK_BYTES;

    void append_flush(batch &b);

    command what_;
    bool on_, soft_;
    rs204_layout layout_;
    // encode's writer and corrupt's reader interleave; decode's and check's reader and corrupt's
    // writer de-interleave: no command uses one of them on both threads.
    rs204::interleaver interleaving_;
    rs204::deinterleaver deinterleaving_;
    bool flush_pending_ = false;
    std::uint64_t padding_blocks_ = 0;
    std::array<std::uint8_t, latency> tail_{};
};

}  // namespace rs204::cli
