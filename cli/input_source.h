// SPDX-License-Identifier: MIT
// What the pipeline reads from: one interface over the three ways the tool reads its input,
//   mapped_source   a regular file through a memory map (phase kept or not),
//   aligned_source  any descriptor, the 204-byte phase found again after losses,
//   plain_source    any descriptor in whole records (de-interleaved or interleaved on the way),
// so that the run asks the same questions of whichever it opened.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "interleaving.h"
#include "pipeline.h"
#include "record_reader.h"

namespace rs204::cli {

class input_source {
  public:
    virtual ~input_source() = default;

    // The pipeline's fill, on the reader thread: records into b; false once the input is finished.
    virtual bool fill(batch &b) = 0;
    // On the writer's thread, once b is written: its bytes are no longer needed.
    virtual void release(const batch &) {}
    // On the writer's thread, before b is written: false when its bytes may have changed under
    // the workers (a mapped file that shrank), so that it is not written; error_code() says why.
    virtual bool intact(const batch &) const { return true; }

    // While the run goes, from any thread (the progress line): the input bytes taken so far.  The
    // job notes them after each fill; a source whose fill can read long without filling a batch
    // (the phase search on a stream) notes them as it reads.
    std::uint64_t bytes_read_so_far() const { return read_so_far_.load(std::memory_order_relaxed); }
    void note_bytes_read(std::uint64_t bytes) { read_so_far_.store(bytes, std::memory_order_relaxed); }

    // After the run (the reader thread joined):
    virtual std::uint64_t bytes_read() const = 0;  // every input byte taken, a trailing partial one included
    virtual std::uint64_t bytes_skipped() const { return 0; }  // read out of phase, never decoded
    virtual int error_code() const = 0;  // errno of the read that failed, 0 if none
    // For the message: strerror(error_code()) unless the source knows more.
    virtual std::string error_reason() const { return std::strerror(error_code()); }
    // What made the source stop before the end other than a read error, as the run's message
    // (the input stopped being what it was taken for), or "".
    virtual std::string stream_fault() const { return {}; }
    virtual std::optional<partial_record> partial() const = 0;  // a trailing part of a record
    virtual std::span<const std::uint8_t> leftover() const = 0;  // its bytes, as read

  private:
    std::atomic<std::uint64_t> read_so_far_{0};
};

// Whole records from any descriptor, passed through the reader's half of the interleaving.
class plain_source final : public input_source {
  public:
    plain_source(std::size_t record_bytes, read_function read, interleaving &interleave)
        : reader_(record_bytes, std::move(read)), interleave_(interleave) {}

    bool fill(batch &b) override { return interleave_.after_read(b, read_records(reader_, b)); }
    std::uint64_t bytes_read() const override { return reader_.bytes_consumed(); }
    int error_code() const override { return reader_.error_code(); }
    std::optional<partial_record> partial() const override { return reader_.trailing_partial(); }
    std::span<const std::uint8_t> leftover() const override { return reader_.leftover(); }

  private:
    record_reader reader_;
    interleaving &interleave_;
};

// encode's source: the packets of another source, followed through the whole input in their
// 188-byte cadence.  A run of cadence_lost_after packets in a row without the sync byte (a slip,
// garbage, the end of a transport stream) ends the input before the first of them, whatever came
// before (isolated damaged sync bytes pass), and stream_fault() gives its offset: encoding on
// would send every block after it misaligned.  Costs one byte looked at per packet.
class cadence_guard final : public input_source {
  public:
    static constexpr std::size_t cadence_lost_after = 8;
    explicit cadence_guard(std::unique_ptr<input_source> packets) : packets_(std::move(packets)) {}
    bool fill(batch &b) override;
    void release(const batch &b) override { packets_->release(b); }
    bool intact(const batch &b) const override { return packets_->intact(b); }
    std::uint64_t bytes_read() const override { return packets_->bytes_read(); }
    int error_code() const override { return packets_->error_code(); }
    std::string error_reason() const override { return packets_->error_reason(); }
    std::string stream_fault() const override;
    std::optional<partial_record> partial() const override {
        return lost_ ? std::nullopt : packets_->partial();
    }
    std::span<const std::uint8_t> leftover() const override { return packets_->leftover(); }

  private:
    std::unique_ptr<input_source> packets_;
    std::uint64_t packets_seen_ = 0;
    std::uint64_t missing_from_ = 0;  // the first packet of the current run without the sync byte
    std::size_t missing_ = 0;         // packets in that run
    bool lost_ = false;
};

}  // namespace rs204::cli
