// SPDX-License-Identifier: MIT
// The first bytes of the input, read before the pipeline starts (for the probes), then handed on
// as if they had not been read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "record_reader.h"

namespace rs204::cli {

class head_first {
  public:
    explicit head_first(read_function rest) : rest_(std::move(rest)) {}
    // Reads up to `bytes`; returns 0 or the errno of a failed read (the bytes read so far stay).
    int read_head(std::size_t bytes);
    std::span<const std::uint8_t> head() const { return head_; }
    // The head, then the rest of the input; the object must outlive it.
    read_function source();

  private:
    read_function rest_;
    std::vector<std::uint8_t> head_;
    std::size_t given_ = 0;
};

}  // namespace rs204::cli
