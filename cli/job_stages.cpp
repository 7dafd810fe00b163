// SPDX-License-Identifier: MIT
// The running part of a stream command: the pipeline's stages and what the delivering thread
// does with each batch (log, write, count) in input order.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "progress.h"
#include "job.h"

namespace rs204::cli {

namespace {
constexpr std::size_t block_size = RS204_BLOCK_BYTES;
}

pipeline_result job::run_stages() {
    pipeline_shape shape;
    shape.input_record_bytes = in_record_;
    shape.output_record_bytes = out_record_;
    shape.records_per_batch = batch_bytes / in_record_;
    shape.workers = report_.threads;
    shape.batches = std::min(2 * report_.threads + 2, batches_at_most);

    const rs204_layout engine = engine_layout(layout_);
    decode_how_ = decode_options{engine, o_.keep_parity, o_.mark_tei, o_.any_payload, o_.erasure_margin};
    channel_ = report_.channel.value_or(channel::channel_config{});
    log_ = block_log(log_file_.fd(), o_.log_all);
    start_ = last_stats_ = clock_type::now();

    progress_line progress(choose_progress_style(o_.progress, o_.quiet, ::isatty(STDERR_FILENO) == 1, std::getenv("TERM")),
                           what_, start_, input_size_);
    pipeline_hooks hooks;
    hooks.progress = [&](const tally &totals) {
        progress.update(totals, source_->bytes_read_so_far());
        log_stats_when_due(totals);
    };
    hooks.cancel_read = [&] { cancellable_->cancel(); };
    const pipeline_result result = run_pipeline(
        shape,
        [&](batch &b) {
            const bool more = source_->fill(b);
            b.input_read = source_->bytes_read();  // here, on the reader's thread
            source_->note_bytes_read(b.input_read);  // for the progress line
            if (dispersal_) place_in_groups(b);
            return more;
        },
        [&](batch &b) { process(b); },
        [&](batch &b) { return deliver(b); }, hooks);
    progress.clear();
    return result;
}

// On the reader's thread, in stream order: each record's place in the groups of energy dispersal,
// from the sync bytes as they arrived (the hard decision of the first 8 soft bits with --soft).
void job::place_in_groups(batch &b) {
    b.group_positions.resize(b.records);
    thread_local std::vector<std::uint8_t> sync;
    sync.resize(b.records);
    for (std::size_t i = 0; i < b.records; ++i) {
        const std::uint8_t *record = b.data + i * in_record_;
        if (o_.soft) {
            std::uint8_t byte = 0;
            for (std::size_t bit = 0; bit < 8; ++bit)
                byte = static_cast<std::uint8_t>(byte << 1 | (static_cast<std::int8_t>(record[bit]) < 0));
            sync[i] = byte;
        } else {
            sync[i] = record[0];
        }
    }
    dispersal_->place(sync, b.lost, b.group_positions);
}

// On a worker: the batch's records through the command, with each block's erasure flags taken
// from where its bytes were in the input.
void job::process(batch &b) {
    const rs204_layout engine = decode_how_.layout;
    const std::size_t n = b.records;
    const std::span<std::uint8_t> in_bytes(b.data, n * in_record_), out_bytes(b.out.data(), n * out_record_);
    const bool keep_status = !o_.log.empty();  // the log needs each block's status
    if (keep_status && b.status.size() < b.capacity_records) b.status.resize(b.capacity_records);
    const std::span<std::int8_t> status = keep_status ? std::span<std::int8_t>(b.status) : std::span<std::int8_t>();
    std::span<std::uint8_t> flags;
    if (erasures_ || flags_out_.fd() >= 0) {
        b.flags.resize(n * block_size);
        flags = b.flags;
    }
    if (erasures_) {
        for (std::size_t i = 0; i < n; ++i)
            erasures_->block_flags(record_offset(b, i, in_record_), o_.interleave != 0,
                                   flags.subspan(i * block_size).first<block_size>());
    }
    const std::span<const std::int8_t> groups = dispersal_ ? std::span<const std::int8_t>(b.group_positions) : std::span<const std::int8_t>();
    switch (what_) {
    case command::encode:
        encode_batch(engine, in_bytes, out_bytes, n,
                     o_.energy_dispersal ? std::optional(static_cast<unsigned>(b.first_record % RS204_DISPERSAL_GROUP))
                                         : std::nullopt);
        break;
    case command::decode:
        if (o_.soft)
            decode_soft_batch(decode_how_, in_bytes, out_bytes, n, b.counts, status, groups);
        else if (o_.strip)
            strip_batch(in_bytes, out_bytes, n);
        else
            decode_batch(decode_how_, in_bytes, out_bytes, n, b.counts, status, flags, groups);
        break;
    case command::check:
        if (o_.soft)
            check_soft_batch(decode_how_, in_bytes, n, b.counts, status, groups);
        else
            check_batch(decode_how_, in_bytes, n, b.counts, status, flags, groups);
        break;
    case command::corrupt: corrupt_batch(channel_, in_bytes, out_bytes, n, b.first_record, b.counts, flags); break;
    }
}

// On the delivering thread, in input order: log, write the output and the flags, count.
int job::deliver(batch &b) {
    if (!source_->intact(b) || (erasures_ && erasures_->cut_to())) {
        input_changed_ = true;
        return ENODATA;
    }
    report_.sync_events.insert(report_.sync_events.end(), b.events.begin(), b.events.end());
    sync_delivered_.count(b.events);
    if (log_.enabled()) log_batch(b);
    // A log whose reader has gone (--log - | head) ends the run as a closed output does.
    if (log_error_ == EPIPE) return EPIPE;
    if (out_record_ != 0 && !b.lost.empty()) {
        if (const int error = write_with_lost_packets(b); error != 0) return error;
    } else if (out_record_ != 0) {
        const std::span<std::uint8_t> bytes = interleave_->before_write(std::span(b.out.data(), b.records * out_record_));
        if (const int error = write_all(out_.fd(), bytes.data(), bytes.size()); error != 0) return error;
    }
    if (flags_out_.fd() >= 0) {
        // The flags follow the blocks through the de-interleaver, so they stay beside their bytes.
        const std::span<std::uint8_t> flags = flags_interleave_->before_write(std::span(b.flags.data(), b.records * block_size));
        if (const int error = write_all(flags_out_.fd(), flags.data(), flags.size()); error != 0) {
            flags_error_ = error;
            return error;
        }
    }
    source_->release(b);
    delivered_.add(b.counts);
    log_stats_when_due(delivered_);
    return 0;
}

// The records of b with a marked stand-in in the place of each packet lost at a slip (the phase
// finder runs only without interleaving, so the records go out as they are).
int job::write_with_lost_packets(const batch &b) {
    std::array<std::uint8_t, 64 * block_size> stand_ins;
    const std::size_t per_write = stand_ins.size() / out_record_;
    rs204::stream::outcome_counts counted_by_the_pipeline;  // the pipeline counted them already
    rs204::stream::write_lost_packets(std::span(stand_ins).first(per_write * out_record_), out_record_, per_write,
                                      counted_by_the_pipeline);
    std::size_t from = 0;
    for (const rs204::stream::lost_run &run : b.lost) {
        if (const int error = write_all(out_.fd(), b.out.data() + from * out_record_, (run.before - from) * out_record_); error != 0)
            return error;
        from = run.before;
        for (std::uint64_t left = run.count; left != 0;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, per_write));
            if (const int error = write_all(out_.fd(), stand_ins.data(), n * out_record_); error != 0) return error;
            left -= n;
        }
    }
    return write_all(out_.fd(), b.out.data() + from * out_record_, (b.records - from) * out_record_);
}

// Blocks and phase events in stream order.
void job::log_batch(const batch &b) {
    std::size_t next_event = 0;
    for (std::size_t i = 0; i < b.records; ++i) {
        const std::uint64_t offset = record_offset(b, i, in_record_);
        for (; next_event < b.events.size() && b.events[next_event].offset <= offset; ++next_event)
            log_.event(b.events[next_event]);
        if (decoding_) log_.block(b.first_record + i, offset, b.status[i]);
    }
    for (; next_event < b.events.size(); ++next_event) log_.event(b.events[next_event]);
    if (const int error = log_.flush(); error != 0 && log_error_ == 0) log_error_ = error;
}

void job::log_stats_when_due(const tally &totals) {
    if (o_.stats_interval <= 0 || !log_.enabled()) return;
    const clock_type::time_point now = clock_type::now();
    if (std::chrono::duration<double>(now - last_stats_).count() < o_.stats_interval) return;
    last_stats_ = now;
    log_.stats(std::chrono::duration<double>(now - start_).count(), totals, sync_delivered_.bytes_skipped);
    if (const int error = log_.flush(); error != 0 && log_error_ == 0) log_error_ = error;
}

}  // namespace rs204::cli
