// SPDX-License-Identifier: MIT
#include "interleaving.h"

#include <algorithm>
#include <cstring>

namespace rs204::cli {

namespace {
constexpr std::size_t block_size = RS204_BLOCK_BYTES;
}

std::size_t interleaving::drop_front(std::span<std::uint8_t> bytes, std::size_t &to_drop) {
    const std::size_t drop = std::min(to_drop, bytes.size());
    to_drop -= drop;
    return drop;
}

void interleaving::append_flush(batch &b) {
    reading_.flush(std::span<std::uint8_t, latency>(b.in.data() + b.records * block_size, latency));
    b.records += flush_blocks;
    padding_blocks_ = flush_blocks;
}

bool interleaving::after_read(batch &b, bool more) {
    if (!on_ || what_ == command::encode) return more;
    if (what_ == command::corrupt) {
        if (flush_pending_) {
            flush_pending_ = false;
            append_flush(b);
            return false;
        }
        const std::span<std::uint8_t> bytes(b.data, b.records * block_size);
        reading_.process(bytes, bytes);
        if (more) return true;
        if (b.capacity_records - b.records < flush_blocks) return flush_pending_ = true;
        append_flush(b);
        return false;
    }
    // decode, check: the fill's bytes are whole blocks (2244 = 11 * 204), dropped from the front.
    const std::span<std::uint8_t> bytes(b.data, b.records * block_size);
    reading_.process(bytes, bytes);
    const std::size_t drop = drop_front(bytes, in_to_drop_);
    std::memmove(bytes.data(), bytes.data() + drop, bytes.size() - drop);
    b.records -= drop / block_size;
    return more;
}

std::span<std::uint8_t> interleaving::before_write(std::span<std::uint8_t> bytes) {
    if (!on_) return bytes;
    if (what_ == command::encode) {
        writing_.process(bytes, bytes);
        return bytes;
    }
    if (what_ != command::corrupt) return bytes;
    writing_.process(bytes, bytes);
    return bytes.subspan(drop_front(bytes, out_to_drop_));
}

std::span<const std::uint8_t> interleaving::tail() {
    if (!on_ || what_ != command::encode) return {};
    writing_.flush(tail_);
    return tail_;
}

}  // namespace rs204::cli
