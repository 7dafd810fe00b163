// SPDX-License-Identifier: MIT
#include "interleaver.h"

#include <stdexcept>

namespace rs204::stream {

namespace {
constexpr std::size_t block_period = interleave_branches * interleave_cell_bytes;  // 204
constexpr std::uint8_t padding_sync = 0x47;
}  // namespace

convolutional_interleaver::convolutional_interleaver(direction which) : which_(which) {
    std::size_t start = 0;
    for (std::size_t j = 0; j < interleave_branches; ++j) {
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
        const std::uint8_t entering = in[i];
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

void convolutional_interleaver::flush(std::span<std::uint8_t, interleave_latency> out) {
    std::array<std::uint8_t, interleave_latency> padding{};
    for (std::size_t i = 0; i < padding.size(); ++i)
        if ((position_ + i) % block_period == 0) padding[i] = padding_sync;
    process(padding, out);
}

}  // namespace rs204::stream
