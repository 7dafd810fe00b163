// SPDX-License-Identifier: MIT
// Finding and keeping the 204-byte phase of a stream of protected blocks.
//
// A stream that gains or loses bytes (a capture that slipped, garbage between blocks, a block cut
// short) is read at a wrong phase from the slip on.  block_sync reads the stream at its current
// phase and judges each block:
//   in phase   when it decodes, or when its first byte is the sync byte 0x47 and so is the first
//              byte of the block after it (the 204-byte cadence of a transport stream; for the
//              last block of the input, the block before it).  Once 4 blocks in a row started with 0x47, the stream is taken for a
//              transport stream, and a block that decodes but does not start with 0x47 after
//              decoding is not in phase (shifted blocks of stuffing "decode" otherwise).
//   not        otherwise.  Up to lost_after - 1 such blocks in a row are held back; if an in-phase
//              block follows they were in phase after all (blocks too damaged to correct) and are
//              delivered; the lost_after-th one means the phase is lost.
// The phase is then searched byte by byte from just after the first held-back block: the first
// offset at which a block decodes is the new phase (in a transport stream only offsets holding
// 0x47 are tried; a block that needs corrections must be followed by one in phase, or by the end,
// to count).  What lies between the loss and the new phase (the gap) is then:
//   the old phase found again (the gap is whole blocks, up to search_window_blocks of them):
//              every block of it is delivered, in phase (too damaged to judge, or a dropout filled
//              with zeros): the caller decodes each, and what it cannot correct it marks;
//   a slip     the gap is skipped, never decoded, so a block read out of phase is never counted as
//              corrected; the packets it held are reported lost, a number per gap (lost_packets),
//              which the caller writes as marked packets in their place, so that the output keeps
//              one packet per block sent.  Their number, for a transport stream whose gap
//              starts with 0x47 (a block hit by a slip): the blocks the slip hit, exactly, for a
//              deletion of 1..203 bytes anywhere (one block, or two when it spans a boundary) and
//              for an insertion of 1..203 bytes inside a block (told by the block that taking
//              them out leaves, which decodes); more blocks lost beyond reach right after a slip
//              add theirs.  Otherwise (a gap without the sync byte, or a payload of any kind) the
//              gap / 204 rounded to the nearest: a deletion from a block's first byte and an
//              insertion between two blocks leave the same picture, and the rounding is exact
//              for either up to 101 bytes.  A deletion or insertion of a whole 204 bytes leaves
//              the phase as it was: no phase can show it.
// A search that goes on for more than search_window_blocks blocks gives up the oldest ones as lost
// packets as it goes, so that it keeps a bounded number of bytes.  Before the first block
// delivered there is no phase to come back to and nothing is reported lost (a capture may start
// anywhere): what precedes it is skipped.  Reading starts at offset 0
// as if in phase, so leading garbage is found the same way.
//
// Each loss and each regain is reported as an event with stream offsets.  block_sync decodes only
// to judge (the caller decodes the delivered blocks itself); a clean transport stream needs no
// decoding at all here, only a look at one byte per block.  No I/O, no threads, no allocation
// beyond the events and runs of each result.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "rs204/rs204.h"

