// SPDX-License-Identifier: MIT
#include "aligned_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace rs204::cli {

// Fills batches from a read callback and lets sync_ find the block boundaries in the bytes. The
// tail that sync_ cannot decide yet is saved in carry_ and put in front of the next batch's reads,
// so calls to fill continue one another. At the end of input or on a read error fill aligns what
// is left and returns false; that last batch can still hold blocks, and partial_ and error_code_
// are set only then.
aligned_source::aligned_source(const rs204::stream::sync_options &options, read_function read,
                               const rs204::stream::erasure_lookup &erasures)
    : sync_(options, erasures), read_(std::move(read)) {
    carry_.reserve(sync_.max_kept_bytes());
}

bool aligned_source::fill(batch &b) {
    // Never more bytes than blocks the batch can hand on.
    const std::size_t capacity = b.capacity_records * rs204::stream::block_bytes;
    // Room for the longest tail plus a block keeps asked above 0; a read of 0 bytes would be taken
    // for the end of input.
    if (capacity < sync_.max_kept_bytes() + rs204::stream::block_bytes)
        throw std::logic_error("aligned_source: batches too small to find the phase");
    std::uint8_t *buffer = b.in.data();
    std::size_t filled = carry_.size();
    std::memcpy(buffer, carry_.data(), filled);
    carry_.clear();

    const auto take = [&](const rs204::stream::aligned_blocks &got) {
        // Assigned rather than added, because fill aligns again only after a call that delivered
        // no blocks.
        b.records = got.blocks;
        b.runs = got.runs;
        b.lost.insert(b.lost.end(), got.lost.begin(), got.lost.end());  // after calls that delivered nothing
        b.events.insert(b.events.end(), got.events.begin(), got.events.end());
    };
    for (;;) {
        const std::size_t asked = capacity - filled;
        const std::ptrdiff_t got = read_(buffer + filled, asked);
        if (got == -EINTR || got == -EAGAIN) continue;
        if (got <= 0) {
            if (got < 0) error_code_ = static_cast<int>(-got);
            const rs204::stream::aligned_blocks last = sync_.align(std::span(buffer, filled), true);
            take(last);
            if (last.partial) {
                partial_ = partial_record{last.partial->offset, last.partial->length};
                partial_bytes_.assign(buffer + last.keep_from, buffer + filled);
            }
            return false;
        }
        if (static_cast<std::size_t>(got) > asked) throw std::logic_error("aligned_source: the source returned more than asked");
        filled += static_cast<std::size_t>(got);
        bytes_read_ += static_cast<std::uint64_t>(got);
        note_bytes_read(bytes_read_);  // the progress line moves on through a long phase search
        // Reads on while there is room and either the source filled the last request or too little
        // is in hand for a tail and a block.
        if (filled < capacity && (static_cast<std::size_t>(got) == asked || filled < sync_.max_kept_bytes() + rs204::stream::block_bytes))
            continue;
        const rs204::stream::aligned_blocks aligned = sync_.align(std::span(buffer, filled), false);
        take(aligned);
        if (aligned.blocks != 0) {
            // Copied out because the buffer belongs to the batch, which is handed on.
            carry_.assign(buffer + aligned.keep_from, buffer + filled);
            return true;
        }
        // No block yet: the undecided bytes move to the front, making room to read further.
        std::memmove(buffer, buffer + aligned.keep_from, filled - aligned.keep_from);
        filled -= aligned.keep_from;
    }
}

}  // namespace rs204::cli
