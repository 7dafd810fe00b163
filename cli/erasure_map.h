// SPDX-License-Identifier: MIT
// The erasure map of decode and check: one flag byte per input byte, nonzero = that byte is
// erased (known to be unreliable).  It is read through a read-only memory map, so that any worker
// can take the flags of any block from its offset in the input, however the reader aligned or
// de-interleaved the blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "rs204/rs204.h"

namespace rs204::cli {

class erasure_map {
  public:
    // Opens path, a regular file that must hold exactly input_bytes flags; throws usage_error
    // (naming both lengths when they differ).
    erasure_map(const std::string &path, std::uint64_t input_bytes);
    erasure_map(const erasure_map &) = delete;
    erasure_map &operator=(const erasure_map &) = delete;
    ~erasure_map();

    const std::string &path() const { return path_; }
    std::uint64_t size() const { return size_; }
    std::uint64_t flags_set() const { return flags_set_; }  // nonzero bytes in the whole map
    // The file's length now when it was cut short since it was mapped (its flags past the cut
    // read as zeros: bus_guard.h), else nothing.
    std::optional<std::uint64_t> cut_to() const;

    // The flags of `bytes` input bytes from `offset`, the caller within size(); a view into the map.
    std::span<const std::uint8_t> at(std::uint64_t offset, std::size_t bytes) const;

    // The flags of the block whose first byte is at `offset` of the stream the decoder reads: the
    // input itself, or, when deinterleaved, the de-interleaved input without its start-up fill,
    // each byte's flag taken from where the de-interleaver read that byte.
    void block_flags(std::uint64_t offset, bool deinterleaved, std::span<std::uint8_t, RS204_BLOCK_BYTES> flags) const;

  private:
    std::string path_;
    int fd_ = -1;
    const std::uint8_t *map_ = nullptr;
    std::uint64_t size_ = 0, flags_set_ = 0;
};

}  // namespace rs204::cli