namespace rs204::stream {

inline constexpr std::size_t block_bytes = RS204_BLOCK_BYTES;
inline constexpr std::size_t packet_bytes = RS204_PACKET_BYTES;

struct sync_options {
    rs204_layout layout = RS204_NATIVE;
    std::size_t lost_after = 3;  // blocks in a row not in phase that mean the phase is lost; 0 counts as 1
    bool resync = true;          // false: every 204 bytes from offset 0 are a block, nothing is skipped
    int erasure_margin = 0;      // with erasures: the checks a decoding with flags leaves unused (0..16)
    bool energy_dispersal = false;  // 0xB8 (a scrambled group's first packet) is a sync byte too
};

// The erasure flags of the 204 bytes from a stream offset (nonzero = erased), or NULL for none.
using erasure_lookup = std::function<const std::uint8_t *(std::uint64_t offset)>;

// The blocks of the gap after a loss that a search gives up, at most, before the new phase: one
// per 204 bytes, written as lost packets.
inline constexpr std::size_t search_window_blocks = 32;

struct sync_event {
    enum class kind {
        lost,          // offset: the first block not delivered (the first of the held-back blocks)
        found,         // offset: the first block of the new phase; skipped: bytes since the loss
                       // not delivered as blocks (0 when the old phase was found again)
        ended_unsynced // the input ended while searching; offset: the loss; skipped: bytes since it
                       // not delivered as blocks
    };
    kind what;
    std::uint64_t offset;
    std::uint64_t skipped = 0;
    std::uint64_t lost_packets = 0;  // found, ended_unsynced: packets reported lost since the loss
    bool operator==(const sync_event &) const = default;
};

// Packets lost at a slip: `count` of them belong between delivered blocks before - 1 and before.
struct lost_run {
    std::size_t before;
    std::uint64_t count;
    bool operator==(const lost_run &) const = default;
};

// What the events of a stream say, summed as they are handed on: the phase losses and the bytes
// skipped, which once every event is counted equal block_sync::bytes_skipped().
struct sync_counts {
    std::uint64_t losses = 0;
    std::uint64_t bytes_skipped = 0;
    void count(std::span<const sync_event> events) {
        for (const sync_event &e : events) {
            losses += e.what == sync_event::kind::lost;
            bytes_skipped += e.skipped;
        }
    }
};

// The delivered blocks first .. (next run's first - 1) lie back to back in the stream from offset.
struct block_run {
    std::size_t first;
    std::uint64_t offset;
    bool operator==(const block_run &) const = default;
};

struct partial_block {
    std::uint64_t offset;
    std::size_t length;  // 1 .. 203
    bool operator==(const partial_block &) const = default;
};

struct aligned_blocks {
    std::size_t blocks = 0;      // in-phase blocks now at the start of the buffer, in stream order
    std::size_t keep_from = 0;   // buffer[keep_from ..] is undecided: give it first next time
    std::vector<block_run> runs;  // stream offsets of the delivered blocks; empty when blocks == 0
    std::vector<lost_run> lost;   // packets lost at slips, in stream order among the blocks: write
                                  // each as a marked packet (write_lost_packet) in its place
    std::vector<sync_event> events;
    std::optional<partial_block> partial;  // at the end: an in-phase tail shorter than a block,
                                           // left in the buffer at keep_from
};

class block_sync {
  public:
    // erasures, when set, gives the flags of each block judged: blocks are then judged by decoding
    // with their flags, and an erased first byte counts as a sync byte in the cadence, so that
    // erased bytes, which the caller's decoder corrects, do not make the phase look lost.  The
    // lookup is asked for the block at an offset and for the first flag of the block after it.
    explicit block_sync(const sync_options &options = {}, erasure_lookup erasures = {});

    // buffer holds the undecided bytes the previous call returned (buffer[keep_from ..] of that
    // call, moved to the start by the caller), then the stream's next bytes.  The delivered blocks
    // are moved to buffer[0 .. 204 * blocks) (in place, towards the start; bytes before keep_from
    // are overwritten or skipped).  Without end_of_input the bytes kept are at most
    // max_kept_bytes(), so a buffer of max_kept_bytes() + 204 bytes or more always makes progress;
    // a smaller one may deliver nothing and keep everything.  With end_of_input everything is
    // decided: blocks held back are delivered (still in phase when the input ended), an in-phase
    // tail is reported as partial, and later calls are an error (std::logic_error).  An empty
    // buffer is fine.
    aligned_blocks align(std::span<std::uint8_t> buffer, bool end_of_input);

    // The caller vouches that the bytes at offset, offset + 204, ..., offset + 204 * blocks are all
    // the sync byte (a scan elsewhere read them): when the phase reaches offset in phase with
    // nothing held back, the next align() takes those blocks as in the 0x47 cadence without
    // reading them.  It holds for the next align() alone.
    void vouch_cadence(std::uint64_t offset, std::size_t blocks) {
        vouched_from_ = offset;
        vouched_blocks_ = blocks;
    }

