// SPDX-License-Identifier: MIT
#include "interleaver.h"

#include <algorithm>
#include <stdexcept>

#include "packet_marking.h"

namespace rs204::stream {

namespace {
// Delays bytes through twelve circular buffers laid end to end in one array; both directions share
// the same loop and differ only in the buffer lengths the constructor sets. The current branch,
// the heads and the position carry over between calls, so a stream may be split at any byte.
// Flushing is the same loop fed with padding.
constexpr std::size_t block_period = interleave_branches * interleave_cell_bytes;  // 204
static_assert(block_period == RS204_BLOCK_BYTES);

// The null packet, which every demultiplexer drops, protected in the given layout.
std::array<std::uint8_t, block_period> null_block(rs204_layout layout) {
    std::array<std::uint8_t, RS204_PACKET_BYTES> packet;
    write_null_packet(packet);
    std::array<std::uint8_t, block_period> block{};
    if (rs204_encode(layout, block.data(), packet.data()) != 0) throw std::invalid_argument("convolutional_interleaver: unknown layout");
    return block;
}
}  // namespace

convolutional_interleaver::convolutional_interleaver(direction which) : which_(which) {
    std::size_t start = 0;
    for (std::size_t j = 0; j < interleave_branches; ++j) {
        // Branch 3 gets 3 cells when interleaving (51 bytes, starting at 51) and 8 when
        // de-interleaving (136 bytes, starting at 510).
        const std::size_t cells = which == direction::interleave ? j : interleave_branches - 1 - j;
        start_[j] = start;
        length_[j] = cells * interleave_cell_bytes;
        start += length_[j];
    }
}

void convolutional_interleaver::process(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    if (in.size() != out.size()) throw std::invalid_argument("convolutional_interleaver: sizes differ");
    std::size_t branch = branch_;
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Read before out[i] is written, because in place both are the same byte.
        const std::uint8_t entering = in[i];
        // An empty branch owns no cell: the de-interleaver's branch 11 starts at 1122, the very
        // end of memory_, so indexing there would overrun.
        if (length_[branch] == 0) {
            out[i] = entering;
        } else {
            std::size_t &head = head_[branch];
            std::uint8_t &cell = memory_[start_[branch] + head];
            out[i] = cell;
            cell = entering;
            if (++head == length_[branch]) head = 0;
        }
        if (++branch == interleave_branches) branch = 0;
    }
    branch_ = branch;
    position_ += in.size();
}

void convolutional_interleaver::flush(std::span<std::uint8_t, interleave_latency> out, rs204_layout layout) {
    const std::array<std::uint8_t, block_period> null = null_block(layout);
    std::array<std::uint8_t, interleave_latency> padding;
    // After 1000 bytes the padding starts at null[184], so its next sync byte falls at i = 20, on
    // a block boundary.
    for (std::size_t i = 0; i < padding.size(); ++i) padding[i] = null[static_cast<std::size_t>((position_ + i) % block_period)];
    process(padding, out);
}

std::span<std::uint8_t> deinterleaver::process(std::span<std::uint8_t> bytes) {
    inner_.process(bytes, bytes);
    // Two calls of 2000 bytes return 0 and then 1756 bytes.
    const std::size_t fill = std::min(fill_left_, bytes.size());
    fill_left_ -= fill;
    return bytes.subspan(fill);
}

void gather_deinterleaved(std::span<const std::uint8_t> interleaved, std::uint64_t offset, std::span<std::uint8_t> out) {
    // The positions of one 12-byte period rise with i, and the last period holds the largest.
    std::uint64_t last = 0;
    // Checking the last i alone would not do: i = 11 maps to 2255 but i = 12 to 12, with offset 0.
    for (std::size_t i = out.size() > interleave_branches ? out.size() - interleave_branches : 0; i < out.size(); ++i)
        last = std::max(last, interleaved_position(offset + i));
    if (!out.empty() && last >= interleaved.size())
        throw std::out_of_range("gather_deinterleaved: a position past the end of the interleaved stream");
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = interleaved[static_cast<std::size_t>(interleaved_position(offset + i))];
}

}  // namespace rs204::stream
