// The engine's C interface, and the choice of implementation: once per process, the best one the
// CPU runs, unless RS204_IMPL names another.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "kernels.h"
#include "rs204.h"
#include "rs204_implementations.hpp"

namespace rs204::detail {
namespace {

// Whether this CPU (and its operating system, which must save the wider registers) has the
// features; an emulated build runs every implementation anywhere.
bool cpu_runs(unsigned needs) {
#if defined(RS204_EMULATE_SIMD)
    (void)needs;
    return true;
#elif defined(RS204_HAVE_X86_KERNELS)
    __builtin_cpu_init();
    const std::pair<cpu_feature, bool> features[] = {
        {FEATURE_AVX2, __builtin_cpu_supports("avx2")},         {FEATURE_BMI2, __builtin_cpu_supports("bmi2")},
        {FEATURE_AVX512F, __builtin_cpu_supports("avx512f")},   {FEATURE_AVX512BW, __builtin_cpu_supports("avx512bw")},
        {FEATURE_GFNI, __builtin_cpu_supports("gfni")},
    };
    for (const auto &[feature, present] : features)
        if ((needs & feature) && !present) return false;
    return true;
#else
    return needs == 0;
#endif
}

// By rank, lowest (portable) first.
std::vector<implementation> compiled_in() {
    std::vector<const kernel_set *> sets{&portable_kernels};
#if defined(RS204_HAVE_X86_KERNELS)
    sets.insert(sets.end(), {&avx2_kernels, &avx512_kernels, &gfni_kernels});
#endif
    std::sort(sets.begin(), sets.end(), [](const kernel_set *a, const kernel_set *b) { return a->rank < b->rank; });
    std::vector<implementation> list;
    for (const kernel_set *k : sets) list.emplace_back(k, cpu_runs(k->needs));
    return list;
}

const kernel_set *available(std::string_view name) {
    for (const implementation &i : all_implementations())
        if (i.runs_here() && i.name() == name) return i.kernels();
    return nullptr;
}

struct choice {
    const kernel_set *kernels;
    char description[96];
};

choice choose() {
    choice c{};
    for (const implementation &i : all_implementations())
        if (i.runs_here()) c.kernels = i.kernels();  // the last is the highest rank
    std::snprintf(c.description, sizeof c.description, "%s", c.kernels->name);

    const char *forced = std::getenv("RS204_IMPL");
    if (forced && *forced) {
        if (const kernel_set *k = available(forced)) {
            c.kernels = k;
            std::snprintf(c.description, sizeof c.description, "%s", k->name);
        } else {
            std::snprintf(c.description, sizeof c.description, "%s (RS204_IMPL=%.40s unavailable)",
                          c.kernels->name, forced);
        }
    }
    return c;
}

const choice &chosen() {
    static const choice c = choose();
    return c;
}

}  // namespace
}  // namespace rs204::detail

namespace rs204 {

std::string_view implementation::name() const { return kernels_->name; }

void implementation::encode_many(rs204_layout layout, uint8_t *blocks, const uint8_t *packets, std::size_t n) const {
    if (n) kernels_->encode_many(detail::tables_for(layout), blocks, packets, n);
}

std::size_t implementation::decode_many(rs204_layout layout, uint8_t *packets, const uint8_t *blocks, std::size_t n,
                                        int8_t *status) const {
    return n ? kernels_->decode_many(detail::tables_for(layout), packets, blocks, n, status, false) : 0;
}

std::size_t implementation::correct_many(rs204_layout layout, uint8_t *blocks, std::size_t n, int8_t *status) const {
    return n ? kernels_->decode_many(detail::tables_for(layout), blocks, blocks, n, status, true) : 0;
}

std::span<const implementation> all_implementations() {
    static const std::vector<implementation> list = detail::compiled_in();
    return list;
}

}  // namespace rs204

using rs204::detail::chosen;
using rs204::detail::tables_for;

extern "C" {

void rs204_encode(rs204_layout layout, uint8_t block[204], const uint8_t packet[188]) {
    chosen().kernels->encode_many(tables_for(layout), block, packet, 1);
}

int rs204_decode(rs204_layout layout, uint8_t packet[188], const uint8_t block[204]) {
    int8_t status;
    chosen().kernels->decode_many(tables_for(layout), packet, block, 1, &status, false);
    return status;
}

int rs204_correct(rs204_layout layout, uint8_t block[204]) {
    int8_t status;
    chosen().kernels->decode_many(tables_for(layout), block, block, 1, &status, true);
    return status;
}

void rs204_encode_many(rs204_layout layout, uint8_t *blocks, const uint8_t *packets, size_t n) {
    if (n) chosen().kernels->encode_many(tables_for(layout), blocks, packets, n);
}

size_t rs204_decode_many(rs204_layout layout, uint8_t *packets, const uint8_t *blocks, size_t n, int8_t *status) {
    return n ? chosen().kernels->decode_many(tables_for(layout), packets, blocks, n, status, false) : 0;
}

const char *rs204_implementation(void) { return chosen().description; }

}
