// SPDX-License-Identifier: MIT
// The engine's C interface, and the choice of implementation: once per process, the best one the
// CPU runs, unless RS204_IMPL names another.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "kernels.h"
#include "rs204/rs204.h"
#include "rs204_implementations.hpp"

#if defined(RS204_HAVE_AARCH64_KERNELS)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace rs204::detail {
namespace {

// Whether this CPU (and its operating system, which must save the wider registers) has the
// features; an emulated build runs every implementation anywhere.  A feature is asked of GCC's
// CPU model on x86-64, of the kernel's HWCAP_ bits (named as in the list) on aarch64.
bool cpu_runs(unsigned needs) {
#if defined(RS204_EMULATE_SIMD)
    (void)needs;
    return true;
#elif defined(RS204_HAVE_X86_KERNELS) || defined(RS204_HAVE_AARCH64_KERNELS)
#if defined(RS204_HAVE_X86_KERNELS)
    __builtin_cpu_init();
#define RS204_FEATURE_PRESENT(id, bit, name) {FEATURE_##id, __builtin_cpu_supports(name) != 0},
#else
    const unsigned long hwcaps = getauxval(AT_HWCAP);
#define RS204_FEATURE_PRESENT(id, bit, name) {FEATURE_##id, (hwcaps & HWCAP_##id) != 0},
#endif
    const std::pair<cpu_feature, bool> features[] = {RS204_CPU_FEATURES(RS204_FEATURE_PRESENT)};
#undef RS204_FEATURE_PRESENT
    for (const auto &[feature, present] : features)
        if ((needs & feature) && !present) return false;
    return true;
#else
    return needs == 0;
#endif
}

// Every implementation compiled in, by rank, lowest (portable) first, as the list gives them;
// static storage, so that the first call allocates nothing.
struct listed {
    const char *name;
    unsigned needs;  // cpu_feature bits
    const kernel_set *kernels;
};
#define RS204_LISTED(name, needs) listed{#name, needs, &name##_kernels},
constexpr std::array compiled_in{RS204_IMPLEMENTATIONS(RS204_LISTED)};
#undef RS204_LISTED

template <std::size_t... I>
std::array<implementation, sizeof...(I)> checked(std::index_sequence<I...>) {
    return {implementation(compiled_in[I].name, compiled_in[I].kernels, cpu_runs(compiled_in[I].needs))...};
}

struct implementation_list {
    std::array<implementation, compiled_in.size()> all = checked(std::make_index_sequence<compiled_in.size()>());
};

// Finds an implementation by exact, case-sensitive name. Null means either that no entry has the
// name or that this CPU cannot run it; the caller cannot tell which. The pointer leads into the
// static list, so it stays valid after the return.
const implementation *available(std::string_view name) {
    for (const implementation &i : all_implementations())
        if (i.runs_here() && i.name() == name) return &i;
    return nullptr;
}

struct choice {
    const kernel_set *kernels;
    // Room for the longest text choose() writes: 13 characters of " (RS204_IMPL=", at most 40 of
    // the variable, 13 of " unavailable)" and the terminator make 67, which leaves 29 for the
    // name. snprintf would cut anything longer.
    char description[96];
};

// Starts from the highest-ranked runnable implementation, then lets RS204_IMPL replace it. best is
// dereferenced without a test, so at least one entry must run here, as one with needs == 0 does.
choice choose() {
    const implementation *best = nullptr;
    for (const implementation &i : all_implementations())
        if (i.runs_here()) best = &i;  // the last is the highest rank
    choice c{best->kernels(), {}};
    // A string_view need not end in a zero byte, so the name is printed with an explicit length,
    // which "%.*s" takes as an int.
    const int length = static_cast<int>(best->name().size());
    std::snprintf(c.description, sizeof c.description, "%.*s", length, best->name().data());

    const char *forced = std::getenv("RS204_IMPL");
    // An empty variable counts as unset.
    if (forced && *forced) {
        if (const implementation *i = available(forced)) {
            c.kernels = i->kernels();
            std::snprintf(c.description, sizeof c.description, "%s", forced);
        } else {
            // c.kernels keeps the best implementation, so a bad name never stops the library; only
            // the description shows that the request was not met.
            std::snprintf(c.description, sizeof c.description, "%.*s (RS204_IMPL=%.40s unavailable)", length,
                          best->name().data(), forced);
        }
    }
    return c;
}

// The function-local static makes the first call choose, with other threads waiting for it, and
// later calls reuse the result. Changing RS204_IMPL after that has no effect.
const choice &chosen() {
    static const choice c = choose();
    return c;
}

}  // namespace
}  // namespace rs204::detail

