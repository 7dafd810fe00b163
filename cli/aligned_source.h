// SPDX-License-Identifier: MIT
// The reader's side of decoding: large reads into a batch, then the 204-byte phase found and kept
// in place by rs204::stream::block_sync, so that only blocks read in phase reach the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "block_sync.h"
#include "input_source.h"

namespace rs204::cli {

class aligned_source final : public input_source {
  public:
    aligned_source(const rs204::stream::sync_options &options, read_function read,
                   const rs204::stream::erasure_lookup &erasures = {});

    // The pipeline's fill: reads until the batch is full (or a read comes back short with whole
    // blocks in hand), aligns, and keeps the undecided tail for the next batch.
    bool fill(batch &b) override;

    // After the end: an in-phase tail shorter than a block, and its bytes.
    std::optional<partial_record> partial() const override { return partial_; }
    std::span<const std::uint8_t> leftover() const override { return partial_bytes_; }
    int error_code() const override { return error_code_; }
    std::uint64_t bytes_read() const override { return bytes_read_; }
    std::uint64_t bytes_skipped() const override { return sync_.bytes_skipped(); }

  private:
    rs204::stream::block_sync sync_;
    read_function read_;
    std::vector<std::uint8_t> carry_;
    std::optional<partial_record> partial_;
    std::vector<std::uint8_t> partial_bytes_;
    int error_code_ = 0;
    std::uint64_t bytes_read_ = 0;
};

}  // namespace rs204::cli
