// SPDX-License-Identifier: MIT
// Every implementation compiled into this build of the engine, each callable directly, so that
// tests and benchmarks can run all of them in one process.  Applications use rs204.h, which picks
// one per process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "rs204/rs204.h"

namespace rs204::detail {
struct kernel_set;
}

namespace rs204 {

class implementation {
  public:
    std::string_view name() const { return name_; }
    bool runs_here() const { return runs_here_; }  // the CPU has what it needs

    // As rs204_encode_many, rs204_decode_many, rs204_correct_many, rs204_decode_many_erasures_margin
    // and rs204_correct_many_erasures_margin (margin 0: rs204_decode_many_erasures and
    // rs204_correct_many_erasures); the margin is not checked here.
    void encode_many(rs204_layout layout, uint8_t *blocks, const uint8_t *packets, std::size_t n) const;
    std::size_t decode_many(rs204_layout layout, uint8_t *packets, const uint8_t *blocks, std::size_t n,
                            int8_t *status) const;
    std::size_t correct_many(rs204_layout layout, uint8_t *blocks, std::size_t n, int8_t *status) const;
    std::size_t decode_many_erasures(rs204_layout layout, uint8_t *packets, const uint8_t *blocks,
                                     const uint8_t *erased, std::size_t n, int8_t *status, int margin = 0) const;
    std::size_t correct_many_erasures(rs204_layout layout, uint8_t *blocks, const uint8_t *erased, std::size_t n,
                                      int8_t *status, int margin = 0) const;
    // As rs204_decode_many_soft_effort (sets: RS204_SOFT_DEFAULT_SETS, rs204_decode_many_soft).
    std::size_t decode_many_soft(rs204_layout layout, uint8_t *packets, const int8_t *llrs, std::size_t n,
                                 int8_t *status, int sets = RS204_SOFT_DEFAULT_SETS) const;

    implementation(std::string_view name, const detail::kernel_set *kernels, bool runs_here)
        : name_(name), kernels_(kernels), runs_here_(runs_here) {}
    const detail::kernel_set *kernels() const { return kernels_; }

  private:
    std::string_view name_;
    const detail::kernel_set *kernels_;
    bool runs_here_;
};

// By rank, as engine/implementations.cmake lists them: portable first, then the SIMD ones
// compiled into this build, whether or not this CPU runs them; in a build with
// RS204_EMULATE_SIMD every one runs.
std::span<const implementation> all_implementations();

}  // namespace rs204
