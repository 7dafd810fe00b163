// SPDX-License-Identifier: MIT
// What the statistical tests share: seeded random numbers, binomial coefficients, a count
// checked against its Poisson expectation, a tally of counts, and a set of blocks cut into chunks
// over every core.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "usable_cpus.h"

namespace statistics_test {

constexpr double POISSON_TAIL = 1e-6;  // each side's probability of a false alarm

struct splitmix64 {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n) up to a bias below n / 2^32.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(((next() >> 32) * n) >> 32); }
};

// Random bytes, taken byte by byte from each number: the same on any byte order.
inline void fill_random(splitmix64 &random, uint8_t *bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 8) {
        const uint64_t r = random.next();
        for (std::size_t j = 0; j < 8 && i + j < count; j++) bytes[i + j] = static_cast<uint8_t>(r >> (8 * j));
    }
}

inline double binomial(int n, int k) {
    double c = 1;
    for (int i = 1; i <= k; i++) c = c * (n - k + i) / i;
    return c;
}

struct poisson_bounds {
    uint64_t low, high;  // P(X < low) <= POISSON_TAIL and P(X > high) <= POISSON_TAIL
};

// Summed in log space so that large means do not underflow exp(-mean).
inline poisson_bounds bounds_for(double mean) {
    if (mean <= 0) return {0, 0};
    const auto pmf = [mean](uint64_t k) {
        return std::exp(static_cast<double>(k) * std::log(mean) - mean - std::lgamma(static_cast<double>(k) + 1));
    };
    // Start where the mass is: well below the mean, where the lower tail is negligible.
    uint64_t k = static_cast<uint64_t>(std::max(0.0, mean - 12 * std::sqrt(mean) - 12));
    double below = 0;
    uint64_t low = k;
    while (below + pmf(k) <= POISSON_TAIL) {
        below += pmf(k);
        low = ++k;
    }
    while (below + pmf(k) < 1 - POISSON_TAIL) below += pmf(k++);
    return {low, k};
}

// Checks a count of events of the given probability among `trials` against the Poisson bounds.
inline void expect_poisson(const char *what, uint64_t count, double probability, uint64_t trials) {
    const double mean = probability * static_cast<double>(trials);
    const poisson_bounds b = bounds_for(mean);
    std::printf("  %-44s %8llu   expected %10.2f (p = %.4e), accepted %llu..%llu\n", what,
                static_cast<unsigned long long>(count), mean, probability, static_cast<unsigned long long>(b.low),
                static_cast<unsigned long long>(b.high));
    EXPECT_GE(count, b.low) << what;
    EXPECT_LE(count, b.high) << what;
}

// What a suite counts: one count for each enumerator of its enum class Counter, whose last
// enumerator COUNTERS is their number; t[Counter::name].  The workers' tallies add up.
template <class Counter>
struct tally {
    std::array<uint64_t, static_cast<std::size_t>(Counter::COUNTERS)> counts{};
    uint64_t &operator[](Counter c) { return counts[static_cast<std::size_t>(c)]; }
    uint64_t operator[](Counter c) const { return counts[static_cast<std::size_t>(c)]; }
    void add(const tally &o) {
        for (std::size_t i = 0; i < counts.size(); i++) counts[i] += o.counts[i];
    }
};

// Runs chunks 0..chunks-1 on every core, each worker with its own buffers and tally; the sum does
// not depend on the number of workers, since each chunk draws from its own seed.
template <class Tally, class Buffers, class RunChunk>
Tally run_chunks(std::size_t chunks, RunChunk run_chunk) {
    const unsigned workers = std::min(rs204::channel::usable_cpus(), 64u);
    std::atomic<std::size_t> next_chunk{0};
    std::vector<Tally> per_worker(workers);
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; w++)
        threads.emplace_back([&, w] {
            Buffers buf;
            for (std::size_t c; (c = next_chunk.fetch_add(1)) < chunks;) run_chunk(c, buf, per_worker[w]);
        });
    for (auto &thread : threads) thread.join();
    Tally total;
    for (const Tally &t : per_worker) total.add(t);
    return total;
}

}  // namespace statistics_test
