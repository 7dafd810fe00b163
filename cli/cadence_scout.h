// SPDX-License-Identifier: MIT
// Threads that read a mapped file ahead of the phase finder and note where the 0x47 cadence of
// its blocks breaks, so that the phase finder need not read (nor fault in) the pages of a clean
// stream itself: the page faults and the one-byte-a-block scan, which serialised the reader,
// are shared among the scouts and run ahead of it.
//
// The file is cut into chunks.  A scout takes the next chunk within `ahead_chunks` of the
// reader and finds, at the phase the reader last asked about (offset modulo 204), the first
// offset whose byte is not 0x47.  The reader asks sync_run(from, to): how many bytes at from,
// from + 204, ... before `to` are known to be 0x47.  It waits for the scouts' scans of the
// window's chunks (those within their reach) at its phase; an answer short of the run says
// nothing about the rest (the reader reads for itself).  A new phase sets the scouts on it after
// the window.  The chunks of [from, to) are the reader's from then on: no scout reads them
// again, so none reads a byte that the reader or a worker may write.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace rs204::cli {

class cadence_scout {
  public:
    // energy_dispersal: 0xB8 (a scrambled group's first packet) counts as a sync byte too.
    cadence_scout(const std::uint8_t *map, std::uint64_t size, std::size_t scouts, std::size_t chunk_bytes = 1 << 20,
                  std::size_t ahead_chunks = 32, bool energy_dispersal = false);
    cadence_scout(const cadence_scout &) = delete;
    cadence_scout &operator=(const cadence_scout &) = delete;
    ~cadence_scout();

    // On the reader's thread, for from < to <= size, from rising from call to call.
    std::size_t sync_run(std::uint64_t from, std::uint64_t to);

  private:
    struct slot {
        std::uint64_t chunk = UINT64_MAX;  // the chunk it holds
        bool done = false;                 // scanned: first_break holds
        bool busy = false;                 // a scout reads it now
        std::size_t phase = 0;             // offset modulo 204 it was scanned at
        std::uint64_t first_break = 0;     // first offset at that phase whose byte is not 0x47, or the chunk's end
    };
    void scout();
    slot &slot_of(std::uint64_t chunk) { return slots_[static_cast<std::size_t>(chunk % slots_.size())]; }
    std::uint64_t chunk_end(std::uint64_t chunk) const;

    const std::uint8_t *map_;
    const std::uint64_t size_, chunk_bytes_, chunks_;
    const bool dispersal_;
    std::mutex mutex_;
    std::condition_variable claimable_, scanned_;
    std::vector<slot> slots_;
    std::uint64_t next_claim_ = 0;  // the next chunk a scout may take
    std::uint64_t reader_chunk_ = 0;  // chunks before it are done with
    std::size_t phase_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace rs204::cli
