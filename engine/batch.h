// SPDX-License-Identifier: MIT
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
#include <numeric>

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

// A packet's 188 bytes moved (as memmove) by the implementation's own copy where it has one.
template <implementation_policy Policy>
inline void move_packet(uint8_t *to, const uint8_t *from) {
    if constexpr (requires { Policy::copy_packet(to, from); })
        Policy::copy_packet(to, from);
    else
        std::memmove(to, from, PACKET);
}

// Runs whose output reaches STREAMED_OUTPUT bytes, where the policy has non-temporal stores
// (stream_copy, stream_fence), are written a span of blocks at a time to a buffer in the
// first-level cache, and copied from there to memory past the caches; shorter runs write their
// output in place, where it stays in the caches for the caller.
constexpr std::size_t STREAMED_OUTPUT = std::size_t{4} << 20;
constexpr std::size_t CACHE_LINE = 64;

template <typename P>
concept streaming_policy = requires(uint8_t *to, const uint8_t *from, std::size_t bytes) {
    P::stream_copy(to, from, bytes);
    P::stream_fence();
};

// Whole groups, and a multiple of 16 blocks: 16 blocks and 16 packets are whole cache lines
// (16 x 204 = 51 x 64, 16 x 188 = 47 x 64), so that where the output is aligned a span's shares
// no line with the next one's.
template <implementation_policy Policy>
constexpr std::size_t span_of = std::lcm(Policy::group, std::size_t{16});

// The first-level buffer of a span, used at the offset in a cache line of the span's output.
template <std::size_t Bytes>
struct span_buffer {
    alignas(CACHE_LINE) uint8_t bytes[Bytes + CACHE_LINE];
    uint8_t *for_output(const uint8_t *to) { return bytes + reinterpret_cast<std::uintptr_t>(to) % CACHE_LINE; }
};

// bytes from `from` to `to`, which have the same offset in a cache line: each whole line by
// store_line(line, source), the implementation's non-temporal stores, the partial lines at either
// end (which a neighbouring span may share) by plain ones.  Non-temporal stores are weakly
// ordered: the policy's stream_fence() orders them before the stores that follow.
template <class StoreLine>
inline void stream_lines(uint8_t *to, const uint8_t *from, std::size_t bytes, StoreLine store_line) {
    const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(to) % CACHE_LINE;
    std::size_t at = misalignment == 0 ? 0 : CACHE_LINE - misalignment;
    if (at > bytes) at = bytes;
    std::memcpy(to, from, at);
    for (; at + CACHE_LINE <= bytes; at += CACHE_LINE) store_line(to + at, from + at);
    std::memcpy(to + at, from + at, bytes - at);
}

// The runs are called through kernel_set and by their streamed forms only, and kept out of line
// and uncloned there, so that they stay as they are: with the remainder kernel, called from one
// place, inlined in them (in the decoding run measured about 4 % faster in cache).
#if defined(__clang__)
#define RS204_RUN [[gnu::noinline]]
#else
#define RS204_RUN [[gnu::noinline, gnu::noclone]]
#endif

template <implementation_policy Policy>
RS204_RUN void encode_run(const layout_tables &t, uint8_t *blocks, const uint8_t *packets, std::size_t n);

// encode_run's streamed form: each span encoded into the buffer by the run in cache, then
// streamed out; in place, from the last span down, as a span's blocks overwrite only its own
// packets and those above.
template <implementation_policy Policy>
[[gnu::noinline]] void encode_streamed(const layout_tables &t, uint8_t *blocks, const uint8_t *packets,
                                       std::size_t n) {
    constexpr std::size_t span = span_of<Policy>;
    const bool downwards = blocks == packets;
    span_buffer<span * BLOCK> buffer;
    for (std::size_t done = 0; done < n;) {
        const std::size_t count = n - done < span ? n - done : span;
        const std::size_t first = downwards ? n - done - count : done;
        uint8_t *to = blocks + first * BLOCK, *staged = buffer.for_output(to);
        encode_run<Policy>(t, staged, packets + first * PACKET, count);
        Policy::stream_copy(to, staged, count * BLOCK);
        done += count;
    }
    Policy::stream_fence();
}

template <implementation_policy Policy>
RS204_RUN void encode_run(const layout_tables &t, uint8_t *blocks, const uint8_t *packets, std::size_t n) {
    if constexpr (streaming_policy<Policy>)
        if (n * BLOCK >= STREAMED_OUTPUT) return encode_streamed<Policy>(t, blocks, packets, n);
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
            if (block != packet) move_packet<Policy>(block, packet);
            store_le64(block + PACKET, r[b][0]);
            store_le64(block + PACKET + 8, r[b][1]);
        }
        done += count;
    }
}

