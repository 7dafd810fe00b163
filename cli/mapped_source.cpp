// SPDX-License-Identifier: MIT
#include "mapped_source.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "bus_guard.h"
#include "interrupt.h"

namespace rs204::cli {

namespace {

std::uint64_t page_floor(std::uint64_t offset) {
    static const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return offset / page * page;
}

}  // namespace

mapped_source::mapped_source(int fd, std::uint64_t size, std::size_t record_bytes,
                             const std::optional<rs204::stream::sync_options> &resync,
                             const rs204::stream::erasure_lookup &erasures, std::size_t scouts)
    : fd_(fd), size_(size), record_bytes_(record_bytes) {
    if (resync) sync_.emplace(*resync, erasures);
    if (size == 0 || size > SIZE_MAX) return;  // (a 32-bit process reads larger files instead)
    void *map = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) return;
    map_ = static_cast<std::uint8_t *>(map);
    ::madvise(map_, static_cast<std::size_t>(size_), MADV_SEQUENTIAL);
    guard_mapping(map_, static_cast<std::size_t>(size_));
    if (sync_ && scouts != 0) scout_.emplace(map_, size_, scouts, std::size_t{1} << 20, 32, resync->energy_dispersal);
}

mapped_source::~mapped_source() {
    if (map_ == nullptr) return;
    scout_.reset();
    unguard_mapping(map_);
    ::munmap(map_, static_cast<std::size_t>(size_));
}

bool mapped_source::shrunk(std::uint64_t end) const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || static_cast<std::uint64_t>(info.st_size) >= end) return false;
    std::uint64_t seen = shrunk_to_.load();
    const auto now = static_cast<std::uint64_t>(info.st_size);
    while (now < seen && !shrunk_to_.compare_exchange_weak(seen, now)) {
    }
    return true;
}

// Once a cut is seen, nothing more is written: a batch read after it may count its bytes only up
// to the cut (bytes_read), whatever its window held.
bool mapped_source::intact(const batch &b) const { return shrunk_to_.load() == not_shrunk && !shrunk(b.input_read); }

std::string mapped_source::error_reason() const {
    return "the file was cut to " + std::to_string(shrunk_to_.load()) + " of its " + std::to_string(size_) +
           " bytes while it was read (the cut at offset " + std::to_string(shrunk_to_.load()) + ")";
}

bool mapped_source::fill(batch &b) {
    if (caught_signal() != 0) return false;  // a signal ends the input here, as it does a read
    const std::size_t capacity = b.capacity_records * record_bytes_;
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, size_ - position_));
    if (shrunk(position_ + length)) {
        b.records = 0;
        return false;
    }
    std::uint8_t *window = map_ + position_;
    const bool end = position_ + length == size_;
    b.data = window;
    if (sync_) {
        if (scout_ && length != 0) {
            const std::size_t known = scout_->sync_run(position_, position_ + length);
            if (known > 1) sync_->vouch_cadence(position_, known - 1);
        }
        const rs204::stream::aligned_blocks got = sync_->align(std::span(window, length), end);
        b.records = got.blocks;
        b.runs = got.runs;
        b.lost = got.lost;
        b.events = got.events;
        if (got.partial) {
            partial_ = partial_record{got.partial->offset, got.partial->length};
            leftover_ = std::span<const std::uint8_t>(window + got.keep_from, got.partial->length);
        }
        position_ += end ? length : got.keep_from;
    } else {
        b.records = length / record_bytes_;
        position_ += b.records * record_bytes_;
        if (end && length % record_bytes_ != 0) {
            partial_ = partial_record{position_, length % record_bytes_};
            leftover_ = std::span<const std::uint8_t>(map_ + position_, length % record_bytes_);
            position_ = size_;
        }
    }
    return !end;
}

void mapped_source::release(const batch &b) {
    // Every page before the one holding the end of this batch's records is done with (a later
    // batch, or the partial tail, starts at or after that end).
    const std::uint64_t done = page_floor(static_cast<std::uint64_t>(b.data - map_) + b.records * record_bytes_);
    constexpr std::uint64_t release_step = 16 << 20;  // fewer, larger releases: each one flushes TLBs
    if (done >= released_ + release_step) {
        ::madvise(map_ + released_, static_cast<std::size_t>(done - released_), MADV_DONTNEED);
        released_ = done;
    }
}

}  // namespace rs204::cli
