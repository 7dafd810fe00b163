// SPDX-License-Identifier: MIT
// The bounded pipeline of the tool: a reader thread fills batches of records, a pool of workers
// processes them, and the calling thread delivers them (writes, logs) in input order.  A fixed set
// of batches circulates, so memory stays bounded however long the input runs and however far the
// reader gets ahead of a slow output.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "block_sync.h"
#include "byte_buffer.h"
#include "record_reader.h"
#include "tally.h"

namespace rs204::cli {

// One batch as the stages see it; its buffers are allocated once.
struct batch {
    byte_buffer in, out;      // in: capacity_records input records (plus slack for the source);
                              // out: as many output records, or empty
    std::size_t capacity_records = 0;
    std::uint8_t *data = nullptr;      // the records: in.data(), or wherever the source put them
    std::size_t records = 0;           // records at data
    std::uint64_t first_record = 0;    // stream number of the first (set by the pipeline)
    std::uint64_t sequence = 0;
    std::vector<rs204::stream::block_run> runs;       // stream offsets of the records; empty: the source
                                               // does not track them
    std::vector<rs204::stream::sync_event> events;    // phase losses and regains among these records
    std::vector<rs204::stream::lost_run> lost;        // packets lost at slips among these records: the
                                               // output gets a marked stand-in for each
    std::vector<std::int8_t> status;           // per record, kept by decoding for the log
    std::vector<std::int8_t> group_positions;  // per record, of energy dispersal (stream::dispersal_phase)
    std::vector<std::uint8_t> flags;           // per byte of the records, erasure flags made or taken
    std::uint64_t input_read = 0;              // input bytes the source had read after this batch
    tally counts;
};

struct pipeline_shape {
    std::size_t input_record_bytes = 0;
    std::size_t output_record_bytes = 0;  // 0: nothing is written
    std::size_t records_per_batch = 1024;
    std::size_t input_slack_bytes = 0;    // more room in `in` for the source's own use
    std::size_t workers = 1;
    std::size_t batches = 0;  // batches in circulation; 0 means 2 * workers + 2
};

// Fills b.in (records, runs, events; may leave records at 0); returns false once the input is
// finished (the batch handed in may still hold records).  Runs on the reader thread.
using fill_function = std::function<bool(batch &b)>;
// Processes b.records records of b.in into b.out and b.counts (and b.status).
using process_function = std::function<void(batch &b)>;
// Writes (or logs) one processed batch, in input order; returns 0 or the errno of a failed write.
using deliver_function = std::function<int(batch &b)>;
// Called by the delivering thread after each batch and at least every `tick` while it waits.
using progress_function = std::function<void(const tally &totals)>;
// Called once when delivery fails, to make a read that waits for input return at once.
using cancel_function = std::function<void()>;

struct pipeline_result {
    tally totals;             // of the records delivered (all records read, unless delivery failed)
    std::uint64_t bytes_out = 0;
    int write_error = 0;      // errno of the failed delivery, 0 if none
};

struct pipeline_hooks {
    progress_function progress;
    std::chrono::milliseconds tick{250};
    cancel_function cancel_read;
};

pipeline_result run_pipeline(const pipeline_shape &shape, const fill_function &fill, const process_function &process,
                             const deliver_function &deliver, const pipeline_hooks &hooks = {});

// The stream offset of record i of b: from b.runs when the source tracked them, else counted from
// b.first_record.
std::uint64_t record_offset(const batch &b, std::size_t i, std::size_t record_bytes);

// Fills b with whole records, as the reader gives them; false once the input is finished.
bool read_records(record_reader &reader, batch &b);
// The fill of a record_reader, as read_records.
fill_function fill_from(record_reader &reader);

}  // namespace rs204::cli