namespace rs204 {

void implementation::encode_many(rs204_layout layout, uint8_t *blocks, const uint8_t *packets, std::size_t n) const {
    // With n == 0 neither the tables nor the kernels are touched. Unlike the C functions below,
    // these methods do not check layout, pointers or overlap before the call.
    if (n) kernels_->encode_many(detail::tables_for(layout), blocks, packets, n);
}

std::size_t implementation::decode_many(rs204_layout layout, uint8_t *packets, const uint8_t *blocks, std::size_t n,
                                        int8_t *status) const {
    // The null pointer and 0 stand for no erasure flags and no margin. The final false goes with
    // packets as output; the correct_ methods pass true, with blocks as both input and output.
    return n ? kernels_->decode_many(detail::tables_for(layout), packets, blocks, nullptr, 0, n, status, false) : 0;
}

std::size_t implementation::correct_many(rs204_layout layout, uint8_t *blocks, std::size_t n, int8_t *status) const {
    return n ? kernels_->decode_many(detail::tables_for(layout), blocks, blocks, nullptr, 0, n, status, true) : 0;
}

std::size_t implementation::decode_many_erasures(rs204_layout layout, uint8_t *packets, const uint8_t *blocks,
                                                 const uint8_t *erased, std::size_t n, int8_t *status,
                                                 int margin) const {
    // margin is handed on as given, without the range check that the C functions make.
    return n ? kernels_->decode_many(detail::tables_for(layout), packets, blocks, erased, margin, n, status, false)
             : 0;
}

std::size_t implementation::correct_many_erasures(rs204_layout layout, uint8_t *blocks, const uint8_t *erased,
                                                  std::size_t n, int8_t *status, int margin) const {
    return n ? kernels_->decode_many(detail::tables_for(layout), blocks, blocks, erased, margin, n, status, true)
             : 0;
}

std::size_t implementation::decode_many_soft(rs204_layout layout, uint8_t *packets, const int8_t *llrs, std::size_t n,
                                             int8_t *status, int sets) const {
    return n ? kernels_->decode_many_soft(detail::tables_for(layout), packets, llrs, n, sets, status) : 0;
}

// Lists implementations this CPU cannot run as well, so callers must test runs_here() before using
// one. The list is built on the first call, and the span refers to static storage.
std::span<const implementation> all_implementations() {
    static const detail::implementation_list list;
    return list.all;
}

}  // namespace rs204

using rs204::detail::chosen;
using rs204::detail::tables_for;

