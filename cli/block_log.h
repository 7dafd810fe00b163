// SPDX-License-Identifier: MIT
// The per-block log (--log FILE): JSON Lines, one object per line, written as batches are
// delivered, in stream order.
//   {"block":12,"offset":2448,"outcome":"corrected","bytes_corrected":3}
//   {"event":"sync_lost","offset":2040}
//   {"event":"sync_found","offset":2245,"bytes_skipped":205}
//   {"event":"ended_unsynced","offset":9000,"bytes_skipped":700}
//   {"stats":{"seconds":10.0,"blocks":...,"clean":...,"corrected":...,"uncorrectable":...,
//             "bytes_corrected":...,"estimated_byte_error_rate":...,"bytes_skipped":...}}
// Blocks are logged when corrected or uncorrectable, or all of them with --log-all.
#pragma once

#include <cstdint>
#include <string>

#include "block_sync.h"
#include "tally.h"

namespace rs204::cli {

class block_log {
  public:
    block_log() = default;
    block_log(int fd, bool every_block) : fd_(fd), every_block_(every_block) {}

    bool enabled() const { return fd_ >= 0; }
    void block(std::uint64_t index, std::uint64_t offset, int status);
    void event(const rs204::stream::sync_event &event);
    void stats(double seconds, const tally &totals, std::uint64_t bytes_skipped);
    // Writes what was logged since the last flush; returns 0 or the errno of the failed write.
    int flush();

  private:
    int fd_ = -1;
    bool every_block_ = false;
    std::string pending_;
};

}  // namespace rs204::cli
