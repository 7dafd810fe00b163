// Encoding and decoding runs of blocks, shared by every implementation (internal linkage, each
// compiled with its implementation's target flags; the root search is the implementation's own).
//
// Remainders are taken a group of blocks at a time, as the implementation's policy says: one
// block's Horner chain is a sequence of dependent table look-ups, and independent chains side by
// side keep the look-ups in flight.
//
// In place: a run of blocks written over its own packets (blocks == packets) overwrites, with block
// i, only packets i and above, so encoding goes from the last group down and writes a group's
// blocks from the highest down; decoding writes packet i only over bytes of blocks i and below
// (188 i + 188 <= 204 i + 204), so it goes upwards.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "erasures.h"
#include "kernels.h"
#include "remainder.h"

namespace rs204::detail {
namespace {

// What an implementation provides: group blocks' remainders at a time (fewer at the end of a
// run), the locator and the root search (decode_dirty).
template <typename P>
concept implementation_policy =
    requires(const layout_tables &t, const uint8_t *const *sources, u64x2 *r, std::size_t count, const uint8_t *s,
             uint8_t *sigma, unsigned *log_omega, int length, located_errors &roots) {
        { P::group } -> std::convertible_to<std::size_t>;
        P::template remainders<false>(t, sources, r, count);
        P::template remainders<true>(t, sources, r, count);
        { P::locate(s, sigma, log_omega) } -> std::same_as<int>;
        P::find_roots(t, sigma, length, roots);
    };

template <std::size_t N, bool Received>
inline void remainders_of(const layout_tables &t, const uint8_t *const *sources, u64x2 *r) {
    if constexpr (Received) block_remainders<N>(t, sources, r);
    else data_remainders<N>(t, sources, r);
}

// Remainders of count packets (Received false) or received blocks (true), four chains at a time
// (the same steps in both layouts, through the layout's tables).  Three blocks
// left over run as three chains (a third faster a block than one at a time), one or two one at a
// time.
template <bool Received>
inline void grouped_remainders(const layout_tables &t, const uint8_t *const *sources, u64x2 *r, std::size_t count) {
    std::size_t b = 0;
    for (; b + 4 <= count; b += 4) remainders_of<4, Received>(t, sources + b, r + b);
    if (count - b == 3)
        remainders_of<3, Received>(t, sources + b, r + b);
    else
        for (; b < count; b++) remainders_of<1, Received>(t, sources + b, r + b);
}

// The remainder part of a policy: how many blocks a group holds and how their remainders are taken.
struct grouped_remainder_policy {
    static constexpr std::size_t group = 4;
    template <bool Received>
    static void remainders(const layout_tables &t, const uint8_t *const *sources, u64x2 *r, std::size_t count) {
        grouped_remainders<Received>(t, sources, r, count);
    }
};

template <implementation_policy Policy>
void encode_run(const layout_tables &t, uint8_t *blocks, const uint8_t *packets, std::size_t n) {
    constexpr std::size_t group = Policy::group;
    const bool downwards = blocks == packets;
    std::size_t done = 0;
    while (done < n) {
        const std::size_t count = n - done < group ? n - done : group;
        const std::size_t first = downwards ? n - done - count : done;
        u64x2 r[group];
        const uint8_t *sources[group];
        for (std::size_t b = 0; b < count; b++) sources[b] = packets + (first + b) * PACKET;
        Policy::template remainders<false>(t, sources, r, count);
        for (std::size_t k = 0; k < count; k++) {
            const std::size_t b = downwards ? count - 1 - k : k;
            const uint8_t *packet = packets + (first + b) * PACKET;
            uint8_t *block = blocks + (first + b) * BLOCK;
            if (block != packet) {
                if constexpr (requires { Policy::copy_packet(block, packet); })
                    Policy::copy_packet(block, packet);  // the implementation's own, as memmove
                else
                    std::memmove(block, packet, PACKET);
            }
            store_le64(block + PACKET, r[b][0]);
            store_le64(block + PACKET + 8, r[b][1]);
        }
        done += count;
    }
}

// The results and corrections of the count blocks of a group with remainders r; erased: 204
// flags per block, or null for none.  Where the policy locates several blocks at once, the dirty
// blocks without flags are located three side by side (then a pair, then one), which share the
// latency of one locator's chain; three measured faster than two or four.
// Aligned to a cache line, as are the locator and the corrections, so that code elsewhere does not
// move their loops across lines of the instruction cache (a run of dirty blocks varied by 10 %).
template <implementation_policy Policy>
[[gnu::aligned(64)]] inline void decode_group(const layout_tables &t, const u64x2 *r, const uint8_t *erased,
                                              std::size_t count, int *result, corrections *c) {
    constexpr std::size_t group = Policy::group;
    constexpr std::size_t SIDE_BY_SIDE = 3;
    if constexpr (requires(const uint8_t *const *s, block_locator *const *l) {
                      Policy::template locate_side_by_side<2>(s, l);
                  }) {
        uint8_t s[group][16];
        std::size_t dirty[group], pending = 0;
        for (std::size_t b = 0; b < count; b++) {
            const uint64_t rem[2] = {r[b][0], r[b][1]};
            if (erased || (rem[0] | rem[1]) == 0) {
                result[b] = decode_block<Policy>(t, rem, erased ? erased + b * BLOCK : nullptr, c[b]);
                continue;
            }
            syndromes_of_remainder(t, rem, s[pending]);
            if constexpr (requires { Policy::one_error(t, s[0], c[0]); }) {  // one error: no locator
                const int one = Policy::one_error(t, s[pending], c[b]);
                if (one != Policy::NOT_ONE_ERROR) {
                    result[b] = one;
                    continue;
                }
            }
            dirty[pending++] = b;
        }
        block_locator l[group];
        const auto side_by_side = [&]<std::size_t K>(std::size_t i) {
            const uint8_t *syndromes[K];
            block_locator *located[K];
            for (std::size_t k = 0; k < K; k++) {
                syndromes[k] = s[i + k];
                located[k] = &l[i + k];
            }
            Policy::template locate_side_by_side<K>(syndromes, located);
        };
        std::size_t i = 0;
        for (; i + SIDE_BY_SIDE <= pending; i += SIDE_BY_SIDE) side_by_side.template operator()<SIDE_BY_SIDE>(i);
        if (pending - i >= 2) {
            side_by_side.template operator()<2>(i);
            i += 2;
        }
        if (i < pending) side_by_side.template operator()<1>(i);  // straight into l, without copies
        for (i = 0; i < pending; i++) result[dirty[i]] = corrections_of_locator<Policy>(t, l[i], c[dirty[i]]);
    } else {
        for (std::size_t b = 0; b < count; b++) {
            const uint64_t rem[2] = {r[b][0], r[b][1]};
            result[b] = decode_block<Policy>(t, rem, erased ? erased + b * BLOCK : nullptr, c[b]);
        }
    }
}

// erased: 204 flags per block, or null for none.
template <implementation_policy Policy>
std::size_t decode_run(const layout_tables &t, uint8_t *out, const uint8_t *blocks, const uint8_t *erased,
                       std::size_t n, int8_t *status, bool whole_block) {
    constexpr std::size_t group = Policy::group;
    std::size_t uncorrectable = 0;
    const std::size_t out_stride = whole_block ? BLOCK : PACKET;
    for (std::size_t first = 0; first < n; first += group) {
        const std::size_t count = n - first < group ? n - first : group;
        u64x2 r[group];
        const uint8_t *sources[group];
        for (std::size_t b = 0; b < count; b++) sources[b] = blocks + (first + b) * BLOCK;
        Policy::template remainders<true>(t, sources, r, count);
        int result[group];
        corrections c[group];
        decode_group<Policy>(t, r, erased ? erased + first * BLOCK : nullptr, count, result, c);
        for (std::size_t b = 0; b < count; b++) {
            write_result(out + (first + b) * out_stride, blocks + (first + b) * BLOCK, result[b], c[b], whole_block);
            uncorrectable += result[b] < 0;
            if (status) status[first + b] = static_cast<int8_t>(result[b]);
        }
    }
    return uncorrectable;
}

// An implementation's kernel_set, as constant data.
template <implementation_policy Policy>
consteval kernel_set kernels_of(const char *name, unsigned rank, unsigned needs) {
    return {name, rank, needs, encode_run<Policy>, decode_run<Policy>};
}

}  // namespace
}  // namespace rs204::detail
