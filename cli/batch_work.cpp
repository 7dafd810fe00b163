// SPDX-License-Identifier: MIT
#include "batch_work.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "awgn_channel.h"
#include "dispersal_phase.h"
#include "outcome_counts.h"

namespace rs204::cli {

namespace {

// Carries out the work on one batch of n blocks: encoding, decoding, checking, stripping parity
// and adding channel errors, with the results written to the caller's spans and counts. The
// decoding and checking functions share one path: choose a status buffer, let the library fill in
// a status per block, then pass statuses and records to count_outcomes. When decoding, dispersal
// is undone between those last two steps. What is kept here between calls is scratch memory, one
// set per thread.
constexpr std::size_t packet_size = RS204_PACKET_BYTES;
constexpr std::size_t block_size = RS204_BLOCK_BYTES;

// Uses the caller's buffer when there is one, which must hold at least n entries. Otherwise the
// span points into a vector of this thread and holds until the next such call on it, which may
// resize the vector.
std::span<std::int8_t> status_buffer(std::size_t n, std::span<std::int8_t> given) {
    if (!given.empty()) return given.first(n);
    thread_local std::vector<std::int8_t> status;
    status.resize(n);
    return status;
}

// Counts the flags of the n blocks (none when erased is empty); returns the engine's flag pointer.
const std::uint8_t *count_flags(std::span<const std::uint8_t> erased, std::size_t n, tally &counts) {
    if (erased.empty()) return nullptr;
    for (std::size_t i = 0; i < n; ++i) counts.count_flags(erased.subspan(i * block_size, block_size));
    return erased.data();
}

}  // namespace

void encode_batch(rs204_layout layout, std::span<const std::uint8_t> packets, std::span<std::uint8_t> blocks,
                  std::size_t n, std::optional<unsigned> group_position) {
    if (!group_position) {
        rs204_encode_many(layout, blocks.data(), packets.data(), n);
        return;
    }
    // Scrambled where the blocks go, then encoded in place.
    std::memcpy(blocks.data(), packets.data(), n * packet_size);
    // Scrambling comes before encoding so that the parity covers the bytes as they are sent.
    rs204_energy_dispersal(blocks.data(), n, *group_position);
    // The packets lie 188 bytes apart and the blocks 204, so block 0's parity lands on the start
    // of packet 1; this relies on rs204_encode_many accepting that overlap.
    rs204_encode_many(layout, blocks.data(), blocks.data(), n);
}

// The out span needs n * 188 bytes, or n * 204 with keep_parity, where the blocks are copied first
// and corrected in the copy, leaving the input as it was.
void decode_batch(const decode_options &options, std::span<const std::uint8_t> blocks, std::span<std::uint8_t> out,
                  std::size_t n, tally &counts, std::span<std::int8_t> kept, std::span<const std::uint8_t> erased,
                  std::span<const std::int8_t> group_positions) {
    const std::span<std::int8_t> status = status_buffer(n, kept);
    const std::uint8_t *flags = count_flags(erased, n, counts);
    std::size_t out_size = packet_size;
    if (options.keep_parity) {
        out_size = block_size;
        std::memcpy(out.data(), blocks.data(), n * block_size);
        rs204_correct_many_erasures_margin(options.layout, out.data(), flags, n, options.erasure_margin, status.data());
    } else {
        rs204_decode_many_erasures_margin(options.layout, out.data(), blocks.data(), flags, n, options.erasure_margin,
                                          status.data());
    }
    // Uncorrectable blocks' packets too, so that marking then puts the right sync byte and flag in.
    if (!group_positions.empty()) rs204::stream::descramble_records(out.first(n * out_size), out_size, group_positions);
    rs204::stream::count_outcomes(status, counts, {options.mark_tei, !options.any_payload, group_positions},
                                  out.first(n * out_size), out_size);
}

void decode_soft_batch(const decode_options &options, std::span<const std::uint8_t> llrs, std::span<std::uint8_t> out,
                       std::size_t n, tally &counts, std::span<std::int8_t> kept,
                       std::span<const std::int8_t> group_positions) {
    // The steps follow decode_batch, but the soft decoder delivers packets without parity, so
    // keep_parity has to rebuild the blocks.
    const std::span<std::int8_t> status = status_buffer(n, kept);
    const auto *soft = reinterpret_cast<const std::int8_t *>(llrs.data());
    std::size_t out_size = packet_size;
    if (options.keep_parity) {
        // The packets in place of the blocks' first bytes, then each block rebuilt from the top down.
        out_size = block_size;
        rs204_decode_many_soft(options.layout, out.data(), soft, n, status.data());
        // Packet i moves up from 188 * i to 204 * i. Going upwards, block 1 at 204 .. 407 would
        // overwrite packet 2 at 376 before it was moved; from the last one down, only packets
        // already moved are overwritten.
        for (std::size_t i = n; i-- > 0;) {
            std::uint8_t *block = out.data() + i * block_size;
            // A packet can overlap its own new place, hence memmove.
            std::memmove(block, out.data() + i * packet_size, packet_size);
            if (status[i] >= 0) {
                // Encoding the decoded packet again yields the parity that belongs to it.
                rs204_encode(options.layout, block, block);
            } else {
                // Without a decoding there is no parity to compute, so the received parity is
                // kept, as the signs of its soft bits give it.
                std::uint8_t hard[block_size];
                channel::hard_decisions(soft + i * RS204_SOFT_BITS, hard, 1);
                std::memcpy(block + packet_size, hard + packet_size, block_size - packet_size);
            }
        }
    } else {
        rs204_decode_many_soft(options.layout, out.data(), soft, n, status.data());
    }
    // Must follow the re-encoding above: parity belongs to the scrambled bytes, and encoding
    // descrambled packets would give a different one.
    if (!group_positions.empty()) rs204::stream::descramble_records(out.first(n * out_size), out_size, group_positions);
    rs204::stream::count_outcomes(status, counts, {options.mark_tei, !options.any_payload, group_positions},
                                  out.first(n * out_size), out_size);
}

void check_soft_batch(const decode_options &options, std::span<const std::uint8_t> llrs, std::size_t n, tally &counts,
                      std::span<std::int8_t> kept, std::span<const std::int8_t> group_positions) {
    const std::span<std::int8_t> status = status_buffer(n, kept);
    // The check has no output, but count_outcomes needs the decoded packets, so they go to scratch
    // memory that this thread reuses.
    thread_local std::vector<std::uint8_t> packets;
    packets.resize(n * packet_size);
    rs204_decode_many_soft(options.layout, packets.data(), reinterpret_cast<const std::int8_t *>(llrs.data()), n,
                           status.data());
    rs204::stream::count_outcomes(status, counts, {false, !options.any_payload, group_positions, true}, packets,
                                  packet_size);
}

// Corrects in the caller's buffer to avoid a copy, so blocks with corrected errors are changed
// afterwards. The first option passed to count_outcomes is false where decode_batch passes
// mark_tei.
void check_batch(const decode_options &options, std::span<std::uint8_t> blocks, std::size_t n, tally &counts,
                 std::span<std::int8_t> kept, std::span<const std::uint8_t> erased,
                 std::span<const std::int8_t> group_positions) {
    const std::span<std::int8_t> status = status_buffer(n, kept);
    const std::uint8_t *flags = count_flags(erased, n, counts);
    // Clean blocks are not written to.
    rs204_correct_many_erasures_margin(options.layout, blocks.data(), flags, n, options.erasure_margin, status.data());
    rs204::stream::count_outcomes(status, counts, {false, !options.any_payload, group_positions, true},
                                  blocks.first(n * block_size), block_size);
}

void strip_batch(std::span<const std::uint8_t> blocks, std::span<std::uint8_t> packets, std::size_t n) {
    // Drops the 16 parity bytes without decoding, so errors in a packet pass through unchanged.
    for (std::size_t i = 0; i < n; ++i) std::memcpy(&packets[i * packet_size], &blocks[i * block_size], packet_size);
}

// The batch's first block has index first in the whole stream, and the channel is driven by first
// + i, so the result does not depend on how the stream is cut into batches. In awgn mode out
// receives RS204_SOFT_BITS soft bits per block instead of 204 bytes, and flags is left alone.
void corrupt_batch(const channel::channel_config &config, std::span<const std::uint8_t> blocks, std::span<std::uint8_t> out,
                   std::size_t n, std::uint64_t first, tally &counts, std::span<std::uint8_t> flags) {
    if (config.kind == channel::channel_config::mode::awgn) {
        const channel::awgn_channel channel(config.ebn0_db);
        for (std::size_t i = 0; i < n; ++i) {
            channel::random_bits noise = channel::block_random(config.seed, first + i);
            const auto uniform = [&noise] { return noise.next(); };
            auto *llr = reinterpret_cast<std::int8_t *>(out.data() + i * RS204_SOFT_BITS);
            const std::uint8_t *block = blocks.data() + i * block_size;
            channel.soft_bits(block, llr, uniform);
            std::uint8_t hard[block_size];
            // Soft bits carry no count of changed bytes, so the hard decision is compared with the
            // block sent to obtain one.
            channel::hard_decisions(llr, hard, 1);
            channel::injection wrong;
            for (std::size_t k = 0; k < block_size; ++k) {
                const bool changed = hard[k] != block[k];
                // A run is counted at its first changed byte: changes at bytes 3, 4 and 9 give 2
                // runs, 3 bytes and 1 block.
                wrong.runs += changed && (k == 0 || hard[k - 1] == block[k - 1]);
                wrong.bytes += changed;
            }
            wrong.blocks = wrong.bytes != 0;
            counts.injected.add(wrong);
        }
        return;
    }
    std::memcpy(out.data(), blocks.data(), n * block_size);
    for (std::size_t i = 0; i < n; ++i) {
        const std::span<std::uint8_t, block_size> block(out.data() + i * block_size, block_size);
        // Errors go in before erasures, and both use the same block index.
        counts.injected.add(channel::corrupt_block(config, first + i, block));
        if (!flags.empty())
            counts.injected.erased += channel::erase_block(config, first + i, block, flags.subspan(i * block_size).first<block_size>());
    }
}

}  // namespace rs204::cli
