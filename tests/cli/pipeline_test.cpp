// SPDX-License-Identifier: MIT
// The pipeline keeps input order whatever the threads do, bounds what it reads ahead of the
// writer, and stops at a failed write.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "byte_channel.h"
#include "pipeline.h"

namespace {

using namespace rs204::cli;

constexpr std::size_t record = 8;

// Record i of the input holds i; the process writes i back, doubled into 16 bytes, after a
// record-dependent amount of busy work so that workers finish out of order.
std::vector<std::uint8_t> numbered_records(std::uint64_t n) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n) * record);
    for (std::uint64_t i = 0; i < n; ++i) std::memcpy(&bytes[static_cast<std::size_t>(i) * record], &i, record);
    return bytes;
}

// Checks on the way that the batch's first_record matches the numbers in its bytes, which would
// catch a batch labelled with the wrong place.
void double_records(std::span<std::uint8_t> in, std::span<std::uint8_t> out, std::size_t n, std::uint64_t first,
                    tally &counts) {
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t value;
        std::memcpy(&value, &in[i * record], record);
        EXPECT_EQ(value, first + i);
        volatile std::uint64_t spin = 0;
        // The turns jump from record to record: 0, 1761, 1522 and 1283 for records 0 to 3.
        // volatile keeps the compiler from dropping the loop.
        for (std::uint64_t k = 0; k < (value * 2654435761u) % 2000; ++k) spin = spin + k;
        std::memcpy(&out[i * 2 * record], &value, record);
        std::memcpy(&out[i * 2 * record + record], &value, record);
        // Record 0 counts as uncorrectable (-1) and record 9 as 8 corrections, so in ten records
        // in a row each status comes up once.
        counts.count_status(static_cast<int>(value % 10) - 1);  // -1 .. 8
    }
}

// Spans are cut to the batch's records, not to its buffers: 20000 records in batches of 37 leave
// 20 for the last one. An out_record of 0 gives an empty output span.
process_function on_batches(void (*work)(std::span<std::uint8_t>, std::span<std::uint8_t>, std::size_t, std::uint64_t,
                                         tally &),
                            std::size_t out_record) {
    // Captured by value, since the function is called after on_batches has returned.
    return [work, out_record](batch &b) {
        work(std::span(b.in.data(), b.records * record), std::span(b.out.data(), b.records * out_record), b.records,
             b.first_record, b.counts);
    };
}

// What write returns is passed on: 0 goes on, an errno value stops the run.
deliver_function written_to(std::function<int(const std::uint8_t *, std::size_t)> write, std::size_t out_record) {
    return [write, out_record](batch &b) { return write(b.out.data(), b.records * out_record); };
}

void copy_records(std::span<std::uint8_t> in, std::span<std::uint8_t> out, std::size_t, std::uint64_t, tally &) {
    std::memcpy(out.data(), in.data(), in.size());
}

void count_clean(std::span<std::uint8_t> in, std::span<std::uint8_t> out, std::size_t n, std::uint64_t, tally &counts) {
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(in.size(), n * record);
    for (std::size_t i = 0; i < n; ++i) counts.count_status(0);
}

// Hands out `data` in pseudo-random chunk sizes.
read_function random_chunks(const std::vector<std::uint8_t> &data, std::size_t &position, std::uint64_t seed) {
    // data and position belong to the caller and must outlive the function; the generator is its
    // own state, hence mutable.
    return [&data, &position, random = rs204::channel::random_bits(seed)](std::uint8_t *buffer, std::size_t capacity) mutable {
        const std::size_t left = data.size() - position;
        // From 1 to 960 bytes, often not a multiple of 8, so records get split between reads and
        // the reader has to join them. Once nothing is left, n is 0, the end of the input.
        const std::size_t n = std::min({left, capacity, 1 + static_cast<std::size_t>(random.below(3 * record * 40))});
        std::memcpy(buffer, data.data() + position, n);
        position += n;
        return static_cast<std::ptrdiff_t>(n);
    };
}

