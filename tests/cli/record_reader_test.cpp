// SPDX-License-Identifier: MIT
// The record reader under chunkings a pipe or a file can produce, at the end of the input and on
// errors.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "record_reader.h"

namespace {

using rs204::cli::partial_record;
using rs204::cli::record_reader;

// A source that hands out `data` in chunks of the given sizes (cycled), never more than asked.
struct chunked_source {
    // Chunk sizes must be above 0, since a read of 0 bytes would pass for the end of the input.
    std::vector<std::uint8_t> data;
    std::vector<std::size_t> chunks;
    // `call` counts the reads that returned data and selects the next chunk size; `position` is
    // the offset of the next byte to hand out.
    std::size_t position = 0, call = 0;

    std::ptrdiff_t operator()(std::uint8_t *buffer, std::size_t capacity) {
        if (position == data.size()) return 0;
        std::size_t n = std::min({chunks[call++ % chunks.size()], capacity, data.size() - position});
        std::memcpy(buffer, data.data() + position, n);
        position += n;
        return static_cast<std::ptrdiff_t>(n);
    }
};

// The i / 251 term breaks the period of 256 that i * 7 has alone: byte 0 is 0 but byte 256 is 1.
// Data shifted by 256 bytes is therefore noticed.
std::vector<std::uint8_t> counting_bytes(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

// `capacity_records` sizes the caller's buffer in records, while `length` is the whole input in
// bytes and need not be a multiple of `record`.
struct reading_case {
    std::size_t record, capacity_records, length;
    std::vector<std::size_t> chunks;
};

class RecordReaderChunking : public testing::TestWithParam<reading_case> {};

TEST_P(RecordReaderChunking, ReturnsTheStreamInWholeRecordsAndReportsTheLeftover) {
    const reading_case &c = GetParam();
    const std::vector<std::uint8_t> data = counting_bytes(c.length);
    chunked_source source{data, c.chunks};
    // std::ref makes the reader advance this `source` itself and not a copy of it.
    record_reader reader(c.record, std::ref(source));
    std::vector<std::uint8_t> out(c.record * c.capacity_records), got;
    record_reader::result r{0, record_reader::state::more};
    while (r.after == record_reader::state::more) {
        r = reader.next(out);
        // A result of `more` must bring at least one record, or this loop could spin forever. No
        // records is acceptable only together with a final state.
        ASSERT_TRUE(r.records > 0 || r.after != record_reader::state::more);
        got.insert(got.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(r.records * c.record));
    }
    // Integer division drops the leftover: 1503 bytes in records of 188 give 7 * 188 = 1316, and
    // the partial record is 187 bytes at offset 1316.
    const std::size_t whole = c.length / c.record * c.record;
    EXPECT_EQ(r.after, record_reader::state::end);
    EXPECT_EQ(got, std::vector<std::uint8_t>(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(whole)));
    // The leftover bytes count as consumed although they are not returned.
    EXPECT_EQ(reader.bytes_consumed(), c.length);
    if (whole == c.length)
        EXPECT_FALSE(reader.trailing_partial());
    else
        EXPECT_EQ(reader.trailing_partial(), (partial_record{whole, c.length - whole}));
    EXPECT_EQ(reader.next(out).records, 0u);  // stays finished
}

// The chunk sizes 187, 188 and 189 lie just below, at and just above a record of 188, so record
// boundaries drift through the reads. Sizes beyond what the reader asks for are cut by the source.
INSTANTIATE_TEST_SUITE_P(
    Chunkings, RecordReaderChunking,
    testing::Values(reading_case{204, 4, 0, {100}},             // empty input
                    reading_case{204, 4, 203, {1000}},          // only a partial record
                    reading_case{204, 4, 204 * 9, {1}},         // byte by byte
                    reading_case{204, 3, 204 * 9 + 1, {1000}},  // one byte over, large reads
                    reading_case{188, 2, 188 * 7 + 187, {187, 1, 188, 189, 5}},
                    reading_case{204, 1, 204 * 5 + 100, {204}},
                    reading_case{188, 64, 188 * 300 + 3, {4096, 17, 65536, 1}}));

TEST(RecordReader, HandsOnWhatAShortReadCompletedWithoutWaitingToFillTheBuffer) {
    // A live source delivers one and a half records, then waits: the first record must come out.
    const std::vector<std::uint8_t> data = counting_bytes(306);
    int calls = 0;
    record_reader reader(204, [&](std::uint8_t *buffer, std::size_t) -> std::ptrdiff_t {
        if (calls++ > 0) ADD_FAILURE() << "read again before returning the complete record";
        std::memcpy(buffer, data.data(), 306);
        return 306;
    });
    // There is room for eight records, so a reader that tried to fill the buffer would call the
    // source again and trip the failure above.
    std::vector<std::uint8_t> out(204 * 8);
    const record_reader::result r = reader.next(out);
    // Of the 306 bytes, 204 make the record; the other 102 are the start of the next one and must
    // not be reported as a record.
    EXPECT_EQ(r.records, 1u);
    EXPECT_EQ(r.after, record_reader::state::more);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 204, data.begin()));
}

