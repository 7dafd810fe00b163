// SPDX-License-Identifier: MIT
#include "interleaving.h"

#include <algorithm>
#include <cstring>

namespace rs204::cli {

namespace {
// Interleaving runs on either side of the pipeline depending on the command: encode interleaves in
// before_write and ends with tail, decode and check deinterleave in after_read, and corrupt
// interleaves in after_read and deinterleaves in before_write. The delay lines carry bytes between
// calls, so batches must pass in stream order.
constexpr std::size_t block_size = RS204_BLOCK_BYTES;
}

// The caller must leave room for flush_blocks records after b.records.
void interleaving::append_flush(batch &b) {
    interleaving_.flush(std::span<std::uint8_t, latency>(b.in.data() + b.records * block_size, latency),
                        static_cast<rs204::layout>(layout_));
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
        interleaving_.process(bytes, bytes);
        if (more) return true;
        // Without room for the flush, returning true asks for one more fill, whose batch carries
        // it and ends the input.
        if (b.capacity_records - b.records < flush_blocks) return flush_pending_ = true;
        append_flush(b);
        return false;
    }
    // decode, check: the fill is whole records (2244 = 11 * 204 bytes, or their soft bits), dropped
    // from the front.
    if (soft_) {
        const std::span<std::int8_t> data =
            deinterleaving_.process(std::span(reinterpret_cast<std::int8_t *>(b.data), b.records * RS204_SOFT_BITS));
        std::memmove(b.data, data.data(), data.size());
        b.records = data.size() / RS204_SOFT_BITS;
    } else {
        const std::span<std::uint8_t> data = deinterleaving_.process(std::span(b.data, b.records * block_size));
        // The result may overlap b.data, hence memmove; a first fill of 20 blocks keeps 20 - 11 =
        // 9.
        std::memmove(b.data, data.data(), data.size());
        b.records = data.size() / block_size;
    }
    return more;
}

std::span<std::uint8_t> interleaving::before_write(std::span<std::uint8_t> bytes) {
    if (!on_) return bytes;
    if (what_ == command::encode) {
        interleaving_.process(bytes, bytes);
        return bytes;
    }
    if (what_ != command::corrupt) return bytes;
    return deinterleaving_.process(bytes);
}

// Call after the last before_write, since flushing takes the bytes still delayed.
std::span<const std::uint8_t> interleaving::tail() {
    if (!on_ || what_ != command::encode) return {};
    interleaving_.flush(tail_, static_cast<rs204::layout>(layout_));
    return tail_;
}

}  // namespace rs204::cli
