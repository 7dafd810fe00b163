// SPDX-License-Identifier: MIT
#include "record_reader.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace rs204::cli {

record_reader::record_reader(std::size_t record_bytes, read_function read)
    : record_bytes_(record_bytes), read_(std::move(read)) {
    if (record_bytes_ == 0) throw std::invalid_argument("record_reader: record size 0");
    carry_.reserve(record_bytes_);
}

// Puts the bytes carried over from the last call first, then reads behind them until out is full,
// a short read completes a record, or the input ends or fails. Once it has ended or failed, later
// calls return no records and the same state.
record_reader::result record_reader::next(std::span<std::uint8_t> out) {
    if (out.empty() || out.size() % record_bytes_ != 0)
        throw std::invalid_argument("record_reader: output is not a whole number of records");
    if (state_ != state::more) return {0, state_};

    std::size_t filled = carry_.size();
    // Always fits: the carry is shorter than one record and out holds at least one.
    if (filled != 0) std::memcpy(out.data(), carry_.data(), filled);
    carry_.clear();

    // Splits the filled bytes into whole records and a rest. The rest is carried into the next
    // call, or reported as partial at the end; after an error it is not kept. With 204-byte
    // records, 500 bytes and then the end give 2 records and a partial of 92 bytes at offset 408.
    const auto finish = [&](state after) {
        const std::size_t records = filled / record_bytes_;
        const std::size_t rest = filled % record_bytes_;
        records_returned_ += records;
        if (after == state::more) {
            carry_.assign(out.begin() + static_cast<std::ptrdiff_t>(records * record_bytes_),
                          out.begin() + static_cast<std::ptrdiff_t>(filled));
        } else if (after == state::end && rest != 0) {
            partial_ = partial_record{records_returned_ * record_bytes_, rest};
            carry_.assign(out.begin() + static_cast<std::ptrdiff_t>(records * record_bytes_),
                          out.begin() + static_cast<std::ptrdiff_t>(filled));
        }
        state_ = after;
        return result{records, after};
    };

    while (filled < out.size()) {
        const std::size_t asked = out.size() - filled;
        const std::ptrdiff_t got = read_(out.data() + filled, asked);
        if (got < 0) {
            // Interrupted or momentarily empty reads are retried and do not end the stream.
            if (got == -EINTR || got == -EAGAIN) continue;
            error_code_ = static_cast<int>(-got);
            return finish(state::error);
        }
        if (got == 0) return finish(state::end);
        if (static_cast<std::size_t>(got) > asked)
            throw std::logic_error("record_reader: the source returned more bytes than asked");
        filled += static_cast<std::size_t>(got);
        bytes_consumed_ += static_cast<std::uint64_t>(got);
        // A short read suggests that no more is ready, so whole records are handed on now rather
        // than held until out is full.
        if (static_cast<std::size_t>(got) < asked && filled >= record_bytes_) break;
    }
    return finish(state::more);
}

}  // namespace rs204::cli
