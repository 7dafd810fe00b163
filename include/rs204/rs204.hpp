// SPDX-License-Identifier: MIT
// rs204, C++ interface: fixed-extent spans and an outcome type over the C functions of rs204.h,
// with the same results, the same overlap rules and nothing allocated.
//
// Single-block calls take spans of exactly 188 or 204 bytes, so their sizes are checked by the
// compiler; they never throw.  The _many calls take spans of whole packets and blocks and throw
// std::length_error when the sizes do not match, and std::invalid_argument for an unknown layout
// or a partial overlap of input and output, having written nothing.
#pragma once

#if __cplusplus < 202002L
#error "rs204.hpp needs C++20 (std::span); from older C++ use rs204.h"
#endif

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

#include "rs204.h"

namespace rs204 {

inline constexpr std::size_t packet_bytes = RS204_PACKET_BYTES;
inline constexpr std::size_t block_bytes = RS204_BLOCK_BYTES;
inline constexpr std::size_t parity_bytes = RS204_PARITY_BYTES;
inline constexpr int max_corrections = RS204_MAX_CORRECTIONS;
inline constexpr int max_erasures = RS204_MAX_ERASURES;
inline constexpr std::size_t soft_bits = RS204_SOFT_BITS;

enum class layout { native = RS204_NATIVE, conventional = RS204_CONVENTIONAL };

// What decoding one block found: clean, corrected (with the number of bytes changed: up to 8, or
// up to 16 with erasures or soft bits), uncorrectable, or
// not decoded at all because an argument was invalid (a layout value outside the enumeration).
class outcome {
  public:
    constexpr explicit outcome(int status) noexcept : status_(status) {}
    constexpr bool clean() const noexcept { return status_ == 0; }
    constexpr bool corrected() const noexcept { return status_ > 0; }
    constexpr bool uncorrectable() const noexcept { return status_ == RS204_UNCORRECTABLE; }
    constexpr bool invalid_argument() const noexcept { return status_ == RS204_INVALID_ARGUMENT; }
    constexpr int corrections() const noexcept { return status_ > 0 ? status_ : 0; }
    constexpr int status() const noexcept { return status_; }
    constexpr bool operator==(const outcome &) const noexcept = default;

