// SPDX-License-Identifier: MIT
#include "block_sync.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "packet_marking.h"

namespace rs204::stream {

namespace {
constexpr std::size_t transport_stream_after = 4;  // in-phase blocks in a row starting with 0x47
constexpr std::uint64_t search_window_bytes = search_window_blocks * block_bytes;
}  // namespace

block_sync::block_sync(const sync_options &options, erasure_lookup erasures)
        : layout_(options.layout),
          lost_after_(std::max<std::size_t>(options.lost_after, 1)),
          resync_(options.resync),
          dispersal_(options.energy_dispersal),
          erasure_margin_(options.erasure_margin),
          erasures_(std::move(erasures)) {}

bool block_sync::is_sync(std::uint8_t byte) const {
    return byte == sync_byte || (dispersal_ && byte == RS204_DISPERSAL_SYNC_BYTE);
}

int block_sync::decode(std::uint8_t *packet, const std::uint8_t *block, std::uint64_t offset) const {
    const std::uint8_t *flags = erasures_ ? erasures_(offset) : nullptr;
    if (flags == nullptr) return rs204_decode(layout_, packet, block);
    std::int8_t status = RS204_UNCORRECTABLE;
    rs204_decode_many_erasures_margin(layout_, packet, block, flags, 1, erasure_margin_, &status);
    return status;
}

bool block_sync::decodes(const std::uint8_t *block, std::uint64_t offset) {
    std::array<std::uint8_t, packet_bytes> packet;
    const int status = decode(packet.data(), block, offset);
    return status >= 0 && (!transport_stream_ || is_sync(packet[0]));
}

// An erased first byte says nothing against the phase: it counts as a sync byte in the cadence.
bool block_sync::sync_or_erased(const std::uint8_t *block, std::uint64_t offset) const {
    if (is_sync(*block)) return true;
    const std::uint8_t *flags = erasures_ ? erasures_(offset) : nullptr;
    return flags != nullptr && flags[0] != 0;
}

// The packets a gap of `bytes` (not whole blocks) from `gap` held.  In a transport stream whose
// gap starts with a block's sync byte, that block was hit by the slip, and the gap is the k blocks
// sent from it less a deletion (204 k - d bytes, d < 204) or plus an insertion inside the first
// (204 k + i, i < 204): ceil(bytes / 204) or floor(bytes / 204).  An insertion is told by its bytes
// (inserted_in_first_block); anything else is taken for a deletion, so a deletion that spans two
// blocks counts both.  Otherwise (no sync byte to go by: a deletion from a block's first byte and
// an insertion between two blocks look alike) the gap / 204 rounded to the nearest, exact for
// slips of either kind up to half a block.
std::uint64_t block_sync::packets_in_gap(const std::uint8_t *gap, std::uint64_t bytes) const {
    const std::uint64_t whole = bytes / block_bytes, rest = bytes % block_bytes;
    if (!transport_stream_ || !is_sync(gap[0])) return (bytes + block_bytes / 2) / block_bytes;
    if (whole == 0) return 1;
    return inserted_in_first_block(gap, static_cast<std::size_t>(rest)) ? whole : whole + 1;
}

// Whether taking `inserted` bytes out of gap[0 .. 204 + inserted) after its first 4 bytes leaves
// a block that decodes exactly to a transport packet: the first block, whole around an insertion.
// Exactly, and after the 4-byte header: a deletion that also took the next block's first m bytes
// leaves that block's tail behind the first m bytes of the block hit, which share the sync byte
// and often the header (same PID); ahead of the continuity counter the two pictures are the same.
bool block_sync::inserted_in_first_block(const std::uint8_t *gap, std::size_t inserted) const {
    constexpr std::size_t header_bytes = 4;
    std::array<std::uint8_t, block_bytes> block;
    std::array<std::uint8_t, packet_bytes> packet;
    // The block with the insertion at x: gap[0 .. x) then gap[x + inserted .. 204 + inserted);
    // each next x takes one more byte from the front.
    std::memcpy(block.data(), gap, header_bytes);
    std::memcpy(block.data() + header_bytes, gap + header_bytes + inserted, block_bytes - header_bytes);
    for (std::size_t x = header_bytes; x < block_bytes; ++x) {
        if (rs204_decode(layout_, packet.data(), block.data()) == 0 && is_sync(packet[0])) return true;
        block[x] = gap[x];
    }
    return false;
}

// next is the first byte of the following block at this phase, or NULL when the input ends first
// (then the block before stands in for it).
bool block_sync::in_phase(const std::uint8_t *block, const std::uint8_t *next, std::uint64_t offset) {
    if (known_in_phase_ == offset) return true;
    const bool next_starts_with_sync = next != nullptr ? sync_or_erased(next, offset + block_bytes) : previous_starts_with_sync_;
    if (sync_or_erased(block, offset) && next_starts_with_sync) return true;
    return decodes(block, offset);
}

// Delivers `count` blocks that lie back to back from offset.
void block_sync::deliver(aligned_blocks &result, std::span<std::uint8_t> buffer, std::uint64_t offset,
                         std::size_t count) {
    std::uint8_t *to = buffer.data() + result.blocks * block_bytes;
    if (to != at(buffer, offset)) std::memmove(to, at(buffer, offset), count * block_bytes);
    const bool follows = !result.runs.empty() &&
                         result.runs.back().offset + (result.blocks - result.runs.back().first) * block_bytes == offset;
    if (!follows) result.runs.push_back({result.blocks, offset});
    result.blocks += count;
    delivered_any_ = true;
}

// Packets lost in the gap, in their place among the delivered blocks.
void block_sync::report_lost(aligned_blocks &result, std::uint64_t count) {
    if (count == 0 || !delivered_any_) return;
    if (!result.lost.empty() && result.lost.back().before == result.blocks)
        result.lost.back().count += count;
    else
        result.lost.push_back({result.blocks, count});
    lost_packets_ += count;
    gap_lost_ += count;
}

// The end of a gap at `to` (the new phase, or the end of the input): at the old phase its blocks
// are delivered, otherwise its packets are lost.  Returns the bytes not delivered since the loss.
std::uint64_t block_sync::close_gap(aligned_blocks &result, std::span<std::uint8_t> buffer, std::uint64_t to) {
    const std::uint64_t gap = to - gap_from_;
    std::uint64_t delivered = 0;
    if (!delivered_any_) {  // before the stream's first block: no phase to come back to
    } else if (gap % block_bytes == 0) {
        if (gap != 0) deliver(result, buffer, gap_from_, static_cast<std::size_t>(gap / block_bytes));
        delivered = gap;
    } else {
        report_lost(result, packets_in_gap(at(buffer, gap_from_), gap));
    }
    const std::uint64_t not_delivered = to - lost_at_ - delivered;
    skipped_ += not_delivered;
    return not_delivered;
}

// The common case first: a run of blocks in the 0x47 cadence (or every block, without resync),
// judged one byte each and delivered at once.  False when there is no such run at position_.
bool block_sync::take_cadence_run(aligned_blocks &result, std::span<std::uint8_t> buffer, bool end_of_input) {
    const std::uint64_t end = base_ + buffer.size();
    std::uint64_t p = position_;
    if (!resync_) {
        // Every whole block (but the last byte, kept as for the cadence, until the end).
        const std::uint64_t usable = end_of_input || end == p ? end - p : end - p - 1;
        p += usable / block_bytes * block_bytes;
    } else {
        if (vouched_blocks_ != 0 && p == vouched_from_ && end > p) {
            p += std::min<std::uint64_t>(vouched_blocks_, (end - p - 1) / block_bytes) * block_bytes;
            vouched_blocks_ = 0;
        }
        while (end - p > block_bytes && is_sync(*at(buffer, p)) && is_sync(*at(buffer, p + block_bytes)))
            p += block_bytes;
    }
    if (p == position_) return false;
    const std::size_t count = static_cast<std::size_t>((p - position_) / block_bytes);
    deliver(result, buffer, position_, count);
    sync_run_ = resync_ ? sync_run_ + count : 0;
    if (sync_run_ >= transport_stream_after) transport_stream_ = true;
    previous_starts_with_sync_ = resync_;
    position_ = p;
    return true;
}

// In phase: the block at position_ is delivered (with those held back before it), or held back;
// lost_after_ held back in a row declare the phase lost.
bool block_sync::judge_next_block(aligned_blocks &result, std::span<std::uint8_t> buffer, bool end_of_input) {
    const std::uint64_t end = base_ + buffer.size();
    const std::uint64_t p = position_;
    if (end - p < block_bytes || (end - p == block_bytes && !end_of_input)) return false;
    const std::uint8_t *next = end - p > block_bytes ? at(buffer, p + block_bytes) : nullptr;
    const bool starts_with_sync = is_sync(*at(buffer, p));
    if (!resync_ || in_phase(at(buffer, p), next, p)) {
        for (std::size_t i = 0; i < held_; ++i) deliver(result, buffer, held_from_ + i * block_bytes);
        held_ = 0;
        deliver(result, buffer, p);
        sync_run_ = starts_with_sync ? sync_run_ + 1 : 0;
        if (sync_run_ >= transport_stream_after) transport_stream_ = true;
    } else {
        if (held_++ == 0) held_from_ = p;
        if (held_ == lost_after_) {
            result.events.push_back({sync_event::kind::lost, held_from_});
            lost_at_ = held_from_;
            gap_from_ = held_from_;
            gap_lost_ = 0;
            locked_ = false;
            position_ = held_from_ + 1;
            held_ = 0;
            sync_run_ = 0;
            previous_starts_with_sync_ = false;
            return true;
        }
    }
    previous_starts_with_sync_ = starts_with_sync;
    position_ = p + block_bytes;
    return true;
}

// Searching: the candidate at position_ that decodes (and whose next block agrees, after a
// correction) is the new phase; otherwise the search moves on by a byte.
bool block_sync::search_phase(aligned_blocks &result, std::span<std::uint8_t> buffer, bool end_of_input) {
    const std::uint64_t end = base_ + buffer.size();
    std::uint64_t s = position_;
    if (transport_stream_ && end - s >= block_bytes) {
        // Only a sync byte can start a block here.
        const std::size_t span = static_cast<std::size_t>(end - s - block_bytes + 1);
        const void *found = std::memchr(at(buffer, s), sync_byte, span);
        if (dispersal_) {
            const std::size_t before =
                found ? static_cast<std::size_t>(static_cast<const std::uint8_t *>(found) - at(buffer, s)) : span;
            if (const void *start = std::memchr(at(buffer, s), RS204_DISPERSAL_SYNC_BYTE, before)) found = start;
        }
        s = found != nullptr ? base_ + static_cast<std::uint64_t>(static_cast<const std::uint8_t *>(found) - buffer.data())
                             : end - block_bytes + 1;
        position_ = s;
    }
    if (s > gap_from_ + search_window_bytes) {  // the oldest blocks of a long gap given up
        const std::uint64_t blocks = (s - gap_from_ - search_window_bytes + block_bytes - 1) / block_bytes;
        report_lost(result, blocks);
        gap_from_ += blocks * block_bytes;
    }
    if (end - s < block_bytes) return false;
    std::array<std::uint8_t, packet_bytes> packet;
    const int status = decode(packet.data(), at(buffer, s), s);
    bool found = status >= 0 && (!transport_stream_ || is_sync(packet[0]));
    if (found && status > 0) {
        // A correction could be a chance near-codeword: the block after must agree.
        if (end - s < 2 * block_bytes && !end_of_input) return false;
        if (end - s >= 2 * block_bytes) {
            const std::uint8_t *following = at(buffer, s + block_bytes);
            found = (is_sync(packet[0]) && is_sync(following[0])) || decodes(following, s + block_bytes);
        }
    }
    if (!found) {
        position_ = s + 1;
        return true;
    }
    const std::uint64_t skipped = close_gap(result, buffer, s);
    result.events.push_back({sync_event::kind::found, s, skipped, gap_lost_});
    locked_ = true;
    position_ = s;
    known_in_phase_ = s;
    return true;
}

// What the next call starts from; at the end of the input, the last held blocks and the partial
// block, or the gap that never found a phase again.
void block_sync::end_pass(aligned_blocks &result, std::span<std::uint8_t> buffer, bool end_of_input) {
    const std::uint64_t end = base_ + buffer.size();
    if (end_of_input) {
        finished_ = true;
        if (locked_) {
            for (std::size_t i = 0; i < held_; ++i) deliver(result, buffer, held_from_ + i * block_bytes);
            held_ = 0;
            result.keep_from = static_cast<std::size_t>(position_ - base_);
            if (end > position_) result.partial = partial_block{position_, static_cast<std::size_t>(end - position_)};
        } else {
            const std::uint64_t skipped = close_gap(result, buffer, end);
            result.events.push_back({sync_event::kind::ended_unsynced, lost_at_, skipped, gap_lost_});
            result.keep_from = buffer.size();
        }
    } else {
        const std::uint64_t keep = !locked_ ? gap_from_ : held_ != 0 ? held_from_ : position_;
        result.keep_from = static_cast<std::size_t>(std::min(keep, end) - base_);
    }
    base_ += result.keep_from;
    vouched_blocks_ = 0;  // (the bytes it spoke of may be moved over by now)
}

aligned_blocks block_sync::align(std::span<std::uint8_t> buffer, bool end_of_input) {
    if (finished_) throw std::logic_error("block_sync::align called after the end of the input");
    aligned_blocks result;
    for (;;) {
        if (locked_ && held_ == 0 && take_cadence_run(result, buffer, end_of_input)) continue;
        const bool went_on = locked_ ? judge_next_block(result, buffer, end_of_input)
                                     : search_phase(result, buffer, end_of_input);
        if (!went_on) break;
    }
    end_pass(result, buffer, end_of_input);
    return result;
}

bool looks_like_packets(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t least = 4, most = 8;
    if (bytes.size() < least * packet_bytes) return false;
    if (bytes.size() > block_bytes && bytes[0] == sync_byte && bytes[block_bytes] == sync_byte) return false;
    for (std::size_t k = 0; k < most && k * packet_bytes < bytes.size(); ++k)
        if (bytes[k * packet_bytes] != sync_byte) return false;
    return true;
}

}  // namespace rs204::stream
