// What each implementation of the engine provides; dispatch.cpp picks one set per process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code_tables.h"

namespace rs204::detail {

struct kernel_set {
    const char *name;
    // n packets (stride 188) to n blocks (stride 204); blocks may equal packets.
    void (*encode_many)(const layout_tables &t, uint8_t *blocks, const uint8_t *packets, std::size_t n);
    // n blocks (stride 204) decoded into out: with whole_block, out equals blocks and each block is
    // corrected in place (stride 204); otherwise the 188 data bytes go to out (stride 188), which
    // may equal blocks.  status (may be null) gets the count of corrected bytes or -1.
    // Returns the number of uncorrectable blocks.
    std::size_t (*decode_many)(const layout_tables &t, uint8_t *out, const uint8_t *blocks, std::size_t n,
                               int8_t *status, bool whole_block);
    // The same with 204 flags per block in erased (nonzero: an erased byte), or null for none.
    std::size_t (*decode_many_erasures)(const layout_tables &t, uint8_t *out, const uint8_t *blocks,
                                        const uint8_t *erased, std::size_t n, int8_t *status, bool whole_block);
};

// Each returns null when this build or this CPU cannot run it.
const kernel_set *portable_kernels();
const kernel_set *avx2_kernels();

}  // namespace rs204::detail
