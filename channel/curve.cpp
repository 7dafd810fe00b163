// SPDX-License-Identifier: MIT
#include "curve.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "byte_channel.h"
#include "error_statistics.h"
#include "rs204/rs204.hpp"

namespace rs204::channel {

namespace {

// Estimates decoder failure rates by simulation: random packets are encoded, damaged, decoded and
// compared with what was sent. Workers claim chunks of blocks from a shared atomic counter, keep
// their own tallies and add them to the total under a mutex when they finish. Packets and damage
// depend on the seed and on positions in the stream, not on the worker, so a run that is not
// stopped gives the same counts for any number of threads. The remaining functions space the rates
// of a curve and put confidence bounds on a measured fraction.
constexpr std::size_t packet_size = RS204_PACKET_BYTES;
constexpr std::size_t block_size = RS204_BLOCK_BYTES;
// With interleaving this also sets how channel units are numbered, so changing it changes the
// damage drawn for a given seed.
constexpr std::size_t chunk = 1024;
constexpr std::uint64_t data_stream = 0x5EED0DA7A0000000ULL;  // keeps data and channel draws apart

}  // namespace

curve_point measure_curve_point(rs204_layout layout, const curve_channel &how, double rate, std::uint64_t blocks,
                                std::uint64_t seed, std::size_t threads, const std::function<bool()> &stopped) {
    curve_point total;
    total.rate = rate;
    total.blocks = blocks;
    // The closed formulas hold only when bytes fail independently; for bursts or interleaving the
    // theory value is NaN.
    const bool independent_bytes = how.channel.burst <= 1 && !how.interleaved;
    const bool flagged = how.kind != curve_kind::errors;
    channel_config channel = how.channel;
    channel.kind = channel_config::mode::rate;
    // The swept rate is the byte error rate for plain errors but the erasure rate otherwise.
    // Errors then come from error_rate in the mixed kind and are absent in the remaining case.
    channel.rate = flagged ? (how.kind == curve_kind::mixed ? how.error_rate : 0) : rate;
    channel.erasure_rate = flagged ? rate : 0;
    channel.seed = seed;
    total.theory = !independent_bytes ? std::numeric_limits<long double>::quiet_NaN()
                   : flagged          ? erasure_failure_probability(channel.erasure_rate, channel.rate)
                                      : block_failure_probability(rate);
    // Units of 204 bytes through the channel per chunk: the blocks, and with interleaving the flush.
    const std::size_t units = chunk + (how.interleaved ? rs204::interleave_latency / block_size : 0);
    // Rounded up: 2500 blocks make 3 chunks, the last holding 452.
    const std::uint64_t chunks = (blocks + chunk - 1) / chunk;
    std::atomic<std::uint64_t> next_chunk{0};
    std::mutex merge;

    const auto work = [&] {
        std::vector<std::uint8_t> packets(chunk * packet_size), blocks_buffer(units * block_size), sent(chunk * block_size);
        std::vector<std::int8_t> status(chunk);
        std::vector<std::uint8_t> beyond(chunk);
        std::vector<std::uint8_t> flags(flagged ? units * block_size : 0);
        curve_point mine;
        // The stop test comes before the claim, so a claimed chunk is always finished. Workers may
        // call stopped at the same time, so it must tolerate concurrent calls; an empty function
        // means never stop.
        for (std::uint64_t c; !(stopped && stopped()) && (c = next_chunk.fetch_add(1)) < chunks;) {
            const std::uint64_t first = c * chunk;
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, blocks - first));
            curve_packets(seed, first, n, packets.data());
            rs204_encode_many(layout, sent.data(), packets.data(), n);
            const std::size_t sent_units = n + (units - chunk);
            // The clean copy in sent is kept, as the damage is later counted against it.
            std::memcpy(blocks_buffer.data(), sent.data(), n * block_size);
            if (how.interleaved) {
                // A fresh interleaver per chunk keeps chunks independent of each other; the flush
                // pushes out the bytes still held in its delays.
                rs204::interleaver interleave;
                interleave.process(std::span(blocks_buffer.data(), n * block_size), std::span(blocks_buffer.data(), n * block_size));
                interleave.flush(std::span<std::uint8_t, rs204::interleave_latency>(blocks_buffer.data() + n * block_size,
                                                                                   rs204::interleave_latency),
                                 static_cast<rs204::layout>(layout));
            }
            for (std::size_t i = 0; i < sent_units; ++i) {
                const std::span<std::uint8_t, block_size> unit(blocks_buffer.data() + i * block_size, block_size);
                // Without interleaving this index is the block's number in the whole run. Only the
                // last chunk can be short, so numbering stays continuous and a burst can carry
                // over a chunk boundary.
                corrupt_block(channel, c * units + i, unit);
                if (flagged) erase_block(channel, c * units + i, unit, std::span(flags).subspan(i * block_size).first<block_size>());
            }
            if (how.interleaved) {
                const std::span<std::uint8_t> received(blocks_buffer.data(), sent_units * block_size);
                rs204::deinterleaver().process(received);  // the data, n blocks, at the front
            }
            for (std::size_t i = 0; i < n; ++i) {
                // Without flags: more than 8 changes.  With: e flags and f changes elsewhere, e + 2f > 16.
                std::size_t erased = 0, changes = 0;
                // Must run before decoding, which overwrites the received blocks. A flagged byte
                // counts once as erased, whether or not its value changed: 10 flags and 3 other
                // changes cost 16, a fourth change makes 18.
                for (std::size_t k = 0; k < block_size; ++k) {
                    const bool flag = flagged && flags[i * block_size + k] != 0;
                    erased += flag;
                    changes += !flag && blocks_buffer[i * block_size + k] != sent[i * block_size + k];
                }
                beyond[i] = flagged ? erased + 2 * changes > static_cast<std::size_t>(erasure_reach)
                                    : changes > static_cast<std::size_t>(correctable);
            }
            // Decodes in place: the packets come out packed at the front of the buffer, which is
            // why the comparison below steps by packet_size and not block_size.
            rs204_decode_many_erasures(layout, blocks_buffer.data(), blocks_buffer.data(), flagged ? flags.data() : nullptr, n,
                                       status.data());
            for (std::size_t i = 0; i < n; ++i) {
                const bool same = std::memcmp(&blocks_buffer[i * packet_size], &packets[i * packet_size], packet_size) == 0;
                mine.beyond_capacity += beyond[i];
                if (status[i] < 0)
                    ++mine.uncorrectable;
                else if (!same)
                    ++mine.miscorrected;
                // Counts blocks whose damage was within the decoder's reach but which were still
                // rejected or came out different. These are also in one of the two tallies above.
                if (!beyond[i] && (status[i] < 0 || !same)) ++mine.wrong_decodings;
            }
        }
        // Taken once per worker, after its last chunk, so the lock costs nothing during the
        // measurement.
        std::lock_guard lock(merge);
        total.beyond_capacity += mine.beyond_capacity;
        total.uncorrectable += mine.uncorrectable;
        total.miscorrected += mine.miscorrected;
        total.wrong_decodings += mine.wrong_decodings;
    };

    std::vector<std::thread> pool;
    // The calling thread is a worker too, so one fewer is started; 0 threads acts as 1.
    for (std::size_t t = 1; t < std::max<std::size_t>(threads, 1); ++t) pool.emplace_back(work);
    work();
    // The workers hold references to locals of this function, so all must end before it returns.
    for (std::thread &t : pool) t.join();
    return total;
}