    std::size_t max_kept_bytes() const {
        return std::max(lost_after_ * block_bytes + 1, (search_window_blocks + 2) * block_bytes);
    }
    // The bytes a call needs now, kept ones included, to decide on at least one block: fewer in
    // phase than while a search keeps the blocks of a gap (a live source need not wait for more).
    std::size_t bytes_wanted() const {
        return locked_ ? (lost_after_ + 1) * block_bytes + 1 : max_kept_bytes() + block_bytes;
    }
    std::uint64_t next_offset() const { return base_; }  // stream offset of the next buffer[0]
    std::uint64_t bytes_skipped() const { return skipped_; }
    std::uint64_t packets_lost() const { return lost_packets_; }  // every lost_run so far
    bool in_sync() const { return locked_; }
    bool transport_stream() const { return transport_stream_; }

  private:
    bool in_phase(const std::uint8_t *block, const std::uint8_t *next, std::uint64_t offset);
    bool decodes(const std::uint8_t *block, std::uint64_t offset);
    int decode(std::uint8_t *packet, const std::uint8_t *block, std::uint64_t offset) const;
    bool sync_or_erased(const std::uint8_t *block, std::uint64_t offset) const;
    std::uint64_t packets_in_gap(const std::uint8_t *gap, std::uint64_t bytes) const;
    bool inserted_in_first_block(const std::uint8_t *gap, std::size_t inserted) const;
    // The pieces of one align() call over buffer, building result; the steps return false when
    // it needs more input than buffer holds.
    std::uint8_t *at(std::span<std::uint8_t> buffer, std::uint64_t offset) const {
        return buffer.data() + (offset - base_);
    }
    void deliver(aligned_blocks &result, std::span<std::uint8_t> buffer, std::uint64_t offset, std::size_t count = 1);
    void report_lost(aligned_blocks &result, std::uint64_t count);
    std::uint64_t close_gap(aligned_blocks &result, std::span<std::uint8_t> buffer, std::uint64_t to);
    bool take_cadence_run(aligned_blocks &result, std::span<std::uint8_t> buffer, bool end_of_input);
    bool judge_next_block(aligned_blocks &result, std::span<std::uint8_t> buffer, bool end_of_input);
    bool search_phase(aligned_blocks &result, std::span<std::uint8_t> buffer, bool end_of_input);
    void end_pass(aligned_blocks &result, std::span<std::uint8_t> buffer, bool end_of_input);

    // The sync byte 0x47, or with energy dispersal 0xB8 too.
    bool is_sync(std::uint8_t byte) const;

    rs204_layout layout_;
    std::size_t lost_after_;
    bool resync_;
    bool dispersal_;
    int erasure_margin_;
    erasure_lookup erasures_;
    bool locked_ = true;
    bool finished_ = false;
    std::uint64_t base_ = 0;        // stream offset of buffer[0]
    std::uint64_t position_ = 0;    // locked: the next block to judge; searching: the next candidate
    std::uint64_t held_from_ = 0;   // the first held-back block
    std::size_t held_ = 0;          // blocks held back
    std::uint64_t lost_at_ = 0;     // offset of the last loss
    std::uint64_t gap_from_ = 0;    // searching: the first byte of the gap not yet given up
    std::uint64_t gap_lost_ = 0;    // searching: packets given up since the loss
    bool delivered_any_ = false;    // a block was delivered: the stream has begun
    std::optional<std::uint64_t> known_in_phase_;  // a block the search already decoded
    bool previous_starts_with_sync_ = false;        // the block before position_, at this phase
    std::size_t sync_run_ = 0;                      // in-phase blocks in a row starting with 0x47
    bool transport_stream_ = false;
    std::uint64_t skipped_ = 0;
    std::uint64_t lost_packets_ = 0;
    std::uint64_t vouched_from_ = 0;
    std::size_t vouched_blocks_ = 0;
};

// True when bytes look like a stream of 188-byte packets rather than 204-byte blocks: 0x47 at
// offsets 0, 188, 376, 564 (and on, as far as bytes go, up to 8 packets) but not at 0 and 204.
// Needs at least 4 packets (752 bytes); false on fewer.
bool looks_like_packets(std::span<const std::uint8_t> bytes);

}  // namespace rs204::stream
