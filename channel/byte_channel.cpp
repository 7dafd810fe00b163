// SPDX-License-Identifier: MIT
#include "byte_channel.h"

#include "rs204/rs204.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace rs204::channel {

namespace {

// Damages a stream of blocks one at a time and in place, with randomness that comes only from the
// seed and the block number. An injection first marks the positions to change, either as runs with
// geometric gaps or as a fixed number of bytes laid out at random, and then rewrites each marked
// byte once. Erasures reuse the same run drawing under another seed. The order of draws from a
// generator is part of the result: a block's run starts must come first, because the next block
// redraws them.
constexpr std::size_t block_size = RS204_BLOCK_BYTES;

// The shifts and odd multiplications can each be undone, so different inputs give different
// outputs.
std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The XOR mask lies in 1 .. 255 and is never zero, so the byte cannot keep its value.
std::uint8_t change(std::uint8_t byte, random_bits &random) {
    return static_cast<std::uint8_t>(byte ^ (1 + random.below(255)));
}

}  // namespace

std::uint64_t random_bits::next() { return mix(state_ += 0x9E3779B97F4A7C15ULL); }

std::uint64_t random_bits::below(std::uint64_t bound) {
    // Rejecting the lowest (2^64 mod bound) values leaves a whole number of copies of 0 .. bound - 1.
    const std::uint64_t threshold = (0 - bound) % bound;
    // For bound 255 the threshold is 1, so only the value 0 is drawn again; for 256 it is 0 and
    // the first draw is taken.
    for (;;) {
        const std::uint64_t value = next();
        if (value >= threshold) return value % bound;
    }
}

// The top 53 bits fit a double exactly. The largest result is 1 - 2^-53, so the logarithm of 1 -
// unit() stays finite.
double random_bits::unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

// The block number is mixed before it meets the seed, so consecutive blocks start from widely
// separated states.
random_bits block_random(std::uint64_t seed, std::uint64_t block) {
    return random_bits(mix(seed ^ mix(block + 0x632BE59BD9B4E019ULL)));
}

namespace {

// The starts of the runs of a rate-mode block (0 .. 203, increasing), drawn from its generator:
// each byte starts a run with probability rate / burst, the gaps geometric.
std::size_t rate_run_starts(const channel_config &config, random_bits &random, std::array<std::size_t, block_size> &starts) {
    const double start = std::min(config.rate / static_cast<double>(std::max<std::size_t>(config.burst, 1)), 1.0);
    if (start <= 0) return 0;
    const double log_miss = std::log1p(-start);
    std::size_t count = 0, position = 0;
    for (;;) {
        if (start < 1) {
            // Counts the bytes passed over before the next start. With start 0.5 and a draw of
            // 0.8, ln 0.2 / ln 0.5 is 2.3, so two bytes are skipped.
            const double gap = std::floor(std::log1p(-random.unit()) / log_miss);
            // Compared as a double before the cast, since a tiny rate can give a gap too large for
            // an integer.
            if (gap >= static_cast<double>(block_size - position)) break;
            position += static_cast<std::size_t>(gap);
        }
        // Ends the loop when start is 1, where no gaps are drawn and every byte starts a run.
        if (position >= block_size) break;
        starts[count++] = position++;
    }
    return count;
}

}  // namespace

injection corrupt_block(const channel_config &config, std::uint64_t index, std::span<std::uint8_t, block_size> block) {
    random_bits random = block_random(config.seed, index);
    // Marks rather than immediate changes let overlapping runs merge; a second XOR on the same
    // byte could restore its value.
    std::array<bool, block_size> changed{};
    injection injected;
    const std::size_t burst = std::max<std::size_t>(config.burst, 1);

    if (config.kind == channel_config::mode::rate) {
        std::array<std::size_t, block_size> starts;
        const std::size_t runs = rate_run_starts(config, random, starts);
        for (std::size_t r = 0; r < runs; ++r)
            for (std::size_t i = starts[r]; i < std::min(starts[r] + burst, block_size); ++i) changed[i] = true;
        injected.runs = runs;
        if (burst > 1 && index > 0) {
            // Runs of the block before that go on into this one (the same draws as there).
            random_bits before = block_random(config.seed, index - 1);
            std::array<std::size_t, block_size> earlier;
            const std::size_t earlier_runs = rate_run_starts(config, before, earlier);
            for (std::size_t r = 0; r < earlier_runs; ++r)
                for (std::size_t i = block_size; i < earlier[r] + burst; ++i) changed[i - block_size] = true;
        }
    } else {
        // Lay out k runs (total length n) and 204 - n untouched bytes as a sequence of
        // 204 - n + k items, choosing which k items are runs uniformly.
        const std::size_t n = std::min(config.per_block, block_size);
        // With n = 10 and burst 4 there are 3 runs of 4, 4 and 2 bytes, and 194 + 3 = 197 items.
        // Since runs never exceeds n, items is at most 204.
        const std::size_t runs = (n + burst - 1) / burst;
        const std::size_t items = block_size - n + runs;
        std::array<std::size_t, block_size> order{};
        for (std::size_t i = 0; i < items; ++i) order[i] = i;
        // A partial shuffle: after it the first runs entries are a uniform choice of distinct
        // items, and the rest are not needed.
        for (std::size_t i = 0; i < runs; ++i) std::swap(order[i], order[i + static_cast<std::size_t>(random.below(items - i))]);
        // Sorted so that the walk below can match items against a single cursor.
        std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(runs));
        std::size_t position = 0, item = 0, run = 0, left = n;
        while (position < block_size) {
            if (run < runs && order[run] == item) {
                const std::size_t length = std::min(burst, left);
                for (std::size_t i = 0; i < length; ++i) changed[position + i] = true;
                position += length;
                left -= length;
                ++run;
            } else {
                ++position;
            }
            ++item;
        }
        injected.runs = runs;
    }

    for (std::size_t i = 0; i < block_size; ++i) {
        if (!changed[i]) continue;
        block[i] = change(block[i], random);
        ++injected.bytes;
    }
    injected.blocks = injected.bytes != 0 ? 1 : 0;
    return injected;
}

std::uint64_t erase_block(const channel_config &config, std::uint64_t index, std::span<std::uint8_t, block_size> block,
                          std::span<std::uint8_t, block_size> flags) {
    constexpr std::uint64_t erasure_stream = 0xE2A5E5E2A5E5E2A5ULL;  // keeps erasure and error draws apart
    std::fill(flags.begin(), flags.end(), std::uint8_t{0});
    random_bits random = block_random(config.seed ^ erasure_stream, index);
    channel_config single = config;
    single.rate = config.erasure_rate;
    // With runs of one byte, each start is one erased byte, so the count of starts is the count of
    // erasures.
    single.burst = 1;
    std::array<std::size_t, block_size> erased;
    const std::size_t count = rate_run_starts(single, random, erased);
    for (std::size_t k = 0; k < count; ++k) {
        block[erased[k]] = static_cast<std::uint8_t>(random.below(256));
        flags[erased[k]] = 1;
    }
    return count;
}

}  // namespace rs204::channel