// The results and corrections of the count blocks of a group with remainders r; erased: 204
// flags per block, or null for none; margin: the checks an erasure decoding leaves over.  Where the policy locates several blocks at once, the dirty
// blocks without flags are located three side by side (then a pair, then one), which share the
// latency of one locator's chain; three measured faster than two or four.
// Aligned to a cache line, as are the locator and the corrections, so that code elsewhere does not
// move their loops across lines of the instruction cache (a run of dirty blocks varied by 10 %).
template <implementation_policy Policy>
[[gnu::aligned(64)]] inline void decode_group(const layout_tables &t, const u64x2 *r, const uint8_t *erased,
                                              int margin, std::size_t count, int *result, corrections *c) {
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
                result[b] = decode_block<Policy>(t, rem, erased ? erased + b * BLOCK : nullptr, margin, c[b]);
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
        for (i = 0; i < pending; i++) result[dirty[i]] = corrections_of_locator<Policy, true>(t, l[i], c[dirty[i]]);
    } else {
        for (std::size_t b = 0; b < count; b++) {
            const uint64_t rem[2] = {r[b][0], r[b][1]};
            result[b] = decode_block<Policy>(t, rem, erased ? erased + b * BLOCK : nullptr, margin, c[b]);
        }
    }
}

template <implementation_policy Policy>
RS204_RUN std::size_t decode_run(const layout_tables &t, uint8_t *out, const uint8_t *blocks, const uint8_t *erased,
                                 int margin, std::size_t n, int8_t *status, bool whole_block);

// decode_run's streamed form (not whole_block): each span decoded into the buffer by the run in
// cache, then streamed out, upwards.
template <implementation_policy Policy>
[[gnu::noinline]] std::size_t decode_streamed(const layout_tables &t, uint8_t *out, const uint8_t *blocks,
                                              const uint8_t *erased, int margin, std::size_t n, int8_t *status) {
    constexpr std::size_t span = span_of<Policy>;
    span_buffer<span * PACKET> buffer;
    std::size_t uncorrectable = 0;
    for (std::size_t first = 0; first < n; first += span) {
        const std::size_t count = n - first < span ? n - first : span;
        uint8_t *to = out + first * PACKET, *staged = buffer.for_output(to);
        uncorrectable += decode_run<Policy>(t, staged, blocks + first * BLOCK, erased ? erased + first * BLOCK : nullptr,
                                            margin, count, status ? status + first : nullptr, false);
        Policy::stream_copy(to, staged, count * PACKET);
    }
    Policy::stream_fence();
    return uncorrectable;
}

// Whether the count remainders are all zero: the blocks are codewords.
inline bool all_zero(const u64x2 *r, std::size_t count) {
    u64x2 any = make_u64x2(0, 0);
    for (std::size_t b = 0; b < count; b++) any |= r[b];
    return (any[0] | any[1]) == 0;
}

// erased: 204 flags per block, or null for none; margin: as for decode_group.
template <implementation_policy Policy>
RS204_RUN std::size_t decode_run(const layout_tables &t, uint8_t *out, const uint8_t *blocks, const uint8_t *erased,
                                 int margin, std::size_t n, int8_t *status, bool whole_block) {
    if constexpr (streaming_policy<Policy>)
        if (!whole_block && n * PACKET >= STREAMED_OUTPUT)
            return decode_streamed<Policy>(t, out, blocks, erased, margin, n, status);
    constexpr std::size_t group = Policy::group;
    std::size_t uncorrectable = 0;
    const std::size_t out_stride = whole_block ? BLOCK : PACKET;
    for (std::size_t first = 0; first < n; first += group) {
        const std::size_t count = n - first < group ? n - first : group;
        u64x2 r[group];
        const uint8_t *sources[group];
        for (std::size_t b = 0; b < count; b++) sources[b] = blocks + (first + b) * BLOCK;
        Policy::template remainders<true>(t, sources, r, count);
        // Block first + b's data bytes to out, unless they are there (whole_block, or in place at 0).
        const auto copy_out = [&](std::size_t b) {
            uint8_t *to = out + (first + b) * out_stride;
            const uint8_t *block = blocks + (first + b) * BLOCK;
            if (!whole_block && to != block) move_packet<Policy>(to, block);
            return to;
        };
        if (!erased && all_zero(r, count)) {  // a clean group: its packets as they are, status 0
            for (std::size_t b = 0; b < count; b++) copy_out(b);
            if (status) std::memset(status + first, 0, count);
            continue;
        }
        int result[group];
        corrections c[group];
        decode_group<Policy>(t, r, erased ? erased + first * BLOCK : nullptr, margin, count, result, c);
        for (std::size_t b = 0; b < count; b++) {
            apply_corrections(copy_out(b), result[b], c[b], whole_block);
            uncorrectable += result[b] < 0;
            if (status) status[first + b] = static_cast<int8_t>(result[b]);
        }
    }
    return uncorrectable;
}

// Soft-decision decoding on the implementation's hard decoder (soft_decoder.h).
template <implementation_policy Policy>
RS204_RUN std::size_t decode_soft_run(const layout_tables &t, uint8_t *packets, const int8_t *llrs, std::size_t n,
                                      int sets, int8_t *status);

// An implementation's kernel_set, as constant data.
template <implementation_policy Policy>
consteval kernel_set kernels_of() {
    return {encode_run<Policy>, decode_run<Policy>, decode_soft_run<Policy>};
}

}  // namespace
}  // namespace rs204::detail

#include "soft_decoder.h"  // decode_soft_run's definition
