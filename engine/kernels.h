// SPDX-License-Identifier: MIT
// The contract of an implementation: a kernel_set, built from a policy the compiler checks
// (batch.h), with its rank and the CPU features it needs; dispatch.cpp picks one per process.
// Each set is plain data, so that choosing one runs no code compiled for a wider instruction set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code_tables.h"

namespace rs204::detail {

// CPU features an implementation needs, tested once by dispatch.cpp.
enum cpu_feature : unsigned {
    FEATURE_AVX2 = 1u << 0,
    FEATURE_BMI2 = 1u << 1,
    FEATURE_AVX512F = 1u << 2,
    FEATURE_AVX512BW = 1u << 3,
    FEATURE_GFNI = 1u << 4,
};

struct kernel_set {
    const char *name;
    unsigned rank;   // dispatch prefers the highest rank this CPU runs
    unsigned needs;  // cpu_feature bits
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
};

extern const kernel_set portable_kernels;
#if defined(RS204_HAVE_X86_KERNELS)
extern const kernel_set avx2_kernels;
extern const kernel_set avx512_kernels;
extern const kernel_set gfni_kernels;
#endif

}  // namespace rs204::detail
