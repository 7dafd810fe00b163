// SPDX-License-Identifier: MIT
// The contract of an implementation: a kernel_set, built from a policy the compiler checks
// (batch.h); its name, rank and the CPU features it needs come from the list of implementations
// (implementations.cmake, as implementation_list.h), and dispatch.cpp picks one per process.
// Each set is plain data, so that choosing one runs no code compiled for a wider instruction set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code_tables.h"
#include "implementation_list.h"

namespace rs204::detail {

// CPU features the implementations need (FEATURE_AVX2, ...), tested once by dispatch.cpp.
enum cpu_feature : unsigned {
#define RS204_FEATURE_BIT(id, bit, name) FEATURE_##id = 1u << (bit),
    RS204_CPU_FEATURES(RS204_FEATURE_BIT)
#undef RS204_FEATURE_BIT
};

struct kernel_set {
    // n packets (stride 188) to n blocks (stride 204); blocks may equal packets.
    void (*encode_many)(const layout_tables &t, uint8_t *blocks, const uint8_t *packets, std::size_t n);
    // n blocks (stride 204) decoded into out: with whole_block, out equals blocks and each block is
    // corrected in place (stride 204); otherwise the 188 data bytes go to out (stride 188), which
    // may equal blocks.  erased: 204 flags per block (nonzero: an erased byte), or null for none;
    // margin (0..16): the checks a decoding with flags must leave unused to be accepted.  status
    // (may be null) gets the count of corrected bytes or -1.  Returns the number of uncorrectable
    // blocks.
    std::size_t (*decode_many)(const layout_tables &t, uint8_t *out, const uint8_t *blocks, const uint8_t *erased,
                               int margin, std::size_t n, int8_t *status, bool whole_block);
    // n blocks of soft bits (1632 per block, soft_bits.h) decoded into n packets (stride 188), which
    // may equal llrs, each failed block searched through at most sets (0..65535) flip sets; status
    // as for decode_many.  Returns the number of uncorrectable blocks, or SOFT_NO_MEMORY with
    // nothing written when the search's working memory could not be had.
    std::size_t (*decode_many_soft)(const layout_tables &t, uint8_t *packets, const int8_t *llrs, std::size_t n,
                                    int sets, int8_t *status);
};

// decode_many_soft's result when it could not have the search's working memory.
constexpr std::size_t SOFT_NO_MEMORY = ~std::size_t{0};

// portable_kernels, avx2_kernels, ...: each defined by its impl_*.cpp.
#define RS204_DECLARE_KERNELS(name, needs) extern const kernel_set name##_kernels;
RS204_IMPLEMENTATIONS(RS204_DECLARE_KERNELS)
#undef RS204_DECLARE_KERNELS

}  // namespace rs204::detail
