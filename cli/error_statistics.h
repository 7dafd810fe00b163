// The statistics of bytes changed independently with probability p in 204-byte blocks, of which
// the decoder corrects up to 8.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "rs204/rs204.h"

namespace rs204::cli {

inline constexpr int block_length = RS204_BLOCK_BYTES;
inline constexpr int correctable = RS204_MAX_CORRECTIONS;

// ln of C(204, j) p^j (1 - p)^(204 - j), the chance of exactly j changed bytes; 0 < p < 1.
long double log_binomial_probability(int j, long double p);

// Sum over j = 9 .. 204 of C(204, j) p^j (1 - p)^(204 - j): the chance that a block has more changed
// bytes than the decoder corrects, summed without cancellation so it stays exact at small p.
long double block_failure_probability(long double p);

// The maximum-likelihood byte error rate of the input given how many blocks needed 0 .. 8
// corrections and how many were beyond correction (known only to hold 9 or more).  The likelihood
// is concave in p (the tail is a Beta distribution function, which is log-concave), so its single
// maximum is found by bisection on the derivative.  None when there are no blocks or every block
// is uncorrectable (the likelihood then grows up to p = 1).
std::optional<double> estimate_byte_error_rate(const std::array<std::uint64_t, correctable + 1> &by_corrections,
                                               std::uint64_t uncorrectable);

}  // namespace rs204::cli