TEST(Pipeline, WritesInInputOrderWithAnyNumberOfWorkers) {
    const std::uint64_t n = 20000;
    const std::vector<std::uint8_t> input = numbered_records(n);
    for (const std::size_t workers : {std::size_t{1}, std::size_t{3}, std::size_t{8}}) {
        std::size_t position = 0;
        record_reader reader(record, random_chunks(input, position, workers));
        std::vector<std::uint8_t> written;
        const pipeline_result result = run_pipeline(
            {.input_record_bytes = record, .output_record_bytes = 2 * record, .records_per_batch = 37, .workers = workers},
            fill_from(reader), on_batches(double_records, 2 * record),
            written_to(
                [&](const std::uint8_t *bytes, std::size_t length) {
                    // There is no lock here, so deliveries must come one at a time.
                    written.insert(written.end(), bytes, bytes + length);
                    return 0;
                },
                2 * record));
        ASSERT_EQ(written.size(), n * 2 * record) << workers << " workers";
        for (std::uint64_t i = 0; i < n; ++i) {
            std::uint64_t a, b;
            const std::size_t at = static_cast<std::size_t>(i) * 2 * record;
            std::memcpy(&a, &written[at], record);
            std::memcpy(&b, &written[at + record], record);
            ASSERT_TRUE(a == i && b == i) << "record " << i << " with " << workers << " workers";
        }
        EXPECT_EQ(result.totals.records, n);
        EXPECT_EQ(result.totals.uncorrectable, n / 10);
        EXPECT_EQ(result.totals.by_corrections[8], n / 10);
        EXPECT_EQ(result.bytes_out, n * 2 * record);
        EXPECT_EQ(result.write_error, 0);
    }
}

TEST(Pipeline, ReadsAtMostItsBatchesAheadOfTheWriter) {
    // An endless source: the amount read but not yet written may never exceed the batches in
    // circulation; the writer stops the run by failing.
    const std::size_t per_batch = 16, workers = 4, batches = 2 * workers + 2;
    std::mutex mutex;
    std::uint64_t read_bytes = 0, written_bytes = 0, worst_gap = 0;
    record_reader reader(record, [&](std::uint8_t *buffer, std::size_t capacity) {
        // Reading and writing may be on different threads, and worst_gap needs both counters at
        // one moment.
        std::lock_guard lock(mutex);
        std::memset(buffer, 0, capacity);
        read_bytes += capacity;
        // Cannot wrap: output records are as long as input ones, so no more is written than was
        // read.
        worst_gap = std::max(worst_gap, read_bytes - written_bytes);
        return static_cast<std::ptrdiff_t>(capacity);
    });
    const pipeline_result result = run_pipeline(
        {.input_record_bytes = record, .output_record_bytes = record, .records_per_batch = per_batch, .workers = workers},
        fill_from(reader), on_batches(copy_records, record),
        written_to(
            [&](const std::uint8_t *, std::size_t length) {
                std::lock_guard lock(mutex);
                written_bytes += length;
                // The limit is 400000 bytes, reached by the 3125th batch of 128. The count grows
                // before the failure is reported, so it includes the failed batch.
                return written_bytes >= 50000 * record ? ENOSPC : 0;
            },
            record));
    EXPECT_EQ(result.write_error, ENOSPC);
    // With 2 * 4 + 2 = 10 batches of 16 records of 8 bytes, at most 1280 bytes may be read and not
    // yet written.
    EXPECT_LE(worst_gap, batches * per_batch * record);
    EXPECT_EQ(result.bytes_out + per_batch * record, written_bytes);  // the failed batch is not counted
}

TEST(Pipeline, StopsWritingAfterAFailedWriteAndRunsWithoutOutput) {
    const std::vector<std::uint8_t> input = numbered_records(5000);
    std::size_t position = 0;
    record_reader reader(record, random_chunks(input, position, 7));
    int writes = 0;
    const pipeline_result failed = run_pipeline(
        {.input_record_bytes = record, .output_record_bytes = 2 * record, .records_per_batch = 10, .workers = 4},
        fill_from(reader), on_batches(double_records, 2 * record),
        written_to([&](const std::uint8_t *, std::size_t) { return ++writes == 3 ? EPIPE : 0; }, 2 * record));
    EXPECT_EQ(failed.write_error, EPIPE);
    // Of 500 batches the third fails; those already read or processed by then must not be
    // delivered.
    EXPECT_EQ(writes, 3);

    // The stopped run left position partway, and its reader may still hold bytes, so the second
    // run rewinds and takes a new reader.
    position = 0;
    record_reader again(record, random_chunks(input, position, 8));
    // An empty deliver function goes with output records of 0 bytes: the batches are only counted.
    const pipeline_result counted = run_pipeline(
        {.input_record_bytes = record, .output_record_bytes = 0, .records_per_batch = 10, .workers = 4}, fill_from(again),
        on_batches(count_clean, 0), {});
    EXPECT_EQ(counted.totals.by_corrections[0], 5000u);
    EXPECT_EQ(counted.bytes_out, 0u);
}

}  // namespace
