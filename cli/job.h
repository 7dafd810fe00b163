// SPDX-License-Identifier: MIT
// One run of encode, decode, check or corrupt, in the order it happens:
//   opening    everything the run writes, before any input is read (a bad option loses nothing);
//   probing    decode's, check's and corrupt's look at the first blocks (packets, layout, interleaving);
//   running    the pipeline: the input source fills batches, the workers process them, the
//              delivering thread writes, logs and counts them in input order;
//   reporting  what stopped the run, the partial tail, the closing of the outputs, the summary.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "batch_work.h"
#include "block_log.h"
#include "dispersal_phase.h"
#include "erasure_map.h"
#include "head_first.h"
#include "input_source.h"
#include "interleaving.h"
#include "options.h"
#include "pipeline.h"
#include "files.h"
#include "summary.h"

namespace rs204::cli {

class job {
  public:
    job(command what, const options &o);
    int run();  // the process's exit status

  private:
    using clock_type = std::chrono::steady_clock;
    static constexpr std::size_t batch_bytes = 512 * 1024;  // read, processed and written at once
    static constexpr std::size_t batches_at_most = 48;      // caps memory at about 60 MB whatever --threads says

    // opening and probing (job.cpp)
    void describe();
    bool open_files();
    bool probe_head();
    std::string soft_or_bytes_mistaken() const;  // the error when soft bits and bytes look mistaken, else empty
    std::unique_ptr<input_source> open_source();
    // running (job_stages.cpp)
    pipeline_result run_stages();
    void place_in_groups(batch &b);
    void process(batch &b);
    int deliver(batch &b);
    int write_with_lost_packets(const batch &b);
    void log_batch(const batch &b);
    void log_stats_when_due(const tally &totals);
    // reporting (job_report.cpp)
    int conclude(const pipeline_result &result);
    int write_failed(int error);
    void write_tail();
    bool report_partial();
    std::string done_before() const;
    void close_outputs(const pipeline_result &result);
    void close_data_outputs();
    int finish(bool print_summary);

    const command what_;
    const options &o_;
    const bool decoding_;  // decode or check, not stripping: blocks are decoded
    const std::size_t in_record_, out_record_;
    run_report report_;
    layout_choice layout_;

    file json_file_, in_, out_, log_file_, flags_out_;
    std::optional<erasure_map> erasures_;
    std::optional<cancellable_reader> cancellable_;
    std::optional<head_first> head_;
    std::optional<std::uint64_t> input_size_;

    std::optional<interleaving> interleave_;        // once the layout is known
    std::optional<interleaving> flags_interleave_;  // the erasure flags corrupt writes
    std::unique_ptr<input_source> source_;
    std::optional<rs204::stream::dispersal_phase> dispersal_;  // decode and check --energy-dispersal
    decode_options decode_how_;
    channel::channel_config channel_;

    block_log log_;
    clock_type::time_point start_, last_stats_;
    tally delivered_;
    rs204::stream::sync_counts sync_delivered_;  // the phase events of the batches delivered so far
    int log_error_ = 0, flags_error_ = 0;
    // The run's only error is an input that ends inside a record: every output is whole (all the
    // input was read), so it goes in place as a run without error would.
    bool outputs_whole_ = false;
    bool started_ = false;  // the input opened and judged: the run began
    bool input_changed_ = false;  // delivery stopped at a batch whose input or map changed under it
};

}  // namespace rs204::cli
