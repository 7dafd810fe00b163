// rs204 engine, C++ interface: fixed-extent spans and an outcome type over the C functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

#include "rs204.h"

namespace rs204 {

inline constexpr std::size_t packet_bytes = RS204_PACKET_BYTES;
inline constexpr std::size_t block_bytes = RS204_BLOCK_BYTES;
inline constexpr int max_corrections = RS204_MAX_CORRECTIONS;
inline constexpr int max_erasures = RS204_MAX_ERASURES;

enum class layout { native = RS204_NATIVE, conventional = RS204_CONVENTIONAL };

// What decoding one block found: clean, corrected (with the number of bytes changed, up to 8, or up
// to 16 with erasures), or uncorrectable.
class outcome {
  public:
    constexpr explicit outcome(int status) : status_(status) {}
    constexpr bool clean() const { return status_ == 0; }
    constexpr bool corrected() const { return status_ > 0; }
    constexpr bool uncorrectable() const { return status_ < 0; }
    constexpr int corrections() const { return status_ > 0 ? status_ : 0; }
    constexpr int status() const { return status_; }
    constexpr bool operator==(const outcome &) const = default;

  private:
    int status_;
};

namespace detail {
constexpr rs204_layout c_layout(layout l) { return static_cast<rs204_layout>(l); }
inline std::size_t whole_count(std::size_t bytes, std::size_t unit, const char *what) {
    if (bytes % unit != 0) throw std::length_error(what);
    return bytes / unit;
}
}  // namespace detail

inline void encode(layout l, std::span<std::uint8_t, block_bytes> block,
                   std::span<const std::uint8_t, packet_bytes> packet) {
    rs204_encode(detail::c_layout(l), block.data(), packet.data());
}

inline outcome decode(layout l, std::span<std::uint8_t, packet_bytes> packet,
                      std::span<const std::uint8_t, block_bytes> block) {
    return outcome(rs204_decode(detail::c_layout(l), packet.data(), block.data()));
}

inline outcome correct(layout l, std::span<std::uint8_t, block_bytes> block) {
    return outcome(rs204_correct(detail::c_layout(l), block.data()));
}

// With erasures: erased holds one flag per block byte, nonzero for an erased byte (rs204.h).
inline outcome decode(layout l, std::span<std::uint8_t, packet_bytes> packet,
                      std::span<const std::uint8_t, block_bytes> block,
                      std::span<const std::uint8_t, block_bytes> erased) {
    return outcome(rs204_decode_erasures(detail::c_layout(l), packet.data(), block.data(), erased.data()));
}

inline outcome correct(layout l, std::span<std::uint8_t, block_bytes> block,
                       std::span<const std::uint8_t, block_bytes> erased) {
    return outcome(rs204_correct_erasures(detail::c_layout(l), block.data(), erased.data()));
}

// packets holds whole packets and blocks exactly as many whole blocks; otherwise length_error.
inline void encode_many(layout l, std::span<std::uint8_t> blocks, std::span<const std::uint8_t> packets) {
    const std::size_t n = detail::whole_count(packets.size(), packet_bytes, "rs204::encode_many: partial packet");
    if (blocks.size() != n * block_bytes) throw std::length_error("rs204::encode_many: output size");
    rs204_encode_many(detail::c_layout(l), blocks.data(), packets.data(), n);
}

// Returns the number of uncorrectable blocks; status, when not empty, gets one entry per block.
inline std::size_t decode_many(layout l, std::span<std::uint8_t> packets, std::span<const std::uint8_t> blocks,
                               std::span<std::int8_t> status = {}) {
    const std::size_t n = detail::whole_count(blocks.size(), block_bytes, "rs204::decode_many: partial block");
    if (packets.size() != n * packet_bytes) throw std::length_error("rs204::decode_many: output size");
    if (!status.empty() && status.size() != n) throw std::length_error("rs204::decode_many: status size");
    return rs204_decode_many(detail::c_layout(l), packets.data(), blocks.data(), n,
                             status.empty() ? nullptr : status.data());
}

// Corrects whole blocks in place; returns as decode_many.
inline std::size_t correct_many(layout l, std::span<std::uint8_t> blocks, std::span<std::int8_t> status = {}) {
    const std::size_t n = detail::whole_count(blocks.size(), block_bytes, "rs204::correct_many: partial block");
    if (!status.empty() && status.size() != n) throw std::length_error("rs204::correct_many: status size");
    return rs204_correct_many(detail::c_layout(l), blocks.data(), n, status.empty() ? nullptr : status.data());
}

// With erasures: erased holds one flag per block byte (as many bytes as blocks), or is empty for
// none; any other size is a length_error before anything is written.
inline std::size_t decode_many(layout l, std::span<std::uint8_t> packets, std::span<const std::uint8_t> blocks,
                               std::span<const std::uint8_t> erased, std::span<std::int8_t> status = {}) {
    if (!erased.empty() && erased.size() != blocks.size()) throw std::length_error("rs204::decode_many: erasure map size");
    const std::size_t n = detail::whole_count(blocks.size(), block_bytes, "rs204::decode_many: partial block");
    if (packets.size() != n * packet_bytes) throw std::length_error("rs204::decode_many: output size");
    if (!status.empty() && status.size() != n) throw std::length_error("rs204::decode_many: status size");
    return rs204_decode_many_erasures(detail::c_layout(l), packets.data(), blocks.data(),
                                      erased.empty() ? nullptr : erased.data(), n,
                                      status.empty() ? nullptr : status.data());
}

inline std::size_t correct_many(layout l, std::span<std::uint8_t> blocks, std::span<const std::uint8_t> erased,
                                std::span<std::int8_t> status = {}) {
    if (!erased.empty() && erased.size() != blocks.size()) throw std::length_error("rs204::correct_many: erasure map size");
    const std::size_t n = detail::whole_count(blocks.size(), block_bytes, "rs204::correct_many: partial block");
    if (!status.empty() && status.size() != n) throw std::length_error("rs204::correct_many: status size");
    return rs204_correct_many_erasures(detail::c_layout(l), blocks.data(), erased.empty() ? nullptr : erased.data(),
                                       n, status.empty() ? nullptr : status.data());
}

// The name of the implementation chosen for this process, as rs204_implementation().
inline std::string_view implementation_name() { return rs204_implementation(); }

}  // namespace rs204