  private:
    int status_;
};

namespace detail {
// A layout value outside the enumeration (possible through a cast) is checked here rather than
// converted, since the C enumeration cannot hold it.
constexpr bool known(layout l) noexcept { return l == layout::native || l == layout::conventional; }
constexpr rs204_layout c_layout(layout l) noexcept { return static_cast<rs204_layout>(l); }
inline std::size_t whole_count(std::size_t bytes, std::size_t unit, const char *what) {
    if (bytes % unit != 0) throw std::length_error(what);
    return bytes / unit;
}
inline std::size_t checked_count(std::size_t result, const char *what) {
    if (result == RS204_INVALID_COUNT) throw std::invalid_argument(what);
    return result;
}
}  // namespace detail

// As rs204_encode; returns false (nothing written) only for a layout outside the enumeration.
inline bool encode(layout l, std::span<std::uint8_t, block_bytes> block,
                   std::span<const std::uint8_t, packet_bytes> packet) noexcept {
    return detail::known(l) && rs204_encode(detail::c_layout(l), block.data(), packet.data()) == 0;
}

inline outcome decode(layout l, std::span<std::uint8_t, packet_bytes> packet,
                      std::span<const std::uint8_t, block_bytes> block) noexcept {
    if (!detail::known(l)) return outcome(RS204_INVALID_ARGUMENT);
    return outcome(rs204_decode(detail::c_layout(l), packet.data(), block.data()));
}

inline outcome correct(layout l, std::span<std::uint8_t, block_bytes> block) noexcept {
    if (!detail::known(l)) return outcome(RS204_INVALID_ARGUMENT);
    return outcome(rs204_correct(detail::c_layout(l), block.data()));
}

// With erasures (rs204.h): erased holds one flag per block byte, nonzero for an erased byte.
inline outcome decode(layout l, std::span<std::uint8_t, packet_bytes> packet,
                      std::span<const std::uint8_t, block_bytes> block,
                      std::span<const std::uint8_t, block_bytes> erased) noexcept {
    if (!detail::known(l)) return outcome(RS204_INVALID_ARGUMENT);
    return outcome(rs204_decode_erasures(detail::c_layout(l), packet.data(), block.data(), erased.data()));
}

inline outcome correct(layout l, std::span<std::uint8_t, block_bytes> block,
                       std::span<const std::uint8_t, block_bytes> erased) noexcept {
    if (!detail::known(l)) return outcome(RS204_INVALID_ARGUMENT);
    return outcome(rs204_correct_erasures(detail::c_layout(l), block.data(), erased.data()));
}

// packets holds whole packets and blocks exactly as many whole blocks; blocks and packets are the
// same memory or do not overlap.
inline void encode_many(layout l, std::span<std::uint8_t> blocks, std::span<const std::uint8_t> packets) {
    const std::size_t n = detail::whole_count(packets.size(), packet_bytes, "rs204::encode_many: partial packet");
    if (blocks.size() != n * block_bytes) throw std::length_error("rs204::encode_many: output size");
    if (!detail::known(l) || rs204_encode_many(detail::c_layout(l), blocks.data(), packets.data(), n) != 0)
        throw std::invalid_argument("rs204::encode_many: unknown layout or overlapping buffers");
}

// Returns the number of uncorrectable blocks; status, when not empty, gets one entry per block.
// packets and blocks start at the same byte or do not overlap.
inline std::size_t decode_many(layout l, std::span<std::uint8_t> packets, std::span<const std::uint8_t> blocks,
                               std::span<std::int8_t> status = {}) {
    const std::size_t n = detail::whole_count(blocks.size(), block_bytes, "rs204::decode_many: partial block");
    if (packets.size() != n * packet_bytes) throw std::length_error("rs204::decode_many: output size");
    if (!status.empty() && status.size() != n) throw std::length_error("rs204::decode_many: status size");
    if (!detail::known(l)) throw std::invalid_argument("rs204::decode_many: unknown layout");
    return detail::checked_count(rs204_decode_many(detail::c_layout(l), packets.data(), blocks.data(), n,
                                                   status.empty() ? nullptr : status.data()),
                                 "rs204::decode_many: unknown layout or overlapping buffers");
}

// Corrects whole blocks in place; returns the number of uncorrectable blocks (left untouched).
inline std::size_t correct_many(layout l, std::span<std::uint8_t> blocks, std::span<std::int8_t> status = {}) {
    const std::size_t n = detail::whole_count(blocks.size(), block_bytes, "rs204::correct_many: partial block");
    if (!status.empty() && status.size() != n) throw std::length_error("rs204::correct_many: status size");
    if (!detail::known(l)) throw std::invalid_argument("rs204::correct_many: unknown layout");
    return detail::checked_count(
        rs204_correct_many(detail::c_layout(l), blocks.data(), n, status.empty() ? nullptr : status.data()),
        "rs204::correct_many: unknown layout");
}

// The checks a decoding with flags must leave unused to be accepted (rs204.h,
// rs204_decode_many_erasures_margin): 0..16; 0 trusts the flags completely.
struct erasure_margin {
    int checks = 0;
};

// With erasures: erased holds one flag per block byte (exactly as many bytes as blocks), or is
// empty for none; it must not overlap packets.  A decoding with flags is accepted only when it
// leaves margin.checks checks unused; a margin outside 0..16 throws std::invalid_argument.
inline std::size_t decode_many(layout l, std::span<std::uint8_t> packets, std::span<const std::uint8_t> blocks,
                               std::span<const std::uint8_t> erased, erasure_margin margin,
                               std::span<std::int8_t> status = {}) {
    const std::size_t n = detail::whole_count(blocks.size(), block_bytes, "rs204::decode_many: partial block");
    if (packets.size() != n * packet_bytes) throw std::length_error("rs204::decode_many: output size");
    if (!erased.empty() && erased.size() != blocks.size())
        throw std::length_error("rs204::decode_many: erasure map size");
    if (!status.empty() && status.size() != n) throw std::length_error("rs204::decode_many: status size");
    if (!detail::known(l)) throw std::invalid_argument("rs204::decode_many: unknown layout");
    return detail::checked_count(
        rs204_decode_many_erasures_margin(detail::c_layout(l), packets.data(), blocks.data(),
                                          erased.empty() ? nullptr : erased.data(), n, margin.checks,
                                          status.empty() ? nullptr : status.data()),
        "rs204::decode_many: unknown layout, overlapping buffers or a margin outside 0..16");
}

// With erasures and every flag trusted (margin 0).
inline std::size_t decode_many(layout l, std::span<std::uint8_t> packets, std::span<const std::uint8_t> blocks,
                               std::span<const std::uint8_t> erased, std::span<std::int8_t> status = {}) {
    return decode_many(l, packets, blocks, erased, erasure_margin{}, status);
}

// With erasures: erased as for decode_many; it must not overlap blocks.  margin as for
// decode_many.
inline std::size_t correct_many(layout l, std::span<std::uint8_t> blocks, std::span<const std::uint8_t> erased,
                                erasure_margin margin, std::span<std::int8_t> status = {}) {
    const std::size_t n = detail::whole_count(blocks.size(), block_bytes, "rs204::correct_many: partial block");
    if (!erased.empty() && erased.size() != blocks.size())
        throw std::length_error("rs204::correct_many: erasure map size");
    if (!status.empty() && status.size() != n) throw std::length_error("rs204::correct_many: status size");
    if (!detail::known(l)) throw std::invalid_argument("rs204::correct_many: unknown layout");
    return detail::checked_count(
        rs204_correct_many_erasures_margin(detail::c_layout(l), blocks.data(), erased.empty() ? nullptr : erased.data(),
                                           n, margin.checks, status.empty() ? nullptr : status.data()),
        "rs204::correct_many: unknown layout, overlapping buffers or a margin outside 0..16");
}

// With erasures and every flag trusted (margin 0).
inline std::size_t correct_many(layout l, std::span<std::uint8_t> blocks, std::span<const std::uint8_t> erased,
                                std::span<std::int8_t> status = {}) {
    return correct_many(l, blocks, erased, erasure_margin{}, status);
}

// Soft-decision decoding (rs204.h): llr holds 8 soft bits per block byte.  The outcome's count is
// that of bytes changed from the hard decision of the soft bits (up to 16).
inline outcome decode_soft(layout l, std::span<std::uint8_t, packet_bytes> packet,
                           std::span<const std::int8_t, soft_bits> llr) noexcept {
    if (!detail::known(l)) return outcome(RS204_INVALID_ARGUMENT);
    return outcome(rs204_decode_soft(detail::c_layout(l), packet.data(), llr.data()));
}

// Soft bits of whole blocks (1632 each) into as many packets; returns the number of uncorrectable
// blocks (their hard decision's data bytes written).  packets and llrs start at the same byte or do
// not overlap.
inline std::size_t decode_many_soft(layout l, std::span<std::uint8_t> packets, std::span<const std::int8_t> llrs,
                                    std::span<std::int8_t> status = {}) {
    const std::size_t n = detail::whole_count(llrs.size(), soft_bits, "rs204::decode_many_soft: partial block");
    if (packets.size() != n * packet_bytes) throw std::length_error("rs204::decode_many_soft: output size");
    if (!status.empty() && status.size() != n) throw std::length_error("rs204::decode_many_soft: status size");
    if (!detail::known(l)) throw std::invalid_argument("rs204::decode_many_soft: unknown layout");
    return detail::checked_count(rs204_decode_many_soft(detail::c_layout(l), packets.data(), llrs.data(), n,
                                                        status.empty() ? nullptr : status.data()),
                                 "rs204::decode_many_soft: unknown layout or overlapping buffers");
}

// The name of the implementation chosen for this process, as rs204_implementation().
inline std::string_view implementation_name() noexcept { return rs204_implementation(); }

// The library's version at run time, as rs204_version().
inline std::string_view version() noexcept { return rs204_version(); }

}  // namespace rs204
