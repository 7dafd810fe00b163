// SPDX-License-Identifier: MIT
// The theory of the curve and the estimate of the input's byte error rate.
#include <gtest/gtest.h>

#include <cmath>

#include "error_statistics.h"

namespace {

using namespace rs204::channel;

TEST(BlockFailureProbability, MatchesTheComplementWhereItIsSafeAndTheLeadingTermWhereItIsNot) {
    for (const long double p : {0.02L, 0.05L, 0.2L}) {
        long double within = 0;  // sum of C(204, j) p^j (1 - p)^(204 - j) for j <= 8, by the recurrence
        long double term = std::pow(1 - p, 204.0L);
        for (int j = 0; j <= 8; ++j) {
            within += term;
            term *= (204.0L - j) / (j + 1.0L) * p / (1 - p);
        }
        EXPECT_NEAR(static_cast<double>(block_failure_probability(p)), static_cast<double>(1 - within), 1e-15);
    }
    // At p = 1e-6 the tail is C(204, 9) p^9 (1 - p)^195 to within a part in 10^4.
    const long double p = 1e-6L;
    const long double leading = std::exp(std::lgammal(205) - std::lgammal(10) - std::lgammal(196)) *
                                std::pow(p, 9.0L) * std::pow(1 - p, 195.0L);
    EXPECT_NEAR(static_cast<double>(block_failure_probability(p) / leading), 1.0, 1e-4);
    EXPECT_EQ(block_failure_probability(0), 0);
    EXPECT_EQ(block_failure_probability(1), 1);
}

TEST(ErasureFailureProbability, ReducesToTheErrorTheoryAndToTheErasureTail) {
    for (const long double p : {1e-4L, 0.02L, 0.1L}) {
        // No erasures: a block fails when more than 8 bytes changed.
        EXPECT_NEAR(static_cast<double>(erasure_failure_probability(0, p) / block_failure_probability(p)), 1.0, 1e-12);
        EXPECT_NEAR(static_cast<double>(binomial_tail(204, 8, p) / block_failure_probability(p)), 1.0, 1e-12);
        // Erasures alone: more than 16 flags.
        EXPECT_EQ(erasure_failure_probability(p, 0), binomial_tail(204, 16, p));
    }
    // Mixed, by the recurrence over e and f with the reach e + 2f <= 16 counted directly.
    const long double pe = 0.04L, pf = 0.01L;
    long double within = 0, term_e = std::pow(1 - pe, 204.0L);
    for (int e = 0; e <= 16; ++e) {
        long double term_f = std::pow(1 - pf, 204.0L - e);
        for (int f = 0; e + 2 * f <= 16; ++f) {
            within += term_e * term_f;
            term_f *= (204.0L - e - f) / (f + 1.0L) * pf / (1 - pf);
        }
        term_e *= (204.0L - e) / (e + 1.0L) * pe / (1 - pe);
    }
    EXPECT_NEAR(static_cast<double>(erasure_failure_probability(pe, pf)), static_cast<double>(1 - within), 1e-14);
    EXPECT_GT(erasure_failure_probability(pe, pf), erasure_failure_probability(pe, 0));
    EXPECT_EQ(binomial_tail(204, -1, 0.5L), 1);
    EXPECT_EQ(binomial_tail(204, 204, 0.5L), 0);
    EXPECT_EQ(erasure_failure_probability(0, 0), 0);
    EXPECT_EQ(erasure_failure_probability(1, 0), 1);
}

TEST(EstimateByteErrorRate, RecoversTheRateFromTheOutcomesItWouldProduce) {
    for (const double p : {1e-4, 3e-3, 2e-2, 4e-2, 0.1}) {
        // Expected counts of 10^9 blocks, rounded: the estimate must land on p.
        std::array<std::uint64_t, 9> by_corrections{};
        const long double blocks = 1e9L;
        for (int k = 0; k <= 8; ++k)
            by_corrections[static_cast<std::size_t>(k)] =
                static_cast<std::uint64_t>(std::llround(blocks * std::exp(log_binomial_probability(k, p))));
        const auto uncorrectable = static_cast<std::uint64_t>(std::llround(blocks * block_failure_probability(p)));
        const std::optional<double> estimate = estimate_byte_error_rate(by_corrections, uncorrectable);
        ASSERT_TRUE(estimate);
        EXPECT_NEAR(*estimate / p, 1.0, 1e-4) << p;
    }
}

TEST(EstimateByteErrorRate, PlainRatioWithoutUncorrectableBlocksAndNoneWithoutInformation) {
    std::array<std::uint64_t, 9> counts{};
    counts[0] = 90;
    counts[2] = 10;  // 20 bytes in 100 blocks
    EXPECT_DOUBLE_EQ(*estimate_byte_error_rate(counts, 0), 20.0 / (100 * 204));
    // The uncorrectable blocks hold at least 9 bytes each: the estimate must exceed counting them as 9.
    EXPECT_GT(*estimate_byte_error_rate(counts, 5), (20.0 + 45) / (105 * 204));
    EXPECT_FALSE(estimate_byte_error_rate({}, 0));
    EXPECT_FALSE(estimate_byte_error_rate({}, 7));
    counts = {};
    counts[0] = 1000;
    EXPECT_EQ(*estimate_byte_error_rate(counts, 0), 0.0);
}

}  // namespace