namespace {

// A C caller may pass any int as a layout, a value the C++ enumeration cannot hold (its range is
// 0..1), so the value is read as the bytes of an int rather than loaded as the enumeration.
bool known(const rs204_layout &layout) {
    int value;
    // If the enumeration were narrower than int, the memcpy below would read past it.
    static_assert(sizeof value == sizeof layout);
    std::memcpy(&value, &layout, sizeof value);
    return value == RS204_NATIVE || value == RS204_CONVENTIONAL;
}

// Whether [a, a + a_bytes) and [b, b + b_bytes) share a byte.  Compared as integers (the regions
// may belong to different objects), by distances, so that no sum wraps.
bool overlap(const void *a, std::size_t a_bytes, const void *b, std::size_t b_bytes) {
    const auto x = reinterpret_cast<std::uintptr_t>(a), y = reinterpret_cast<std::uintptr_t>(b);
    return x >= y ? x - y < b_bytes : y - x < a_bytes;
}

// Whether n records of record_bytes each have a byte count a size_t holds (else n * record_bytes
// wraps, and every check on the regions would judge a wrong size).
bool count_fits(std::size_t n, std::size_t record_bytes) { return n <= SIZE_MAX / record_bytes; }

// A run of n > 0 records from one buffer to another: the same start, or no shared byte.
bool same_or_apart(const void *out, std::size_t out_bytes, const void *in, std::size_t in_bytes) {
    // The same start is the in-place case, although records differ in size. Encoding in place puts
    // block 0 in bytes 0..203 while packet 1 starts at 188, so the kernels must not overwrite
    // packets they have yet to read. Any other partial overlap is refused.
    return out == in || !overlap(out, out_bytes, in, in_bytes);
}

// The margin is the number of checks an erasure decoding must leave unused: with margin 4, 6 flags
// and 3 further errors use 6 + 2 * 3 = 12 of 16 and just pass.
bool margin_in_range(int margin) { return margin >= 0 && margin <= RS204_PARITY_BYTES; }

// The statuses are stored only for an n whose records could exist (count_fits).
std::size_t invalid_many(int8_t *status, std::size_t n, std::size_t record_bytes = RS204_BLOCK_BYTES) {
    if (status && count_fits(n, record_bytes)) std::memset(status, RS204_INVALID_ARGUMENT & 0xFF, n);
    return RS204_INVALID_COUNT;
}

}  // namespace

