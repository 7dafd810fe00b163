// SPDX-License-Identifier: MIT
// Flagging a transport-stream packet that could not be corrected.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

namespace rs204::stream {

inline constexpr std::uint8_t sync_byte = 0x47;
inline constexpr std::uint8_t transport_error_indicator = 0x80;  // bit of byte 1

// Marks the packet as received in error, so that a receiver drops or conceals it: sets the
// transport_error_indicator and puts back the sync byte in byte 0 (the packet is lost either way,
// and with its sync byte hit a receiver would not even see the flag).  packet must hold at least
// 2 bytes (a 188-byte packet, or the start of a 204-byte block); a shorter span does nothing.
inline void mark_uncorrectable(std::span<std::uint8_t> packet) {
    if (packet.size() < 2) return;
    packet[0] = sync_byte;
    packet[1] = static_cast<std::uint8_t>(packet[1] | transport_error_indicator);
}

// Writes the null packet (PID 0x1FFF, payload only, stuffing bytes 0xFF), which every
// demultiplexer drops.
inline void write_null_packet(std::span<std::uint8_t, 188> packet) {
    std::fill(packet.begin(), packet.end(), std::uint8_t{0xFF});
    packet[0] = sync_byte;
    packet[1] = 0x1F;
    packet[2] = 0xFF;
    packet[3] = 0x10;
}

// Writes the packet that stands in for one lost where the stream slipped: a null packet with the
// transport_error_indicator set, whose place keeps the stream one packet per block sent.
inline void write_lost_packet(std::span<std::uint8_t, 188> packet) {
    write_null_packet(packet);
    mark_uncorrectable(packet);
}

}  // namespace rs204::stream
