// SPDX-License-Identifier: MIT
#include "error_statistics.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace rs204::channel {

namespace {

// Works out how likely a 204-byte block is to hold more changed bytes than can be corrected, and
// estimates the byte error rate back from decoding counts. Binomial terms are built as natural
// logs, because C(204, j) and p^j lie many orders of magnitude apart, and log_sum_exp adds them
// up. The logs need p strictly between 0 and 1, so block_failure_probability and binomial_tail
// answer the ends first, and the estimate's search stays inside that range.
long double log_choose(int n, int k) {
    return std::lgammal(n + 1.0L) - std::lgammal(k + 1.0L) - std::lgammal(n - k + 1.0L);
}

// Scaling by the largest term makes its exponential 1, so the sum cannot underflow to 0: two terms
// of -20000 give -20000 + ln 2. The list must not be empty, as its maximum is dereferenced.
long double log_sum_exp(const std::vector<long double> &terms) {
    const long double top = *std::max_element(terms.begin(), terms.end());
    long double sum = 0;
    for (long double t : terms) sum += std::exp(t - top);
    return top + std::log(sum);
}

// ln of the tail sum over j = 9 .. 204.
long double log_failure_probability(long double p) {
    std::vector<long double> terms;
    terms.reserve(block_length - correctable);
    for (int j = correctable + 1; j <= block_length; ++j) terms.push_back(log_binomial_probability(j, p));
    return log_sum_exp(terms);
}

}  // namespace

long double log_binomial_probability(int j, long double p) {
    // log1p(-p) keeps the digits of a small p that rounding 1 - p would lose.
    return log_choose(block_length, j) + j * std::log(p) + (block_length - j) * std::log1p(-p);
}

long double block_failure_probability(long double p) {
    if (p <= 0) return 0;
    if (p >= 1) return 1;
    return std::exp(log_failure_probability(p));
}

long double binomial_tail(int n, int above, long double p) {
    if (above < 0) return 1;
    if (above >= n || p <= 0) return 0;
    if (p >= 1) return 1;
    std::vector<long double> terms;
    for (int j = above + 1; j <= n; ++j) terms.push_back(log_choose(n, j) + j * std::log(p) + (n - j) * std::log1p(-p));
    return std::exp(log_sum_exp(terms));
}

long double erasure_failure_probability(long double p_erased, long double p_error) {
    if (p_erased <= 0 && p_error <= 0) return 0;
    long double failed = binomial_tail(block_length, erasure_reach, p_erased);  // e > 16: fails whatever f is
    if (p_error <= 0) return failed;
    for (int e = 0; e <= erasure_reach; ++e) {
        // With p_erased = 0 the log would be of 0, so e = 0 gets the whole weight directly.
        const long double p_e = p_erased <= 0 ? (e == 0 ? 1.0L : 0.0L)
                                              : std::exp(log_choose(block_length, e) + e * std::log(p_erased) +
                                                         (block_length - e) * std::log1p(-p_erased));
        // Integer division gives the largest f still decoded: e = 3 leaves 13 / 2 = 6, and f = 7
        // fails because 3 + 14 > 16.
        failed += p_e * binomial_tail(block_length - e, (erasure_reach - e) / 2, p_error);
    }
    return failed;
}

std::optional<double> estimate_byte_error_rate(const std::array<std::uint64_t, correctable + 1> &by_corrections,
                                               std::uint64_t uncorrectable) {
    long double decoded = 0, changed = 0;
    for (int k = 0; k <= correctable; ++k) {
        decoded += static_cast<long double>(by_corrections[static_cast<std::size_t>(k)]);
        changed += static_cast<long double>(k) * static_cast<long double>(by_corrections[static_cast<std::size_t>(k)]);
    }
    if (decoded == 0) return std::nullopt;
    // Without censored blocks the estimate is the plain ratio.
    if (uncorrectable == 0) return static_cast<double>(changed / (decoded * block_length));

    const long double censored = static_cast<long double>(uncorrectable);
    // d/dp ln L = changed / p - (204 decoded - changed) / (1 - p) + censored * f(p) / Q(p), where
    // Q is the tail probability and f = dQ/dp = 204 C(203, 8) p^8 (1 - p)^195 (the Beta(9, 196) density).
    const auto slope = [&](long double p) {
        const long double log_density = std::log(static_cast<long double>(block_length)) +
                                        log_choose(block_length - 1, correctable) +
                                        correctable * std::log(p) +
                                        (block_length - 1 - correctable) * std::log1p(-p);
        // Density and tail are subtracted as logs, so their ratio survives where both alone would
        // underflow.
        return changed / p - (decoded * block_length - changed) / (1 - p) +
               censored * std::exp(log_density - log_failure_probability(p));
    };
    long double low = 1e-12L, high = 1 - 1e-12L;
    for (int i = 0; i < 200 && high - low > 1e-15L * high; ++i) {
        // The geometric mean halves the range in orders of magnitude, starting near 1e-6, so small
        // rates are reached quickly; from 0.5 up the plain midpoint takes over.
        const long double mid = std::sqrt(low * high) < 0.5L ? std::sqrt(low * high) : (low + high) / 2;
        (slope(mid) > 0 ? low : high) = mid;
    }
    return static_cast<double>((low + high) / 2);
}

}  // namespace rs204::channel
