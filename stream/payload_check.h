// SPDX-License-Identifier: MIT
// Whether the bytes to be encoded are a transport stream: 188-byte packets, each starting with
// the sync byte 0x47.  Encoding anything else (204-byte blocks already encoded, 192-byte M2TS
// packets, random bytes) gives blocks no receiver can use, so the front ends refuse it unless
// told that any payload goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace rs204::stream {

// The bytes worth looking at: 128 packets (24 KB), over 100 places of each cadence, and little
// enough that a live feed is not held up for long before its first blocks.
inline constexpr std::size_t payload_head_bytes = 128 * 188;

// Empty when head (the first bytes of the input, up to payload_head_bytes) is a transport stream
// from its first byte, or too short to tell (fewer than 8 records); otherwise what it looks like,
// as a sentence: "the input looks like 204-byte blocks: did you mean decode?".  A stream counts
// as having a cadence when 0x47 is at 9 in 10 of its places, so damaged packets still count.
std::string not_a_transport_stream(std::span<const std::uint8_t> head);

// Whether the records of `period` bytes (188-byte packets, or 204-byte blocks) in head carry the
// sync bytes of energy dispersal: 0xB8 on every 8th record and 0x47 on the others, each at 9 in
// 10 of their places or more, over 16 records at least.
bool dispersal_cadence(std::span<const std::uint8_t> head, std::size_t period);

// Whether head is 204-byte blocks rather than packets: 0x47 every 204 bytes (9 in 10) and not every
// 188, over at least 8 blocks.  What the GStreamer encoder refuses ("did you mean rs204dec?").
bool looks_like_blocks(std::span<const std::uint8_t> head);

}  // namespace rs204::stream
