// SPDX-License-Identifier: MIT
// rs204, C++ interface: fixed-extent spans and an outcome type over the C functions of rs204.h,
// with the same results, the same overlap rules and nothing allocated (but the interleavers' state,
// and the C call's working memory of a soft search deeper than the default).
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
#include <functional>
#include <new>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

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
// Whether two regions share a byte without starting at the same one (std::less orders any two
// pointers).
inline bool partly_overlap(const void *a, std::size_t a_bytes, const void *b, std::size_t b_bytes) noexcept {
    const auto *x = static_cast<const unsigned char *>(a);
    const auto *y = static_cast<const unsigned char *>(b);
    const std::less<const unsigned char *> before;
    return x != y && a_bytes > 0 && b_bytes > 0 && before(x, y + b_bytes) && before(y, x + a_bytes);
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

// The flip sets the soft search tries in each block whose hard decision fails (rs204.h,
// rs204_decode_many_soft_effort): 0..soft_most_sets; 0 is hard decoding of the hard decisions.
// More sets claim every block fewer claim, with the same bytes, at a higher worst case.
inline constexpr int soft_default_sets = RS204_SOFT_DEFAULT_SETS;
inline constexpr int soft_most_sets = RS204_SOFT_MOST_SETS;
struct soft_effort {
    int sets = soft_default_sets;
};

// Soft bits of whole blocks (1632 each) into as many packets; returns the number of uncorrectable
// blocks (their hard decision's data bytes written).  packets and llrs start at the same byte or do
// not overlap.  Searches at most effort.sets sets a block; sets outside 0..soft_most_sets throw
// std::invalid_argument (nothing written), and working memory that cannot be had (above 4096
// sets) std::bad_alloc (no packet written; the statuses, when given, RS204_INVALID_ARGUMENT).
inline std::size_t decode_many_soft(layout l, std::span<std::uint8_t> packets, std::span<const std::int8_t> llrs,
                                    soft_effort effort, std::span<std::int8_t> status = {}) {
    const std::size_t n = detail::whole_count(llrs.size(), soft_bits, "rs204::decode_many_soft: partial block");
    if (packets.size() != n * packet_bytes) throw std::length_error("rs204::decode_many_soft: output size");
    if (!status.empty() && status.size() != n) throw std::length_error("rs204::decode_many_soft: status size");
    if (!detail::known(l)) throw std::invalid_argument("rs204::decode_many_soft: unknown layout");
    if (effort.sets < 0 || effort.sets > soft_most_sets)
        throw std::invalid_argument("rs204::decode_many_soft: sets outside 0..65535");
    const std::size_t failed = rs204_decode_many_soft_effort(detail::c_layout(l), packets.data(), llrs.data(), n,
                                                             effort.sets, status.empty() ? nullptr : status.data());
    // Everything else was checked: with the buffers apart, a refusal is the working memory's.
    if (failed == RS204_INVALID_COUNT &&
        !detail::partly_overlap(packets.data(), packets.size(), llrs.data(), llrs.size()))
        throw std::bad_alloc();
    return detail::checked_count(failed, "rs204::decode_many_soft: overlapping buffers");
}

// With the default effort (soft_default_sets sets a block), as rs204_decode_many_soft.
inline std::size_t decode_many_soft(layout l, std::span<std::uint8_t> packets, std::span<const std::int8_t> llrs,
                                    std::span<std::int8_t> status = {}) {
    return decode_many_soft(l, packets, llrs, soft_effort{}, status);
}

// Energy dispersal (rs204.h, rs204_energy_dispersal): scrambles or descrambles whole packets in
// place, packets[0] being packet `position` (0..7) of its group.  Throws std::length_error for a
// partial packet and std::invalid_argument for a position above 7, having written nothing.
inline constexpr std::size_t dispersal_group = RS204_DISPERSAL_GROUP;
inline constexpr std::uint8_t dispersal_sync_byte = RS204_DISPERSAL_SYNC_BYTE;

inline void energy_dispersal(std::span<std::uint8_t> packets, unsigned position = 0) {
    const std::size_t n = detail::whole_count(packets.size(), packet_bytes, "rs204::energy_dispersal: partial packet");
    if (rs204_energy_dispersal(packets.data(), n, position) != 0)
        throw std::invalid_argument("rs204::energy_dispersal: position above 7");
}

// The convolutional interleaver and de-interleaver of depth 12 (rs204.h: the delays, the
// start-up fill and the flush).  Each object carries one stream; a unit is a byte, or the 8 soft
// bits of a byte, chosen at construction: calls on spans of the other kind, and spans of soft bits
// that are not whole units, throw std::invalid_argument and std::length_error, nothing written.
// The constructors throw std::bad_alloc when memory is short.  Movable, not copyable.
inline constexpr std::size_t interleave_depth = RS204_INTERLEAVE_DEPTH;
inline constexpr std::size_t interleave_latency = RS204_INTERLEAVE_LATENCY;  // units: 11 blocks

enum class interleave_unit : std::size_t { bytes = RS204_UNIT_BYTES, soft = RS204_UNIT_SOFT_BITS };

namespace detail {
class interleaver_object {
  public:
    interleaver_object(rs204_interleaver_kind kind, interleave_unit unit)
        : object_(rs204_interleaver_create(kind, static_cast<std::size_t>(unit))), unit_(unit) {
        if (!object_) throw std::bad_alloc();
    }
    interleaver_object(interleaver_object &&other) noexcept : object_(other.object_), unit_(other.unit_) {
        other.object_ = nullptr;
    }
    interleaver_object &operator=(interleaver_object &&other) noexcept {
        std::swap(object_, other.object_);
        std::swap(unit_, other.unit_);
        return *this;
    }
    interleaver_object(const interleaver_object &) = delete;
    interleaver_object &operator=(const interleaver_object &) = delete;
    ~interleaver_object() { rs204_interleaver_destroy(object_); }

    interleave_unit unit() const noexcept { return unit_; }
    std::uint64_t position() const noexcept { return rs204_interleaver_position(object_); }

  protected:
    // The number of units in `in`, which `out` must match, for an object of unit `expected`.
    std::size_t units(std::size_t out_bytes, std::size_t in_bytes, interleave_unit expected) const {
        if (unit_ != expected) throw std::invalid_argument("rs204: interleaver made for the other unit");
        const std::size_t size = static_cast<std::size_t>(unit_);
        if (out_bytes != in_bytes) throw std::length_error("rs204: interleaver output size differs from the input's");
        return whole_count(in_bytes, size, "rs204: soft bits that are not whole bytes");
    }
    rs204_interleaver *object_;
    interleave_unit unit_;
};
}  // namespace detail

class interleaver : public detail::interleaver_object {
  public:
    explicit interleaver(interleave_unit unit = interleave_unit::bytes)
        : interleaver_object(RS204_INTERLEAVER, unit) {}

    // out[i] is what leaves while in[i] enters; out is in (in place) or apart from it.
    void process(std::span<std::uint8_t> out, std::span<const std::uint8_t> in) {
        run(out.data(), in.data(), units(out.size(), in.size(), interleave_unit::bytes));
    }
    void process(std::span<std::int8_t> out, std::span<const std::int8_t> in) {
        run(out.data(), in.data(), units(out.size(), in.size(), interleave_unit::soft));
    }
    // The end of the stream: the units that let everything given before out (rs204_interleaver_flush).
    void flush(std::span<std::uint8_t, interleave_latency> out, layout l) {
        units(out.size(), out.size(), interleave_unit::bytes);
        end(out.data(), l);
    }
    void flush(std::span<std::int8_t, interleave_latency * RS204_UNIT_SOFT_BITS> out, layout l) {
        units(out.size(), out.size(), interleave_unit::soft);
        end(out.data(), l);
    }

  private:
    void run(void *out, const void *in, std::size_t n) {
        detail::checked_count(rs204_interleave(object_, out, in, n), "rs204::interleaver: overlapping buffers");
    }
    void end(void *out, layout l) {
        if (!detail::known(l) || rs204_interleaver_flush(object_, out, detail::c_layout(l)) != 0)
            throw std::invalid_argument("rs204::interleaver::flush: unknown layout");
    }
};

class deinterleaver : public detail::interleaver_object {
  public:
    explicit deinterleaver(interleave_unit unit = interleave_unit::bytes)
        : interleaver_object(RS204_DEINTERLEAVER, unit) {}

    // De-interleaves in (out is in, or apart from it, and as large) and returns the data among
    // the units out of the de-interleaver, at the start of out: the start-up fill dropped.
    std::span<std::uint8_t> process(std::span<std::uint8_t> out, std::span<const std::uint8_t> in) {
        return out.first(run(out.data(), in.data(), units(out.size(), in.size(), interleave_unit::bytes)));
    }
    std::span<std::int8_t> process(std::span<std::int8_t> out, std::span<const std::int8_t> in) {
        return out.first(RS204_UNIT_SOFT_BITS * run(out.data(), in.data(), units(out.size(), in.size(), interleave_unit::soft)));
    }
    // In place.
    std::span<std::uint8_t> process(std::span<std::uint8_t> bytes) { return process(bytes, bytes); }
    std::span<std::int8_t> process(std::span<std::int8_t> soft) { return process(soft, soft); }

    // Units of the start-up fill dropped so far: 0 .. interleave_latency.
    std::size_t fill_dropped() const noexcept {
        const std::uint64_t taken = position();
        return taken < interleave_latency ? static_cast<std::size_t>(taken) : interleave_latency;
    }

  private:
    std::size_t run(void *out, const void *in, std::size_t n) {
        return detail::checked_count(rs204_deinterleave(object_, out, in, n), "rs204::deinterleaver: overlapping buffers");
    }
};

// The name of the implementation chosen for this process, as rs204_implementation().
inline std::string_view implementation_name() noexcept { return rs204_implementation(); }

// The library's version at run time, as rs204_version().
inline std::string_view version() noexcept { return rs204_version(); }

}  // namespace rs204
