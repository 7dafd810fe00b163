// SPDX-License-Identifier: MIT
// What each command does to one batch of records, through the engine's public interface only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "byte_channel.h"
#include "rs204/rs204.h"
#include "tally.h"

namespace rs204::cli {

struct decode_options {
    rs204_layout layout = RS204_NATIVE;
    bool keep_parity = false;  // write corrected 204-byte blocks instead of the 188 data bytes
    bool mark_tei = false;     // flag every lost packet (stream::mark_uncorrectable)
    bool any_payload = false;  // false: a decoded packet must start with 0x47 (outcome_rules)
    int erasure_margin = 0;    // checks a decoding with flags leaves unused
};

// Energy dispersal, below: group_position is that of the first packet in its group (0..7), and
// group_positions holds one per block (stream::dispersal_phase: 0..7, or unplaced for a packet
// that cannot be descrambled, counted as not a transport packet); empty when the stream is not
// scrambled.  Decoding descrambles the packets (before marking the lost ones); checking expects
// 0xB8 on a group's first.

// packets (n * 188) -> blocks (n * 204), scrambled first when group_position is given
void encode_batch(rs204_layout layout, std::span<const std::uint8_t> packets, std::span<std::uint8_t> blocks,
                  std::size_t n, std::optional<unsigned> group_position = std::nullopt);

// blocks (n * 204) -> out (n * 188, or n * 204 with keep_parity); counts every outcome, and keeps
// each block's status in status (n entries) when it is not empty.  erased: n * 204 erasure flags
// (nonzero = erased), or empty for none; they are counted too.
void decode_batch(const decode_options &options, std::span<const std::uint8_t> blocks, std::span<std::uint8_t> out,
                  std::size_t n, tally &counts, std::span<std::int8_t> status = {},
                  std::span<const std::uint8_t> erased = {}, std::span<const std::int8_t> group_positions = {});

// soft bits (n * 1632) -> out (n * 188, or n * 204 with keep_parity: a decoded block re-encoded,
// an uncorrectable one's hard decision); counts and keeps the statuses as decode_batch.
void decode_soft_batch(const decode_options &options, std::span<const std::uint8_t> llrs, std::span<std::uint8_t> out,
                       std::size_t n, tally &counts, std::span<std::int8_t> status = {},
                       std::span<const std::int8_t> group_positions = {});

// Counts the soft bits' decodings (and keeps the statuses), as check_batch.
void check_soft_batch(const decode_options &options, std::span<const std::uint8_t> llrs, std::size_t n, tally &counts,
                      std::span<std::int8_t> status = {}, std::span<const std::int8_t> group_positions = {});

// Corrects in place and only counts (and keeps the statuses and takes flags, as decode_batch;
// keep_parity and mark_tei do not apply).
void check_batch(const decode_options &options, std::span<std::uint8_t> blocks, std::size_t n, tally &counts,
                 std::span<std::int8_t> status = {}, std::span<const std::uint8_t> erased = {},
                 std::span<const std::int8_t> group_positions = {});

// blocks (n * 204) -> their first 188 bytes, nothing decoded.
void strip_batch(std::span<const std::uint8_t> blocks, std::span<std::uint8_t> packets, std::size_t n);

// Copies blocks to out and changes bytes of each as the channel says; first is the stream number of
// the first block.  With flags (n * 204) the erasure channel acts too and flags what it erased.
// The awgn channel writes each block's 1632 soft bits to out instead (n * 1632), and counts as
// injected the bytes whose hard decision is wrong.
void corrupt_batch(const channel::channel_config &config, std::span<const std::uint8_t> blocks, std::span<std::uint8_t> out,
                   std::size_t n, std::uint64_t first, tally &counts, std::span<std::uint8_t> flags = {});

}  // namespace rs204::cli
