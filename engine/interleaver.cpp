// SPDX-License-Identifier: MIT
// The convolutional interleaver as a delay line.  Branch j's FIFO of c_j cells advances once every
// 12 units, so a unit entering it at stream position k leaves at k + 12 * 17 * c_j = k + 204 c_j:
// out[k] = in[k - delay(k mod 12)], delay(j) = 204 j (interleaver) or 204 (11 - j)
// (de-interleaver), and zero units before the stream's start.  The object keeps the last 2244
// units of its input (the longest delay) and reads each output unit from them or from the input.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "rs204/rs204.h"

namespace {

constexpr std::size_t branches = RS204_INTERLEAVE_DEPTH;
constexpr std::size_t period = branches * RS204_INTERLEAVE_CELL_BYTES;  // 204
constexpr std::size_t latency = RS204_INTERLEAVE_LATENCY;
static_assert(period == RS204_BLOCK_BYTES && latency == (branches - 1) * period);
constexpr std::size_t max_unit = RS204_UNIT_SOFT_BITS;

// The same memory, or `bytes` apart (distances, so that no sum wraps).
bool same_or_apart(const void *a, const void *b, std::size_t bytes) {
    const auto x = reinterpret_cast<std::uintptr_t>(a), y = reinterpret_cast<std::uintptr_t>(b);
    return x == y || (x < y ? y - x : x - y) >= bytes;
}

// Copies one unit; Unit bytes known at compile time, so that this is one move.
template <std::size_t Unit>
inline void move_unit(std::uint8_t *to, const std::uint8_t *from) {
    std::memcpy(to, from, Unit);
}

}  // namespace

struct rs204_interleaver {
    rs204_interleaver_kind kind;
    std::size_t unit;
    std::uint64_t position = 0;  // units taken
    std::size_t recent = 0;      // which of the two histories holds the last `latency` units
    std::array<std::array<std::uint8_t, latency * max_unit>, 2> history{};

    // out[i] = stream[position + i - delay], the stream being the history followed by in.  From
    // the last unit back, so that out may be in: every unit read lies at or before the one written.
    // Kind and Unit known at compile time, so that the delays of the whole periods are constants.
    template <std::size_t Unit, rs204_interleaver_kind Kind>
    void pass(std::uint8_t *out, const std::uint8_t *in, std::size_t n) {
        const std::uint8_t *old = history[recent].data();
        std::uint8_t *next = history[recent ^ 1].data();
        // The new history: the last `latency` units of old history + in, taken before out is written.
        if (n >= latency) {
            std::memcpy(next, in + (n - latency) * Unit, latency * Unit);
        } else {
            std::memcpy(next, old + n * Unit, (latency - n) * Unit);
            std::memcpy(next + (latency - n) * Unit, in, n * Unit);
        }
        constexpr auto delays = [] {
            std::array<std::size_t, branches> d{};
            for (std::size_t j = 0; j < branches; ++j)
                d[j] = (Kind == RS204_INTERLEAVER ? j : branches - 1 - j) * period;
            return d;
        }();
        const std::size_t first_branch = static_cast<std::size_t>(position % branches);
        // Units at or after `latency` come from in alone: whole periods of 12, then the rest.
        std::size_t i = n;
        if (n > latency) {
            // The units from `start` on, start >= latency with start's branch 0.
            std::size_t start = latency + (branches - (first_branch + latency) % branches) % branches;
            const std::size_t whole = n > start ? (n - start) / branches : 0;
            for (; i > start + whole * branches; --i) {
                const std::size_t k = i - 1;
                move_unit<Unit>(out + k * Unit, in + (k - delays[(first_branch + k) % branches]) * Unit);
            }
            for (std::size_t p = whole; p-- > 0;) {
                const std::size_t base = start + p * branches;
                [&]<std::size_t... J>(std::index_sequence<J...>) {
                    // From the last branch back, unrolled.
                    ((move_unit<Unit>(out + (base + branches - 1 - J) * Unit,
                                      in + (base + branches - 1 - J - delays[branches - 1 - J]) * Unit)),
                     ...);
                }
                (std::make_index_sequence<branches>());
            }
            i = start;
        }
        for (; i > 0; --i) {
            const std::size_t k = i - 1;
            const std::size_t d = delays[(first_branch + k) % branches];
            const std::uint8_t *from = k >= d ? in + (k - d) * Unit : old + (latency + k - d) * Unit;
            move_unit<Unit>(out + k * Unit, from);
        }
        recent ^= 1;
        position += n;
    }

