// SPDX-License-Identifier: MIT
// Running encode, decode, check and corrupt: open everything, look at the first blocks, then the
// pipeline (read, align or de-interleave, process on the workers, deliver in order), then the
// summary, whatever stopped the run.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <random>

#include "aligned_source.h"
#include "batch_work.h"
#include "block_log.h"
#include "commands.h"
#include "erasure_map.h"
#include "interleaving.h"
#include "interrupt.h"
#include "layout_probe.h"
#include "mapped_source.h"
#include "pipeline.h"
#include "progress.h"
#include "record_reader.h"
#include "streams.h"
#include "summary.h"

namespace rs204::cli {

namespace {

using clock_type = std::chrono::steady_clock;
// Carries a stream of packets or blocks through one command, from opening the files to the summary
// and exit status. run_stream_command first opens all inputs and outputs, for decode and check
// examines the head of the input to settle the layout, and then picks one of three ways to fill
// batches: a memory map, a resynchronising reader or a plain record reader. run_pipeline calls the
// fill, process and deliver functions, which share the report, the log and the interleavers by
// reference, so these must outlive it. Afterwards write errors, signals and read errors are judged
// in that order, and the exits go through the finish function.
constexpr std::size_t packet_size = RS204_PACKET_BYTES, block_size = RS204_BLOCK_BYTES;
// Divided by the record size and rounded down, this gives 2788 packets of 188 bytes or 2570 blocks
// of 204 bytes per batch, so a batch never ends inside a record.
constexpr std::size_t batch_bytes = 512 * 1024;  // read, processed and written at once
constexpr std::size_t batches_at_most = 48;      // caps memory at about 60 MB whatever --threads says

std::uint64_t fresh_seed() {
    std::random_device device;
    // Two 32-bit draws make one 64-bit seed; the first is widened before the shift, which would
    // otherwise be undefined for a 32-bit value.
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

void print_error(const std::string &message) { std::fprintf(stderr, "rs204: %s\n", message.c_str()); }

// The first bytes of the input, read before the pipeline starts (for the probes), then handed on
// as if they had not been read.
class head_first {
  public:
    // Takes over the callback, so all further reading has to go through this object. Anyone
    // calling the callback directly would miss the bytes already held in head_.
    head_first(read_function rest) : rest_(std::move(rest)) {}
    // Reads up to `bytes`; returns 0 or the errno of a failed read (the bytes read so far stay).
    int read_head(std::size_t bytes) {
        // The buffer is sized for the full request first and cut back to what arrived. Without the
        // cut, the probes would take the zero filling for input on a short stream.
        head_.resize(bytes);
        std::size_t filled = 0;
        while (filled < bytes) {
            const std::ptrdiff_t got = rest_(head_.data() + filled, bytes - filled);
            // An interrupted or not yet ready read is tried again, since a short head would be
            // mistaken for the end of a short input.
            if (got == -EINTR || got == -EAGAIN) continue;
            if (got <= 0) {
                head_.resize(filled);
                return got < 0 ? static_cast<int>(-got) : 0;
            }
            filled += static_cast<std::size_t>(got);
        }
        return 0;
    }
    std::span<const std::uint8_t> head() const { return head_; }
    // The returned function refers to this object, which therefore must neither move nor go away
    // while it is in use. Each function obtained here advances the same given_, so they share one
    // position and only one consumer may read.
    read_function source() {
        return [this](std::uint8_t *buffer, std::size_t capacity) -> std::ptrdiff_t {
            if (given_ < head_.size()) {
                // A call is served from the head or from the rest, never from both, and may return
                // less than asked, as read(2) may. With a head of 1000 bytes and a capacity of
                // 600, the calls give 600, then 400, and only then turn to the rest.
                const std::size_t n = std::min(capacity, head_.size() - given_);
                std::memcpy(buffer, head_.data() + given_, n);
                given_ += n;
                return static_cast<std::ptrdiff_t>(n);
            }
            return rest_(buffer, capacity);
        };
    }

  private:
    read_function rest_;
    std::vector<std::uint8_t> head_;
    std::size_t given_ = 0;
};

// Advice on runs that succeeded but look like a mistake.
std::string advice_on(command what, layout_choice layout, const tally &totals) {
    // Tested first because with zero records the comparison below, 0 uncorrectable of 0, would
    // hold as well.
    if (totals.records == 0) return "the input is empty: no " + std::string(record_name(what)) + " were processed";
    const bool decodes = what == command::decode || what == command::check;
    // Eight records are asked for so that a few damaged blocks do not bring up the hint. One
    // single decoded block is enough to rule out the wrong layout and silence it.
    if (decodes && totals.records >= 8 && totals.uncorrectable == totals.records)
        return std::string("no block could be decoded: are these 204-byte blocks of the ") + layout_name(layout) +
               " layout? (--layout " + layout_name(other_layout(layout)) + " reads the other one)";
    return "";
}

int write_text(const stream &target, const std::string &text) {
    return write_all(target.fd(), reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
}

}  // namespace

// Runs one command and returns its exit status. Problems are recorded in the report and finish is
// called, so messages, summary, JSON and log closing happen in one order wherever the run stops.
int run_stream_command(command what, const options &o) {
    // Stripping only cuts the parity off, so such a run gives no decoding result per block and
    // takes part in neither resynchronising nor the block log.
    const bool decoding = (what == command::decode || what == command::check) && !o.strip;
    run_report report;
    report.what = what;
    report.implementation = rs204_implementation();
    report.input = o.input.empty() ? "-" : o.input;
    report.output = what == command::check ? "" : (o.output.empty() ? "-" : o.output);
    report.mark_tei = what == command::decode && o.mark_tei;
    report.strip = o.strip;
    report.interleave = o.interleave;
    // Alignment is searched for only when blocks are really decoded and the input is not
    // interleaved, since in interleaved input the bytes of a block do not lie together.
    report.resync = decoding && !o.no_resync && o.interleave == 0;
    // Automatic is provisionally taken as native. Decode and check replace it once the head has
    // been examined; encode and corrupt have nothing to detect and stay with it.
    layout_choice layout = o.layout == layout_choice::automatic ? layout_choice::native : o.layout;
    report.layout = layout_name(layout);

    const std::size_t in_record = what == command::encode ? packet_size : block_size;
    // Zero marks a command without output, and deliver tests for it before writing. Decoding turns
    // 204 bytes into 188, or keeps 204 when the parity is wanted.
    const std::size_t out_record = what == command::check                                   ? 0
                                   : what == command::encode || what == command::corrupt || o.keep_parity ? block_size
                                                                                           : packet_size;
    // Two batches stay in reserve beyond the workers, so that one can be filled and one delivered
    // while all workers are busy. This caps the workers at 46.
    const std::size_t workers = std::min(o.threads, batches_at_most - 2);
    report.threads = workers;
    if (what == command::corrupt) {
        channel_config channel;
        channel.kind = o.per_block ? channel_config::mode::per_block : channel_config::mode::rate;
        channel.rate = o.rate.value_or(0);
        channel.per_block = o.per_block.value_or(0);
        channel.burst = o.burst;
        // The seed is settled once, before the workers start, and kept in the report. The workers
        // later take their copy of the configuration from there, so all batches use the same seed.
        channel.seed = o.seed ? *o.seed : fresh_seed();
        channel.erasure_rate = o.erasure_rate.value_or(0);
        report.channel = channel;
        report.erasures_out = o.erasures_out;
    }

    // Everything the run writes is opened before any input is read.
    stream json_file, in, out, log_file, flags_out;
    std::optional<erasure_map> erasures;
    // Captures by reference and so sees the report as it is at the time of the call. False leaves
    // out the printed summary for runs that did no work or lost their reader; the messages and the
    // JSON are still handled.
    const auto finish = [&](bool print_summary) {
        int status = report.status();
        if (print_summary && !o.quiet) {
            std::fputs(summary_text(report).c_str(), stderr);
            if (std::fflush(stderr) != 0) status = exit_error;
        }
        if (!report.error.empty() && !report.broken_pipe) print_error(report.error);
        if (!report.warning.empty()) print_error(report.warning);
        if (json_file.fd() >= 0) {
            const int error = write_text(json_file, summary_json(report).dump(2) + "\n");
            const int closed = json_file.close();
            if (error != 0 || closed != 0) {
                // A closed pipe behind the JSON gets no message, yet the status still changes,
                // because the summary did not arrive.
                if (error != EPIPE)
                    print_error("cannot write the JSON summary to '" + o.json + "': " + std::strerror(error != 0 ? error : closed));
                // A failed report outranks both success and data loss. A status telling of a
                // signal is kept, since the caller needs to know about that first.
                if (status == exit_ok || status == exit_data_lost) status = exit_error;
            }
        }
        if (const int closed = log_file.close(); closed != 0) {
            print_error("cannot write the log '" + o.log + "': " + std::strerror(closed));
            if (status == exit_ok || status == exit_data_lost) status = exit_error;
        }
        return status;
    };
    try {
        // The JSON report is opened before the rest, so that a usage error found further down can
        // still be recorded in it by finish.
        if (!o.json.empty()) json_file = open_report(o.json, "JSON summary");
        in = open_input(o.input);
        if (!o.erasures.empty()) {
            // The map is checked before any output file is created or truncated.
            const std::optional<std::uint64_t> size = regular_size(in);
            if (!size)
                throw usage_error("--erasures needs the input to be a regular file: its length is checked against "
                                  "the map's before anything is written");
            erasures.emplace(o.erasures, *size);
            report.erasure_map = o.erasures;
            report.erasure_flags = erasures->flags_set();
            // This has to come before the outputs are opened, because opening one may already
            // empty the file that the map is read from.
            for (const std::string &path : {o.output, o.log})
                if (erasures->is(path)) throw usage_error("'" + path + "' is the erasure map: writing there would destroy it");
        }
        if (what != command::check) {
            out = open_output(o.output, in);
            // The descriptor that was really opened is compared, not the option's text, so an
            // omitted output and "-" are both caught.
            if (o.json == "-" && out.fd() == STDOUT_FILENO)
                throw usage_error("--json - needs stdout, which carries the output; name a file for one of them");
            if (o.log == "-" && out.fd() == STDOUT_FILENO)
                throw usage_error("--log - needs stdout, which carries the output; name a file for one of them");
        }
        if (!o.log.empty()) log_file = open_report(o.log, "log");
        if (!o.erasures_out.empty()) flags_out = open_output(o.erasures_out, in);
    } catch (const usage_error &e) {
        report.error = e.what();
        return finish(false);
    }

    cancellable_reader cancellable(in.fd());
    // The reader must exist before the signals are caught, as the handler is given its wake
    // descriptor. With that, a signal can end a read that is waiting on a slow input instead of
    // leaving the run blocked.
    catch_interrupts(cancellable.wake_fd());
    head_first source(cancellable.source());

    // A look at the first blocks: packets where blocks belong, the layout, trailers that are not parity.
    if (what == command::decode || what == command::check) {
        const int error = source.read_head(head_bytes(o.interleave != 0));
        // A cancelled read is not a fault of the input. The run goes on with what it has, and the
        // signal is reported after the pipeline like one that comes later.
        if (error != 0 && error != ECANCELED) {
            report.error = "cannot read '" + in.name() + "' at offset " + std::to_string(source.head().size()) + ": " +
                           std::strerror(error);
            return finish(false);
        }
        const std::span<const std::uint8_t> head_flags =
            erasures ? erasures->at(0, source.head().size()) : std::span<const std::uint8_t>();
        // The option as given is passed, not the provisional native value, so that the probe can
        // still see that the choice is automatic.
        const layout_verdict verdict =
            examine_head(source.head(), o.layout, o.interleave != 0, o.strip, what == command::decode, head_flags);
        layout = verdict.layout;
        report.layout = layout_name(layout);
        report.layout_note = verdict.note;
        if (!verdict.error.empty()) {
            report.error = verdict.error;
            return finish(false);
        }
    }
    // Taken only now, after the probe may have changed the layout. Computed earlier, it would make
    // the stages below decode with the wrong one.
    const rs204_layout engine = engine_layout(layout);

    // The stages.
    pipeline_shape shape;
    shape.input_record_bytes = in_record;
    shape.output_record_bytes = out_record;
    shape.records_per_batch = batch_bytes / in_record;
    shape.workers = workers;
    // Gives each worker two batches and adds two for reading and writing: 4 workers get 10. With
    // 46 workers the sum would be 94 and is cut to 48, which still leaves two more than there are
    // workers.
    shape.batches = std::min(2 * workers + 2, batches_at_most);

    // This reader and the aligned one below draw on the same source and its single position. Both
    // are always built, but fill uses at most one of them; reading from both would split the input
    // between them.
    record_reader reader(in_record, source.source());
    const rs204::stream::sync_options sync{engine, o.lost_after, true};
    rs204::stream::erasure_lookup flags_at;
    // Returns a pointer into the map itself, so erasures must stay in place for as long as either
    // source may use it.
    if (erasures) flags_at = [&erasures](std::uint64_t offset) { return erasures->at(offset, block_size).data(); };
    aligned_source aligned(sync, source.source(), flags_at);
    const fill_function read_records = fill_from(reader);
    // A regular file is read through a memory map, unless interleaving rewrites what was read.
    interleaving interleave(what, o.interleave != 0, engine);
    // A second instance is needed because an interleaver carries bytes over from one batch to the
    // next. Running the flags through the first one would mix them with the data.
    interleaving flags_interleave(what, o.interleave != 0, engine);  // the erasure flags corrupt writes
    int flags_error = 0;
    const std::optional<std::uint64_t> input_size = regular_size(in);
    std::optional<mapped_source> mapped;
    // The map is tried only for a regular file. When it turns out to be unusable it is dropped
    // again, and the readers above take over from the buffered head.
    if (input_size && !interleave.rewrites_input()) {
        mapped.emplace(in.fd(), *input_size, in_record,
                       report.resync ? std::optional<rs204::stream::sync_options>(sync) : std::nullopt, flags_at);
        if (!mapped->usable()) mapped.reset();
    }
    // Sets the order of preference: map, resynchronising reader, plain reader. The byte counts,
    // the read error and the partial record further down must be taken in the same order, or they
    // would come from a reader that did nothing. Interleaving is applied in the last case only, as
    // the first two exclude it on input.
    const fill_function fill = [&](batch &b) {
        if (mapped) return mapped->fill(b);
        if (report.resync) return aligned.fill(b);
        return interleave.after_read(b, read_records(b));
    };

    const decode_options decode_how{engine, o.keep_parity, o.mark_tei};
    const channel_config channel = report.channel.value_or(channel_config{});
    const bool keep_status = !o.log.empty();
    // Called on the workers, several at once, so it may write to its own batch only; the options,
    // the channel and the map are just read here. Anything that depends on stream order belongs in
    // deliver.
    const process_function process = [&](batch &b) {
        const std::size_t n = b.records;
        const std::span<std::uint8_t> in_bytes(b.data, n * in_record), out_bytes(b.out.data(), n * out_record);
        // Sized once for the batch's full capacity and then reused, so a shorter final batch
        // leaves it longer than its record count. Readers must go by b.records.
        if (keep_status && b.status.size() < b.capacity_records) b.status.resize(b.capacity_records);
        const std::span<std::int8_t> status = keep_status ? std::span<std::int8_t>(b.status) : std::span<std::int8_t>();
        std::span<std::uint8_t> flags;
        // Flags are needed when a map comes in or when corrupt writes them out. Otherwise the span
        // stays empty, which tells the batch functions that there are none. There is one flag byte
        // per block byte.
        if (erasures || flags_out.fd() >= 0) {
            b.flags.resize(n * block_size);
            flags = b.flags;
        }
        if (erasures) {
            // Each block's flags from where its bytes were in the input.
            for (std::size_t i = 0; i < n; ++i)
                erasures->block_flags(record_offset(b, i, in_record), o.interleave != 0,
                                      flags.subspan(i * block_size).first<block_size>());
        }
        switch (what) {
        case command::encode: encode_batch(engine, in_bytes, out_bytes, n); break;
        case command::decode:
            if (o.strip)
                strip_batch(in_bytes, out_bytes, n);
            else
                decode_batch(decode_how, in_bytes, out_bytes, n, b.counts, status, flags);
            break;
        case command::check: check_batch(engine, in_bytes, n, b.counts, status, flags); break;
        // The number of the batch's first record goes along because batches are shared out among
        // workers, so a worker cannot count its place in the stream.
        case command::corrupt: corrupt_batch(channel, in_bytes, out_bytes, n, b.first_record, b.counts, flags); break;
        }
    };

    block_log log(log_file.fd(), o.log_all);
    const clock_type::time_point start = clock_type::now();
    clock_type::time_point last_stats = start;
    int log_error = 0;
    // Called after each delivery and from the progress hook, so that lines keep coming when the
    // input is slow. The next interval counts from the line just written: at 5 seconds, calls at
    // 5.2, 10.1 and 10.3 write at 5.2 and 10.3, as 10.1 is only 4.9 later.
    const auto log_stats_when_due = [&](const tally &totals) {
        if (o.stats_interval <= 0 || !log.enabled()) return;
        const clock_type::time_point now = clock_type::now();
        if (std::chrono::duration<double>(now - last_stats).count() < o.stats_interval) return;
        last_stats = now;
        log.stats(std::chrono::duration<double>(now - start).count(), totals, aligned.bytes_skipped());
        if (const int error = log.flush(); error != 0 && log_error == 0) log_error = error;
    };
    tally delivered;
    // Receives the batches in stream order, which the interleavers and the log depend on. A
    // non-zero return is the errno that ends the pipeline.
    const deliver_function deliver = [&](batch &b) -> int {
        report.sync_events.insert(report.sync_events.end(), b.events.begin(), b.events.end());
        if (log.enabled()) {
            // Blocks and phase events in stream order.
            std::size_t next_event = 0;
            for (std::size_t i = 0; i < b.records; ++i) {
                const std::uint64_t offset = record_offset(b, i, in_record);
                // Merges two lists sorted by offset, an event going before the block at the same
                // offset. With blocks at 0, 204 and 408 and an event at 300, block 204 is logged
                // first, then the event, then block 408.
                for (; next_event < b.events.size() && b.events[next_event].offset <= offset; ++next_event)
                    log.event(b.events[next_event]);
                if (keep_status && decoding) log.block(b.first_record + i, offset, b.status[i]);
            }
            // Events behind the last block of the batch are still pending here, and a batch may
            // hold events and no blocks at all.
            for (; next_event < b.events.size(); ++next_event) log.event(b.events[next_event]);
            // A failing log does not stop the data. The first errno is kept and reported at the
            // end if nothing else went wrong.
            if (const int error = log.flush(); error != 0 && log_error == 0) log_error = error;
        }
        if (out_record != 0) {
            // The span returned is what must be written; it may differ in size from the batch,
            // because the interleaver can hold back or drop bytes. Its own length is therefore
            // used, not the record count.
            const std::span<std::uint8_t> bytes = interleave.before_write(std::span(b.out.data(), b.records * out_record));
            if (const int error = write_all(out.fd(), bytes.data(), bytes.size()); error != 0) return error;
        }
        if (flags_out.fd() >= 0) {
            // The flags follow the blocks through the de-interleaver, so they stay beside their bytes.
            const std::span<std::uint8_t> flags = flags_interleave.before_write(std::span(b.flags.data(), b.records * block_size));
            if (const int error = write_all(flags_out.fd(), flags.data(), flags.size()); error != 0) {
                // The pipeline hands back a single errno for both outputs, so this copy is what
                // later tells a failed flags file from a failed main output.
                flags_error = error;
                return error;
            }
        }
        // Let go only after the writes, since until then the batch may still refer to bytes of the
        // map.
        if (mapped) mapped->release(b);
        // Counted after the writes succeeded, so the statistics never include a batch that did not
        // get out.
        delivered.add(b.counts);
        log_stats_when_due(delivered);
        return 0;
    };

    // The line is redrawn in place, which only makes sense on a terminal; in a redirected stderr
    // it would leave clutter.
    progress_line progress(!o.quiet && ::isatty(STDERR_FILENO) == 1, what, start, input_size);
    pipeline_hooks hooks;
    const auto bytes_read = [&] {
        return mapped ? mapped->bytes_read() : report.resync ? aligned.bytes_read() : reader.bytes_consumed();
    };
    hooks.progress = [&](const tally &totals) {
        progress.update(totals, mapped ? totals.records * in_record : bytes_read());
        log_stats_when_due(totals);
    };
    hooks.cancel_read = [&] { cancellable.cancel(); };
    const pipeline_result result = run_pipeline(shape, fill, process, deliver, hooks);
    // Must come before finish prints anything, or the summary would run into the unfinished line.
    progress.clear();

    report.seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    report.totals = result.totals;
    report.bytes_out = result.bytes_out;
    // The padding that flushed the interleaver is not input, and the fill it pushed out not output.
    report.totals.records -= std::min<std::uint64_t>(report.totals.records, interleave.padding_blocks());
    // The counts are unsigned, so the subtraction is limited to what is there. Writing 100 bytes
    // with 300 dropped gives 0 rather than a huge number.
    report.bytes_out -= std::min<std::uint64_t>(report.bytes_out, interleave.dropped_bytes());
    report.bytes_in = bytes_read();
    report.bytes_skipped = mapped ? mapped->bytes_skipped() : report.resync ? aligned.bytes_skipped() : 0;
    report.signal = caught_signal();
    const int read_error = mapped ? 0 : report.resync ? aligned.error_code() : reader.error_code();

    if (result.write_error != 0) {
        // A write may have stopped in the middle of a batch. Cutting a regular file back to the
        // delivered length leaves it ending after whole batches. The same length fits the flags,
        // which have one byte for each byte of the blocks.
        truncate_regular(out, report.bytes_out);
        truncate_regular(flags_out, report.bytes_out);
        // Comes before the pipe test, so a closed pipe on the flags output is reported as an error
        // and not taken for a normal end of the main output.
        if (flags_error != 0) {
            report.error = "cannot write the erasure flags '" + o.erasures_out + "': " + std::strerror(flags_error);
            return finish(true);
        }
        if (result.write_error == EPIPE) {
            // A closed pipe downstream is a normal way to stop a stream tool: no message.
            report.broken_pipe = true;
            report.error = "output closed (broken pipe)";
            return finish(false);
        }
        report.error = "cannot write '" + out.name() + "': " + std::strerror(result.write_error);
        return finish(true);
    }
    // Tested before the read error, because a signal cancels the read and the resulting error
    // would otherwise hide the real cause.
    if (report.signal != 0) {
        truncate_regular(out, report.bytes_out);
        truncate_regular(flags_out, report.bytes_out);
        report.error = std::string("interrupted by ") + signal_name(report.signal) + ": the " +
                       std::to_string(result.totals.records) + " " + record_name(what) +
                       " read before it were processed and written";
        return finish(true);
    }
    if (read_error != 0) {
        report.error = "cannot read '" + in.name() + "' at offset " + std::to_string(report.bytes_in) + ": " +
                       std::strerror(read_error);
    } else {
        std::optional<partial_record> partial;
        std::span<const std::uint8_t> leftover;
        if (mapped) {
            partial = mapped->partial();
            leftover = mapped->leftover();
        } else if (report.resync) {
            // The aligner has its own type for this, so the two fields are carried over into the
            // one the report uses.
            if (aligned.partial()) partial = partial_record{aligned.partial()->offset, aligned.partial()->length};
            leftover = aligned.partial_bytes();
        } else {
            partial = reader.trailing_partial();
            leftover = reader.leftover();
        }
        if (partial) {
            report.partial = partial;
            report.bytes_in += report.resync || mapped ? 0 : partial->length;
            std::string kept;
            if (o.keep_partial && what == command::decode) {
                // Of a partial block only the data part is copied unless parity is kept. With 195
                // bytes left, 188 are written without parity and 195 with it; with 120 left, all
                // 120 are written either way.
                const std::size_t n = o.keep_parity ? leftover.size() : std::min(leftover.size(), packet_size);
                if (const int error = write_all(out.fd(), leftover.data(), n); error != 0) {
                    report.error = "cannot write '" + out.name() + "': " + std::strerror(error);
                    return finish(true);
                }
                report.bytes_out += n;
                report.kept_partial = true;
                kept = "; its " + std::to_string(n) + " data bytes were copied through as received";
            }
            report.error = "input ends with a partial " + std::string(what == command::encode ? "packet" : "block") +
                           ": " + std::to_string(partial->length) + " bytes at offset " +
                           std::to_string(partial->offset) + " (the " + std::to_string(result.totals.records) +
                           " whole " + record_name(what) + " before it were processed" + kept + ")";
        }
    }
    // These are the last bytes the interleaver still holds, so they can only follow after the
    // final batch. A read error or a partial record does not return early, and so this point is
    // reached in those cases too.
    if (const std::span<const std::uint8_t> tail = interleave.tail(); !tail.empty()) {
        if (const int error = write_all(out.fd(), tail.data(), tail.size()); error != 0 && report.error.empty()) {
            report.error = "cannot write '" + out.name() + "': " + std::strerror(error);
        } else {
            report.bytes_out += tail.size();
        }
    }
    // From here on each step reports its failure only if none is recorded yet, so the message
    // names the earliest cause and not one of its consequences.
    if (log_error != 0 && report.error.empty()) report.error = "cannot write the log '" + o.log + "': " + std::strerror(log_error);
    if (o.stats_interval > 0 && log.enabled()) {
        // Written whether or not the interval has passed, so even a very short run leaves one line
        // of statistics, and the last line holds the final totals.
        log.stats(std::chrono::duration<double>(clock_type::now() - start).count(), result.totals, report.bytes_skipped);
        if (const int error = log.flush(); error != 0 && report.error.empty())
            report.error = "cannot write the log '" + o.log + "': " + std::strerror(error);
    }
    // A close can bring up a write error that the system had put off, such as a full disk on a
    // network file system, so the output counts as written only after this.
    if (const int close_error = out.close(); close_error != 0 && report.error.empty())
        report.error = "cannot write '" + out.name() + "': " + std::strerror(close_error);
    if (const int close_error = flags_out.close(); close_error != 0 && report.error.empty())
        report.error = "cannot write the erasure flags '" + o.erasures_out + "': " + std::strerror(close_error);
    // Advice is given only to a run without errors, where a likely mistake would otherwise go
    // unnoticed. As a warning it leaves the status alone.
    if (report.error.empty()) report.warning = advice_on(what, layout, result.totals);
    return finish(true);
}

}  // namespace rs204::cli
