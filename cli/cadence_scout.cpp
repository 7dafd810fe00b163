// SPDX-License-Identifier: MIT
#include "cadence_scout.h"

#include <algorithm>

#include "block_sync.h"
#include "packet_marking.h"

namespace rs204::cli {

namespace {
constexpr std::uint64_t block_size = rs204::stream::block_bytes;

// The first offset >= begin at `phase` (modulo 204).
std::uint64_t at_phase(std::uint64_t begin, std::size_t phase) {
    return begin + (phase + block_size - begin % block_size) % block_size;
}
}  // namespace

cadence_scout::cadence_scout(const std::uint8_t *map, std::uint64_t size, std::size_t scouts, std::size_t chunk_bytes,
                             std::size_t ahead_chunks, bool energy_dispersal)
        : map_(map),
          size_(size),
          chunk_bytes_(std::max<std::size_t>(chunk_bytes, 1)),
          chunks_((size + chunk_bytes_ - 1) / chunk_bytes_),
          dispersal_(energy_dispersal),
          slots_(std::max<std::size_t>(ahead_chunks, 1)) {
    for (std::size_t i = 0; i < scouts; ++i) threads_.emplace_back([this] { scout(); });
}

cadence_scout::~cadence_scout() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    claimable_.notify_all();
    for (std::thread &t : threads_) t.join();
}

std::uint64_t cadence_scout::chunk_end(std::uint64_t chunk) const { return std::min(size_, (chunk + 1) * chunk_bytes_); }

void cadence_scout::scout() {
    std::unique_lock lock(mutex_);
    for (;;) {
        claimable_.wait(lock, [&] {
            return stop_ || (next_claim_ < chunks_ && next_claim_ < reader_chunk_ + slots_.size() && !slot_of(next_claim_).busy);
        });
        if (stop_) return;
        const std::uint64_t chunk = next_claim_++;
        const std::size_t phase = phase_;
        slot &s = slot_of(chunk);
        s = slot{chunk, false, true, phase, 0};
        lock.unlock();
        const std::uint64_t end = chunk_end(chunk);
        std::uint64_t p = at_phase(chunk * chunk_bytes_, phase);
        while (p < end && (map_[p] == rs204::stream::sync_byte || (dispersal_ && map_[p] == RS204_DISPERSAL_SYNC_BYTE)))
            p += block_size;
        lock.lock();
        s.busy = false;
        // A slot the reader gave up on (a new phase) is claimed again; this scan then says nothing.
        if (s.chunk == chunk && s.phase == phase) {
            s.done = true;
            s.first_break = std::min(p, end);
        }
        scanned_.notify_all();
        claimable_.notify_all();
    }
}

std::size_t cadence_scout::sync_run(std::uint64_t from, std::uint64_t to) {
    const std::uint64_t first = from / chunk_bytes_, last = (to - 1) / chunk_bytes_;
    const std::size_t phase = static_cast<std::size_t>(from % block_size);
    std::unique_lock lock(mutex_);
    reader_chunk_ = first;
    if (phase != phase_) {
        // What was scanned ahead at the old phase is of no use: the scouts start again after the
        // window, which the reader reads for itself.
        phase_ = phase;
        next_claim_ = last + 1;
        for (slot &s : slots_)
            if (s.chunk > last) s.done = false;
    } else {
        // The scouts' chunks of the window (those within their reach), scanned.
        claimable_.notify_all();
        const std::uint64_t reach = std::min<std::uint64_t>(last, first + slots_.size() - 1);
        for (std::uint64_t c = first; c <= reach; ++c)
            scanned_.wait(lock, [&] { return next_claim_ > c && !slot_of(c).busy; });
    }
    // The window's chunks are the reader's from now on: none is claimed again, none is being read.
    next_claim_ = std::max(next_claim_, last + 1);
    claimable_.notify_all();
    for (std::uint64_t c = first; c <= last; ++c) scanned_.wait(lock, [&] { return !slot_of(c).busy; });

    std::uint64_t p = from, run_end = from;
    for (std::uint64_t c = first; c <= last; ++c) {
        const slot &s = slot_of(c);
        if (s.chunk != c || !s.done || s.phase != phase || s.first_break < p) break;
        run_end = s.first_break;
        if (s.first_break != chunk_end(c)) break;
        p = at_phase(chunk_end(c), phase);
    }
    run_end = std::min(run_end, to);
    return run_end > from ? static_cast<std::size_t>((run_end - from + block_size - 1) / block_size) : 0;
}

}  // namespace rs204::cli