extern "C" {

const char *rs204_version(void) { return RS204_VERSION_STRING; }

int rs204_encode(rs204_layout layout, uint8_t block[204], const uint8_t packet[188]) {
    if (!known(layout) || !block || !packet) return RS204_INVALID_ARGUMENT;
    chosen().kernels->encode_many(tables_for(layout), block, packet, 1);
    return 0;
}

int rs204_decode(rs204_layout layout, uint8_t packet[188], const uint8_t block[204]) {
    return rs204_decode_erasures(layout, packet, block, nullptr);
}

int rs204_correct(rs204_layout layout, uint8_t block[204]) { return rs204_correct_erasures(layout, block, nullptr); }

int rs204_encode_many(rs204_layout layout, uint8_t *blocks, const uint8_t *packets, size_t n) {
    if (!known(layout)) return RS204_INVALID_ARGUMENT;
    if (n == 0) return 0;
    if (!count_fits(n, RS204_BLOCK_BYTES) || !blocks || !packets ||
        !same_or_apart(blocks, n * RS204_BLOCK_BYTES, packets, n * RS204_PACKET_BYTES))
        return RS204_INVALID_ARGUMENT;
    chosen().kernels->encode_many(tables_for(layout), blocks, packets, n);
    return 0;
}

size_t rs204_decode_many(rs204_layout layout, uint8_t *packets, const uint8_t *blocks, size_t n, int8_t *status) {
    return rs204_decode_many_erasures(layout, packets, blocks, nullptr, n, status);
}

size_t rs204_correct_many(rs204_layout layout, uint8_t *blocks, size_t n, int8_t *status) {
    return rs204_correct_many_erasures(layout, blocks, nullptr, n, status);
}

int rs204_decode_erasures(rs204_layout layout, uint8_t packet[188], const uint8_t block[204],
                          const uint8_t erased[204]) {
    if (!known(layout) || !packet || !block) return RS204_INVALID_ARGUMENT;
    // The kernel reports the block's result here; its returned count is ignored, and the int8_t
    // widens to int with its sign kept.
    int8_t status;
    chosen().kernels->decode_many(tables_for(layout), packet, block, erased, 0, 1, &status, false);
    return status;
}

int rs204_correct_erasures(rs204_layout layout, uint8_t block[204], const uint8_t erased[204]) {
    if (!known(layout) || !block) return RS204_INVALID_ARGUMENT;
    int8_t status;
    chosen().kernels->decode_many(tables_for(layout), block, block, erased, 0, 1, &status, true);
    return status;
}

size_t rs204_decode_many_erasures(rs204_layout layout, uint8_t *packets, const uint8_t *blocks, const uint8_t *erased,
                                  size_t n, int8_t *status) {
    // Margin 0 accepts any decoding with e + 2L <= 16.
    return rs204_decode_many_erasures_margin(layout, packets, blocks, erased, n, 0, status);
}

size_t rs204_correct_many_erasures(rs204_layout layout, uint8_t *blocks, const uint8_t *erased, size_t n,
                                   int8_t *status) {
    return rs204_correct_many_erasures_margin(layout, blocks, erased, n, 0, status);
}

size_t rs204_decode_many_erasures_margin(rs204_layout layout, uint8_t *packets, const uint8_t *blocks,
                                         const uint8_t *erased, size_t n, int margin, int8_t *status) {
    if (!known(layout) || !margin_in_range(margin)) return invalid_many(status, n);
    if (n == 0) return 0;
    if (!count_fits(n, RS204_BLOCK_BYTES) || !packets || !blocks ||
        !same_or_apart(packets, n * RS204_PACKET_BYTES, blocks, n * RS204_BLOCK_BYTES) ||
        (erased && overlap(erased, n * RS204_BLOCK_BYTES, packets, n * RS204_PACKET_BYTES)))
        return invalid_many(status, n);
    return chosen().kernels->decode_many(tables_for(layout), packets, blocks, erased, margin, n, status, false);
}

size_t rs204_correct_many_erasures_margin(rs204_layout layout, uint8_t *blocks, const uint8_t *erased, size_t n,
                                          int margin, int8_t *status) {
    if (!known(layout) || !margin_in_range(margin)) return invalid_many(status, n);
    if (n == 0) return 0;
    if (!count_fits(n, RS204_BLOCK_BYTES) || !blocks ||
        (erased && overlap(erased, n * RS204_BLOCK_BYTES, blocks, n * RS204_BLOCK_BYTES)))
        return invalid_many(status, n);
    return chosen().kernels->decode_many(tables_for(layout), blocks, blocks, erased, margin, n, status, true);
}

int rs204_decode_soft(rs204_layout layout, uint8_t packet[188], const int8_t llr[1632]) {
    if (!known(layout) || !packet || !llr) return RS204_INVALID_ARGUMENT;
    int8_t status;
    chosen().kernels->decode_many_soft(tables_for(layout), packet, llr, 1, RS204_SOFT_DEFAULT_SETS, &status);
    return status;
}

size_t rs204_decode_many_soft_effort(rs204_layout layout, uint8_t *packets, const int8_t *llrs, size_t n, int sets,
                                     int8_t *status) {
    if (!known(layout) || sets < 0 || sets > RS204_SOFT_MOST_SETS) return invalid_many(status, n, RS204_SOFT_BITS);
    if (n == 0) return 0;
    if (!count_fits(n, RS204_SOFT_BITS) || !packets || !llrs ||
        !same_or_apart(packets, n * RS204_PACKET_BYTES, llrs, n * RS204_SOFT_BITS))
        return invalid_many(status, n, RS204_SOFT_BITS);
    const std::size_t failed = chosen().kernels->decode_many_soft(tables_for(layout), packets, llrs, n, sets, status);
    return failed == rs204::detail::SOFT_NO_MEMORY ? invalid_many(status, n, RS204_SOFT_BITS) : failed;
}

size_t rs204_decode_many_soft(rs204_layout layout, uint8_t *packets, const int8_t *llrs, size_t n, int8_t *status) {
    return rs204_decode_many_soft_effort(layout, packets, llrs, n, RS204_SOFT_DEFAULT_SETS, status);
}

// The text lives in the static choice, so the caller must not free it. Calling this first also
// fixes the implementation for the process.
const char *rs204_implementation(void) { return chosen().description; }

}
