// SPDX-License-Identifier: MIT
// Reading fixed-size records (188-byte packets, 204-byte blocks) from a byte source that may
// return any amount at a time.
//
// The source is a callback with the contract of read(2):
//     std::ptrdiff_t read(std::uint8_t *buffer, std::size_t capacity)
// returns 1..capacity bytes placed in buffer, 0 at the end of the input, or -errno on an error
// (-EINTR and -EAGAIN are retried).  A callback that returns more than capacity is a programming
// error and makes next() throw std::logic_error.
//
// next(out) fills out (whose size is a whole, non-zero number of records) with as many whole
// records as it can without waiting for more than one short read: it returns as soon as it holds
// at least one whole record and the source delivered less than asked, so a slow live source is
// passed on without delay.  Bytes of an incomplete record are kept for the next call.  At the end
// of the input a leftover incomplete record is reported with its offset and length by
// trailing_partial(); the whole records before it are returned first as usual.  After the end or
// an error every call returns no records with the same state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace rs204::cli {

using read_function = std::function<std::ptrdiff_t(std::uint8_t *buffer, std::size_t capacity)>;

struct partial_record {
    std::uint64_t offset;  // of its first byte in the input
    std::size_t length;    // 1 .. record size - 1
    bool operator==(const partial_record &) const = default;
};

class record_reader {
  public:
    enum class state { more, end, error };

    struct result {
        std::size_t records;  // whole records placed at the start of out
        state after;          // more: call again; end: input finished; error: see error_code()
    };

    record_reader(std::size_t record_bytes, read_function read);

    result next(std::span<std::uint8_t> out);

    std::size_t record_bytes() const { return record_bytes_; }
    std::uint64_t bytes_consumed() const { return bytes_consumed_; }  // all bytes the source gave
    std::uint64_t records_returned() const { return records_returned_; }
    std::optional<partial_record> trailing_partial() const { return partial_; }
    // After the end: the bytes of the trailing partial record (empty if none).
    std::span<const std::uint8_t> leftover() const {
        return partial_ ? std::span<const std::uint8_t>(carry_) : std::span<const std::uint8_t>();
    }
    int error_code() const { return error_code_; }  // errno of the failed read, 0 if none
    state current() const { return state_; }

  private:
    std::size_t record_bytes_;
    read_function read_;
    std::vector<std::uint8_t> carry_;  // bytes of an incomplete record between calls
    std::uint64_t bytes_consumed_ = 0;
    std::uint64_t records_returned_ = 0;
    std::optional<partial_record> partial_;
    int error_code_ = 0;
    state state_ = state::more;
};

}  // namespace rs204::cli