TEST(RecordReader, RetriesInterruptedReadsAndStopsAtAnErrorAfterTheWholeRecords) {
    const std::vector<std::uint8_t> data = counting_bytes(204 * 2 + 50);
    // Negative entries are errno values, positive ones byte counts. EINTR and EAGAIN must be
    // retried without the caller noticing; EIO is final.
    std::vector<std::ptrdiff_t> script = {-EINTR, 204, -EAGAIN, 204 + 50, -EIO};
    std::size_t step = 0, position = 0;
    record_reader reader(204, [&](std::uint8_t *buffer, std::size_t capacity) -> std::ptrdiff_t {
        // at() throws past the end of the script, so a read after EIO would fail the test.
        const std::ptrdiff_t n = script.at(step++);
        if (n < 0) return n;
        const std::size_t length = std::min(static_cast<std::size_t>(n), capacity);
        std::memcpy(buffer, data.data() + position, length);
        position += length;
        return static_cast<std::ptrdiff_t>(length);
    });
    std::vector<std::uint8_t> out(204 * 8), got;
    record_reader::result r{0, record_reader::state::more};
    while (r.after == record_reader::state::more) {
        r = reader.next(out);
        got.insert(got.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(r.records * 204));
    }
    EXPECT_EQ(r.after, record_reader::state::error);
    EXPECT_EQ(reader.error_code(), EIO);
    // 408 bytes are the two whole records; the 50 bytes after them are not returned.
    EXPECT_EQ(got, std::vector<std::uint8_t>(data.begin(), data.begin() + 408));
    EXPECT_EQ(reader.bytes_consumed(), 458u);  // the error's offset
    // Those 50 bytes are no partial record: the input broke off with an error, so its true end is
    // unknown.
    EXPECT_FALSE(reader.trailing_partial());
}

TEST(RecordReader, RefusesMisuse) {
    EXPECT_THROW(record_reader(0, [](std::uint8_t *, std::size_t) -> std::ptrdiff_t { return 0; }),
                 std::invalid_argument);
    // This source claims one byte more than it was offered room for, which the reader must refuse
    // rather than believe.
    record_reader over(188, [](std::uint8_t *, std::size_t capacity) {
        return static_cast<std::ptrdiff_t>(capacity + 1);
    });
    std::vector<std::uint8_t> out(188 * 2), odd(200);
    EXPECT_THROW(over.next(out), std::logic_error);
    // 200 is not a multiple of 188. std::invalid_argument derives from std::logic_error, so naming
    // the derived type here shows that the buffer size was refused, not the source's count.
    EXPECT_THROW(over.next(odd), std::invalid_argument);
}

}  // namespace