    void pass(std::uint8_t *out, const std::uint8_t *in, std::size_t n) {
        const bool bytes = unit == RS204_UNIT_BYTES;
        if (kind == RS204_INTERLEAVER)
            bytes ? pass<RS204_UNIT_BYTES, RS204_INTERLEAVER>(out, in, n)
                  : pass<RS204_UNIT_SOFT_BITS, RS204_INTERLEAVER>(out, in, n);
        else
            bytes ? pass<RS204_UNIT_BYTES, RS204_DEINTERLEAVER>(out, in, n)
                  : pass<RS204_UNIT_SOFT_BITS, RS204_DEINTERLEAVER>(out, in, n);
    }
};

namespace {

bool usable(const rs204_interleaver *object, rs204_interleaver_kind kind, void *out, const void *in, std::size_t n) {
    if (!object || object->kind != kind) return false;
    if (n == 0) return true;
    return out && in && n <= SIZE_MAX / object->unit && same_or_apart(out, in, n * object->unit);
}

}  // namespace

extern "C" {

rs204_interleaver *rs204_interleaver_create(rs204_interleaver_kind kind, size_t unit_bytes) {
    if ((kind != RS204_INTERLEAVER && kind != RS204_DEINTERLEAVER) ||
        (unit_bytes != RS204_UNIT_BYTES && unit_bytes != RS204_UNIT_SOFT_BITS))
        return nullptr;
    rs204_interleaver *object = new (std::nothrow) rs204_interleaver{};
    if (object) {
        object->kind = kind;
        object->unit = unit_bytes;
    }
    return object;
}

void rs204_interleaver_destroy(rs204_interleaver *interleaver) { delete interleaver; }

size_t rs204_interleave(rs204_interleaver *interleaver, void *out, const void *in, size_t n) {
    if (!usable(interleaver, RS204_INTERLEAVER, out, in, n)) return RS204_INVALID_COUNT;
    if (n > 0) interleaver->pass(static_cast<std::uint8_t *>(out), static_cast<const std::uint8_t *>(in), n);
    return n;
}

size_t rs204_deinterleave(rs204_interleaver *interleaver, void *out, const void *in, size_t n) {
    if (!usable(interleaver, RS204_DEINTERLEAVER, out, in, n)) return RS204_INVALID_COUNT;
    if (n == 0) return 0;
    const std::uint64_t before = interleaver->position;
    interleaver->pass(static_cast<std::uint8_t *>(out), static_cast<const std::uint8_t *>(in), n);
    // The first `latency` units of the stream are the fill, dropped from the front.
    const std::size_t fill = before >= latency ? 0 : std::min<std::size_t>(n, static_cast<std::size_t>(latency - before));
    if (fill > 0) {
        auto *bytes = static_cast<std::uint8_t *>(out);
        std::memmove(bytes, bytes + fill * interleaver->unit, (n - fill) * interleaver->unit);
    }
    return n - fill;
}

int rs204_interleaver_flush(rs204_interleaver *interleaver, void *out, rs204_layout layout) {
    if (!interleaver || interleaver->kind != RS204_INTERLEAVER || !out ||
        (layout != RS204_NATIVE && layout != RS204_CONVENTIONAL))
        return RS204_INVALID_ARGUMENT;
    // The null packet (PID 0x1FFF, stuffing 0xFF) protected in the layout.
    std::array<std::uint8_t, RS204_BLOCK_BYTES> null_block;
    null_block.fill(0xFF);
    null_block[0] = 0x47;
    null_block[1] = 0x1F;
    null_block[2] = 0xFF;
    null_block[3] = 0x10;
    rs204_encode(layout, null_block.data(), null_block.data());
    const std::size_t unit = interleaver->unit;
    std::array<std::uint8_t, latency * max_unit> padding;
    for (std::size_t i = 0; i < latency; ++i) {
        const std::uint8_t byte = null_block[static_cast<std::size_t>((interleaver->position + i) % period)];
        if (unit == RS204_UNIT_BYTES) {
            padding[i] = byte;
        } else {
            for (std::size_t bit = 0; bit < 8; ++bit)
                padding[i * 8 + bit] = static_cast<std::uint8_t>((byte >> (7 - bit)) & 1 ? -127 : 127);
        }
    }
    interleaver->pass(static_cast<std::uint8_t *>(out), padding.data(), latency);
    return 0;
}

uint64_t rs204_interleaver_position(const rs204_interleaver *interleaver) {
    return interleaver ? interleaver->position : 0;
}

}
