// The bounded pipeline of the tool: a reader thread fills batches of records, a pool of workers
// processes them, and the calling thread writes them in input order.  A fixed set of batches
// circulates, so memory stays bounded however long the input runs and however far the readers
// get ahead of a slow output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "record_reader.h"
#include "tally.h"

namespace rs204::cli {

struct pipeline_shape {
    std::size_t output_record_bytes = 0;  // 0: nothing is written
    std::size_t records_per_batch = 1024;
    std::size_t workers = 1;
    std::size_t batches = 0;  // batches in circulation; 0 means 2 * workers + 2
};

// Processes `records` records: in holds them (and may be overwritten), out has room for as many
// output records (empty when nothing is written); first_record numbers the first in the stream.
using process_function = std::function<void(std::span<std::uint8_t> in, std::span<std::uint8_t> out,
                                            std::size_t records, std::uint64_t first_record, tally &counts)>;
// Writes all of the bytes; returns 0 or the errno of the failure.
using write_function = std::function<int(const std::uint8_t *bytes, std::size_t length)>;
// Called by the writing thread after each batch written, with the totals so far.
using progress_function = std::function<void(const tally &totals)>;
// Called once when writing fails, to make a read that may be waiting for input return at once
// (see cancellable_reader); may be empty for sources that never wait.
using cancel_function = std::function<void()>;

struct pipeline_result {
    tally totals;             // of the records written (all records read, unless writing failed)
    std::uint64_t bytes_out = 0;
    int write_error = 0;      // errno of the failed write, 0 if none
};

pipeline_result run_pipeline(const pipeline_shape &shape, record_reader &reader, const process_function &process,
                             const write_function &write, const progress_function &progress = {},
                             const cancel_function &cancel_read = {});

}  // namespace rs204::cli
