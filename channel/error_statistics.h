// SPDX-License-Identifier: MIT
// The statistics of bytes changed independently with probability p in 204-byte blocks, of which
// the decoder corrects up to 8.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "rs204/rs204.h"

namespace rs204::channel {

inline constexpr int block_length = RS204_BLOCK_BYTES;
inline constexpr int correctable = RS204_MAX_CORRECTIONS;

// ln of C(204, j) p^j (1 - p)^(204 - j), the chance of exactly j changed bytes; 0 < p < 1.
long double log_binomial_probability(int j, long double p);

// Sum over j = 9 .. 204 of C(204, j) p^j (1 - p)^(204 - j): the chance that a block has more changed
// bytes than the decoder corrects, summed without cancellation so it stays exact at small p.
long double block_failure_probability(long double p);

// With erasures: e flagged bytes and f other changed bytes are decoded whenever e + 2f <= 16.
inline constexpr int erasure_reach = RS204_MAX_ERASURES;

// Sum over j = above + 1 .. n of C(n, j) p^j (1 - p)^(n - j): the chance of more than `above`
// successes in n trials (1 when above < 0), summed in log space.
long double binomial_tail(int n, int above, long double p);

// The chance that a block fails when each byte is erased with probability p_erased and each
// other byte is changed with probability p_error: with e ~ Bin(204, p_erased) and, given e,
// f ~ Bin(204 - e, p_error), P(e + 2f > 16) = sum_e P(e) P(f > (16 - e) / 2).  p_error = 0 is the
// erasure channel alone: P(e > 16).
long double erasure_failure_probability(long double p_erased, long double p_error);

// The maximum-likelihood byte error rate of the input given how many blocks needed 0 .. 8
// corrections and how many were beyond correction (known only to hold 9 or more).  The likelihood
// is concave in p (the tail is a Beta distribution function, which is log-concave), so its single
// maximum is found by bisection on the derivative.  None when there are no blocks or every block
// is uncorrectable (the likelihood then grows up to p = 1).
std::optional<double> estimate_byte_error_rate(const std::array<std::uint64_t, correctable + 1> &by_corrections,
                                               std::uint64_t uncorrectable);

}  // namespace rs204::channel