// Each packet has its own generator, so any split of the range into calls gives the same bytes.
// The words are copied in the machine's byte order.
void curve_packets(std::uint64_t seed, std::uint64_t first, std::size_t n, std::uint8_t *packets) {
    for (std::size_t i = 0; i < n; ++i) {
        random_bits data = block_random(seed ^ data_stream, first + i);
        for (std::size_t b = 0; b < packet_size; b += 8) {
            const std::uint64_t word = data.next();
            // A packet of 188 bytes takes 23 whole words and 4 bytes of a 24th.
            std::memcpy(&packets[i * packet_size + b], &word, std::min<std::size_t>(8, packet_size - b));
        }
    }
}

// Neighbouring rates have a constant ratio: 1e-4 to 1e-2 in 3 points gives 1e-4, 1e-3 and 1e-2.
// Both ends must be positive.
std::vector<double> log_spaced(double from, double to, std::size_t points) {
    std::vector<double> rates;
    // A single point would otherwise divide by points - 1 = 0.
    if (points == 1) return {from};
    for (std::size_t i = 0; i < points; ++i)
        rates.push_back(from * std::pow(to / from, static_cast<double>(i) / static_cast<double>(points - 1)));
    return rates;
}

// The 95 % Wilson score interval, which stays useful when few or no failures were seen: 0 hits in
// 100 trials gives about 0 to 0.037. Expects hits to be at most trials.
interval wilson_interval(std::uint64_t hits, std::uint64_t trials) {
    if (trials == 0) return {0, 1};
    const double z = 1.959963984540054, n = static_cast<double>(trials);
    const double f = static_cast<double>(hits) / n;
    const double centre = (f + z * z / (2 * n)) / (1 + z * z / n);
    const double half = z / (1 + z * z / n) * std::sqrt(f * (1 - f) / n + z * z / (4 * n * n));
    // The ends are set exactly at no hits and at all hits, where rounding could leave a bound
    // slightly off 0 or 1.
    return {hits == 0 ? 0.0 : std::max(0.0, centre - half), hits == trials ? 1.0 : std::min(1.0, centre + half)};
}

}  // namespace rs204::channel
