// SPDX-License-Identifier: MIT
// The output of long runs written past the caches (internal linkage: each x86 implementation
// compiles it with its own target flags).  A plain store to a line that is not cached first reads
// the line from memory, a third of the traffic of a run out of cache, and the stores of a group
// wait for those reads; non-temporal stores of whole lines read nothing.  They also leave the
// output out of the caches, so batch.h takes this path only for runs too long to stay there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "batch.h"
#include "x86_intrinsics.h"

namespace rs204::detail {
namespace {

// A cache line by two non-temporal stores (see stream_lines), from an aligned source.
inline void stream_line(uint8_t *line, const uint8_t *from) {
    const __m256i low = _mm256_load_si256(reinterpret_cast<const __m256i *>(from));
    const __m256i high = _mm256_load_si256(reinterpret_cast<const __m256i *>(from + 32));
    _mm256_stream_si256(reinterpret_cast<__m256i *>(line), low);
    _mm256_stream_si256(reinterpret_cast<__m256i *>(line + 32), high);
}

inline void stream_fence() { _mm_sfence(); }

// The part of a policy (batch.h's streaming_policy) that writes long runs past the caches.
struct x86_streaming {
    static void stream_copy(uint8_t *to, const uint8_t *from, std::size_t bytes) {
        stream_lines(to, from, bytes, stream_line);
    }
    static void stream_fence() { rs204::detail::stream_fence(); }
};

}  // namespace
}  // namespace rs204::detail
