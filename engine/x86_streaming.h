// The output of long runs written past the caches (internal linkage: each x86 implementation
// compiles it with its own target flags).  A plain store to a line that is not cached first reads
// the line from memory, a third of the traffic of a run out of cache, and the stores of a group
// wait for those reads; non-temporal stores of whole lines read nothing.  They also leave the
// output out of the caches, so batch.h takes this path only for runs too long to stay there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "batch.h"
#include "x86_intrinsics.h"

namespace rs204::detail {
namespace {

// bytes from `from` to `to`, which have the same offset in a cache line: the whole lines by
// non-temporal stores, the partial lines at either end (which a neighbouring copy may share) by
// plain ones.  The stores are weakly ordered: stream_fence() orders them before later ones.
inline void stream_copy(uint8_t *to, const uint8_t *from, std::size_t bytes) {
    const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(to) % CACHE_LINE;
    std::size_t at = misalignment == 0 ? 0 : CACHE_LINE - misalignment;
    if (at > bytes) at = bytes;
    std::memcpy(to, from, at);
    for (; at + CACHE_LINE <= bytes; at += CACHE_LINE) {
        const __m256i low = _mm256_load_si256(reinterpret_cast<const __m256i *>(from + at));
        const __m256i high = _mm256_load_si256(reinterpret_cast<const __m256i *>(from + at + 32));
        _mm256_stream_si256(reinterpret_cast<__m256i *>(to + at), low);
        _mm256_stream_si256(reinterpret_cast<__m256i *>(to + at + 32), high);
    }
    std::memcpy(to + at, from + at, bytes - at);
}

inline void stream_fence() { _mm_sfence(); }

}  // namespace
}  // namespace rs204::detail
