// SPDX-License-Identifier: MIT
#include "soft_curve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "awgn_channel.h"
#include "byte_channel.h"
#include "conv_channel.h"
#include "curve.h"
#include "error_statistics.h"

namespace rs204::channel {

namespace {

// Measures how often hard, GMD and soft decoding fail on the same noisy blocks. Worker threads
// claim chunks of blocks from a shared counter, draw and encode the packets, turn them into soft
// bits either block by block or through the inner code as one stream, and compare what each
// decoder claims with the packet sent. Packets and noise are seeded from block or chunk indices,
// never from the thread, which keeps a finished point the same for any thread count. Workers count
// privately and merge under a mutex when they run out of chunks.
constexpr std::size_t packet_size = RS204_PACKET_BYTES, block_size = RS204_BLOCK_BYTES, soft_size = RS204_SOFT_BITS;
// Without an inner code this size just divides the work: noise is seeded per block, so changing it
// leaves a finished point's counts as they were.
constexpr std::size_t plain_chunk = 256;

// GMD after a failed hard decoding: the 2, 4, ..., 16 least reliable bytes (least |L| of their
// bits, ties by index) erased in turn; the first decoding is claimed.
int gmd_decode(rs204_layout layout, const std::uint8_t *hard, const std::int8_t *llr, std::uint8_t *packet) {
    std::uint16_t order[block_size];
    unsigned reliability[block_size];
    for (std::size_t k = 0; k < block_size; ++k) {
        // 255 lies above the magnitude of any int8_t, so the first bit replaces it. The absolute
        // value is taken as int, so -128 gives 128.
        unsigned least = 255;
        for (std::size_t j = 0; j < 8; ++j) least = std::min<unsigned>(least, static_cast<unsigned>(std::abs(llr[8 * k + j])));
        reliability[k] = least;
        order[k] = static_cast<std::uint16_t>(k);
    }
    // The order starts out as 0 .. 203, so a stable sort leaves equally reliable bytes in index
    // order and the result repeatable.
    std::stable_sort(order, order + block_size, [&](std::uint16_t a, std::uint16_t b) { return reliability[a] < reliability[b]; });
    std::uint8_t flags[block_size] = {};
    for (std::size_t erased = 2; erased <= RS204_MAX_ERASURES; erased += 2) {
        // Flags add up from turn to turn: the second try erases the four least reliable bytes, not
        // two others. Steps of two lose nothing, since under e + 2f <= 16 both one and two
        // erasures leave room for 7 errors.
        flags[order[erased - 2]] = flags[order[erased - 1]] = 1;
        const int status = rs204_decode_erasures(layout, packet, hard, flags);
        // A claimed decoding may still be the wrong packet; the caller's tally finds that out.
        if (status >= 0) return status;
    }
    return RS204_UNCORRECTABLE;
}

}  // namespace

// A chunk's n blocks (sent) through the inner code as one stream, interleaved or not: their soft
// bits to llrs; the bits the inner decoder got wrong counted.
void through_inner_code(rs204_layout layout, const inner_code &inner, double ebn0_db, std::uint64_t seed,
                        std::uint64_t chunk_index, const std::uint8_t *sent, std::size_t n, std::int8_t *llrs,
                        std::vector<std::uint8_t> &stream, std::vector<std::int8_t> &received,
                        soft_curve_point &counts) {
    conv_channel channel(*inner.rate, ebn0_db);
    // One generator serves the whole chunk and is seeded by the chunk's index, so the noise does
    // not depend on which thread runs it.
    random_bits noise = block_random(seed ^ 0xC0DEC0DEULL, chunk_index);
    const auto uniform = [&noise] { return noise.next(); };
    std::size_t bytes = n * block_size;
    if (inner.interleaved) {
        const std::unique_ptr<rs204_interleaver, void (*)(rs204_interleaver *)> interleaver(
            rs204_interleaver_create(RS204_INTERLEAVER, RS204_UNIT_BYTES), rs204_interleaver_destroy);
        // The interleaver holds bytes back, so the flush needs room behind the blocks to bring out
        // the last of them.
        stream.resize(bytes + RS204_INTERLEAVE_LATENCY);
        if (!interleaver || rs204_interleave(interleaver.get(), stream.data(), sent, bytes) != bytes ||
            rs204_interleaver_flush(interleaver.get(), stream.data() + bytes, layout) != 0)
            throw std::runtime_error("the interleaver failed");
        bytes += RS204_INTERLEAVE_LATENCY;
    } else {
        stream.assign(sent, sent + bytes);
    }
    received.resize(8 * bytes);
    channel.transmit(stream.data(), bytes, received.data(), uniform);
    // Bits go most significant first, so i = 9 is bit 6 of byte 1, and a negative soft bit stands
    // for 1. The flush's bytes are counted along with the blocks'.
    for (std::size_t i = 0; i < 8 * bytes; ++i)
        counts.inner_bit_errors += (received[i] < 0) != (((stream[i / 8] >> (7 - i % 8)) & 1) != 0);
    counts.inner_bits += 8 * bytes;
    if (inner.interleaved) {
        const std::unique_ptr<rs204_interleaver, void (*)(rs204_interleaver *)> deinterleaver(
            rs204_interleaver_create(RS204_DEINTERLEAVER, RS204_UNIT_SOFT_BITS), rs204_interleaver_destroy);
        // All the received units go in, the flush's included, but exactly n blocks must come out;
        // the difference is the interleaving latency.
        if (!deinterleaver || rs204_deinterleave(deinterleaver.get(), llrs, received.data(), bytes) != n * block_size)
            throw std::runtime_error("the de-interleaver failed");
    } else {
        std::copy(received.begin(), received.end(), llrs);
    }
}

soft_curve_point measure_soft_curve_point(rs204_layout layout, double ebn0_db, std::uint64_t blocks, std::uint64_t seed,
                                          std::size_t threads, const std::function<bool()> &stopped,
                                          const inner_code *inner) {
    soft_curve_point total;
    total.ebn0_db = ebn0_db;
    // This is the number asked for; it is not lowered when stopped ends the run early.
    total.blocks = blocks;
    const awgn_channel channel(ebn0_db);
    // A byte is wrong unless all 8 of its bits are right: a bit error rate of 0.001 gives 1 -
    // 0.999^8, about 0.00797.
    total.theory = inner ? std::numeric_limits<long double>::quiet_NaN()
                         : block_failure_probability(
                               1 - std::pow(1 - static_cast<long double>(channel.hard_error_probability()), 8));
    // With an inner code the chunk is also the length of a stream and the unit of its noise seed,
    // so another size would give other counts.
    const std::size_t chunk = inner ? CONCATENATED_CHUNK : plain_chunk;
    // Rounded up so that a last, shorter chunk is run too: 1000 blocks in chunks of 256 make 4,
    // the last with 232.
    const std::uint64_t chunks = (blocks + chunk - 1) / chunk;
    std::atomic<std::uint64_t> next_chunk{0};
    std::mutex merge;

    const auto work = [&] {
        std::vector<std::uint8_t> packets(chunk * packet_size), sent(chunk * block_size), hard(chunk * block_size),
            hard_out(chunk * packet_size), soft_out(chunk * packet_size), gmd_out(packet_size);
        // Room for the interleaver's flush too: the de-interleaver writes over as many units as it reads.
        std::vector<std::int8_t> llrs((chunk + RS204_INTERLEAVE_LATENCY / block_size) * soft_size), hard_status(chunk),
            soft_status(chunk);
        decoder_outcomes hard_mine, gmd_mine, soft_mine;
        soft_curve_point inner_mine;
        std::vector<std::uint8_t> stream;
        std::vector<std::int8_t> received;
        // Stopping is asked before a chunk is claimed, so a claimed chunk is run to its end. The
        // counter may pass chunks, once for each worker that finds no work left.
        for (std::uint64_t c; !(stopped && stopped()) && (c = next_chunk.fetch_add(1)) < chunks;) {
            const std::uint64_t first = c * chunk;
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, blocks - first));
            curve_packets(seed, first, n, packets.data());
            rs204_encode_many(layout, sent.data(), packets.data(), n);
            if (inner) {
                through_inner_code(layout, *inner, ebn0_db, seed, c, sent.data(), n, llrs.data(), stream, received,
                                   inner_mine);
                hard_decisions(llrs.data(), hard.data(), n);
            } else {
                for (std::size_t i = 0; i < n; ++i) {
                    // Seeded by the block's index in the whole point, not in the chunk.
                    random_bits noise = block_random(seed, first + i);
                    const auto uniform = [&noise] { return noise.next(); };
                    channel.soft_bits(&sent[i * block_size], &llrs[i * soft_size], uniform);
                    hard_decisions(&llrs[i * soft_size], &hard[i * block_size], 1);
                }
            }
            rs204_decode_many(layout, hard_out.data(), hard.data(), n, hard_status.data());
            rs204_decode_many_soft(layout, soft_out.data(), llrs.data(), n, soft_status.data());
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint8_t *packet = &packets[i * packet_size];
                const auto tally = [packet](decoder_outcomes &o, int status, const std::uint8_t *decoded) {
                    if (status < 0)
                        ++o.uncorrectable;
                    else if (std::memcmp(decoded, packet, packet_size) != 0)
                        ++o.miscorrected;
                };
                tally(hard_mine, hard_status[i], &hard_out[i * packet_size]);
                tally(soft_mine, soft_status[i], &soft_out[i * packet_size]);
                // GMD starts from hard decoding, so a block that hard decoding claims counts the
                // same for both, even when the claim is wrong.
                if (hard_status[i] >= 0)
                    tally(gmd_mine, hard_status[i], &hard_out[i * packet_size]);
                else
                    tally(gmd_mine, gmd_decode(layout, &hard[i * block_size], &llrs[i * soft_size], gmd_out.data()),
                          gmd_out.data());
            }
        }
        // Each worker takes the lock once, after its last chunk; the totals are sums, so the order
        // of merging does not matter.
        std::lock_guard lock(merge);
        total.hard.add(hard_mine);
        total.gmd.add(gmd_mine);
        total.soft.add(soft_mine);
        total.inner_bits += inner_mine.inner_bits;
        total.inner_bit_errors += inner_mine.inner_bit_errors;
    };

    std::vector<std::thread> pool;
    // The calling thread works as well, so 4 threads start 3 here, and 0 is treated as 1.
    for (std::size_t t = 1; t < std::max<std::size_t>(threads, 1); ++t) pool.emplace_back(work);
    work();
    // The workers use this function's locals by reference, so they must have ended before total is
    // returned.
    for (std::thread &t : pool) t.join();
    return total;
}

}  // namespace rs204::channel
