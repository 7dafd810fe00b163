// SPDX-License-Identifier: MIT
// The input as a memory map, when it is a regular file: batches point straight into the page
// cache, so no read copies the bytes (the workers read them where the kernel keeps them).  The
// map is private: writing to it (the phase finder moving blocks after a slip, check correcting in
// place) copies just the pages written.  Delivered windows are released as the writer passes
// them, so what the process holds stays bounded by the batches in flight.
#pragma once

#include <cstddef>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>

#include "block_sync.h"
#include "cadence_scout.h"
#include "input_source.h"

namespace rs204::cli {

class mapped_source final : public input_source {
  public:
    // Maps fd (a regular file of `size` bytes); check usable() after.  resync: the phase is found
    // and kept (records are then 204-byte blocks), judged with the erasure flags given; otherwise
    // whole records of record_bytes.  scouts: threads that read the blocks' first bytes ahead of
    // the phase finder (cadence_scout), so that it reads only where the cadence breaks; 0 for none.
    mapped_source(int fd, std::uint64_t size, std::size_t record_bytes, const std::optional<rs204::stream::sync_options> &resync,
                  const rs204::stream::erasure_lookup &erasures = {}, std::size_t scouts = 0);
    mapped_source(const mapped_source &) = delete;
    mapped_source &operator=(const mapped_source &) = delete;
    ~mapped_source();

    bool usable() const { return map_ != nullptr; }
    bool fill(batch &b) override;
    void release(const batch &b) override;  // the writer is done with b's bytes
    // A file cut short while mapped (its pages past the cut read as zeros: bus_guard.h): a batch
    // that reaches past the file's present end is not intact, and reading stops at that end.
    bool intact(const batch &b) const override;

    std::optional<partial_record> partial() const override { return partial_; }
    std::span<const std::uint8_t> leftover() const override { return leftover_; }
    std::uint64_t bytes_read() const override { return std::min(position_, shrunk_to_.load()); }
    std::uint64_t bytes_skipped() const override { return sync_ ? sync_->bytes_skipped() : 0; }
    int error_code() const override { return shrunk_to_ != not_shrunk ? ENODATA : 0; }  // nothing else fails: the pages are the file
    std::string error_reason() const override;

  private:
    bool shrunk(std::uint64_t end) const;  // the file now ends before `end`; notes where

    static constexpr std::uint64_t not_shrunk = UINT64_MAX;
    int fd_;
    mutable std::atomic<std::uint64_t> shrunk_to_{not_shrunk};  // the file's length once seen shorter
    std::uint8_t *map_ = nullptr;
    std::uint64_t size_ = 0, position_ = 0, released_ = 0;
    std::size_t record_bytes_;
    std::optional<rs204::stream::block_sync> sync_;
    std::optional<cadence_scout> scout_;  // after the map: its threads read it
    std::optional<partial_record> partial_;
    std::span<const std::uint8_t> leftover_;
};

}  // namespace rs204::cli
