// SPDX-License-Identifier: MIT
// The reporting part of a stream command: what stopped the run (a failed write, a signal, a
// failed read, a partial tail), the outputs closed, and the summary as text and JSON.
#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "interrupt.h"
#include "job.h"

namespace rs204::cli {

namespace {

constexpr std::size_t packet_size = RS204_PACKET_BYTES;

void print_error(const std::string &message) { std::fprintf(stderr, "rs204: %s\n", message.c_str()); }

// Advice on runs that succeeded but look like a mistake.
std::string advice_on(command what, layout_choice layout, const tally &totals, std::uint64_t skipped) {
    const std::string other = std::string(" layout? (--layout ") + layout_name(other_layout(layout)) + " reads the other one)";
    if (totals.records == 0 && skipped != 0)
        return "no block was found in phase: all " + std::to_string(skipped) +
               " bytes were skipped; are these 204-byte blocks of the " + layout_name(layout) + other;
    const bool decodes = what == command::decode || what == command::check;
    if (decodes && totals.records >= 8 && totals.uncorrectable == totals.records)
        return std::string("no block could be decoded: are these 204-byte blocks of the ") + layout_name(layout) + other;
    return "";
}

}  // namespace

int job::conclude(const pipeline_result &result) {
    report_.seconds = std::chrono::duration<double>(clock_type::now() - start_).count();
    report_.totals = result.totals;
    report_.bytes_out = result.bytes_out;
    // The padding that flushed the interleaver is not input, and the fill it pushed out not output.
    report_.totals.records -= std::min<std::uint64_t>(report_.totals.records, interleave_->padding_blocks());
    report_.bytes_out -= std::min<std::uint64_t>(report_.bytes_out, interleave_->dropped_bytes());
    report_.bytes_in = source_->bytes_read();
    report_.bytes_skipped = source_->bytes_skipped();
    report_.signal = caught_signal();
    if (dispersal_) report_.dispersal_phase_changes = dispersal_->phase_changes();

    if (result.write_error != 0 && !input_changed_) return write_failed(result.write_error);
    if (report_.signal != 0) {
        write_tail();  // so that the last packets encoded come out of the interleaver too
        truncate_regular(out_, report_.bytes_out);
        truncate_regular(flags_out_, report_.bytes_out);
        report_.error = std::string("interrupted by ") + signal_name(report_.signal) + ": the " +
                        std::to_string(report_.totals.records) + " " + record_name(what_) +
                        " read before it were processed and written";
        return finish(true);
    }
    if (const std::optional<std::uint64_t> cut = erasures_ ? erasures_->cut_to() : std::nullopt) {
        report_.error = "cannot read the erasure map '" + o_.erasures + "': it was cut to " + std::to_string(*cut) +
                        " of its " + std::to_string(erasures_->size()) + " bytes while it was read" + done_before();
    } else if (const std::string fault = source_->stream_fault(); !fault.empty()) {
        report_.error = fault;
    } else if (const int read_error = source_->error_code(); read_error == ENODATA) {
        // A mapped file cut while read: the records written came from before the cut, and the
        // input behind them was read, whatever the file holds now.
        report_.bytes_in = std::max(report_.bytes_in, report_.totals.records * in_record_ + report_.bytes_skipped);
        report_.error = "cannot read '" + in_.name() + "': " + source_->error_reason() + done_before();
    } else if (read_error != 0) {
        report_.error = "cannot read '" + in_.name() + "' at offset " + std::to_string(report_.bytes_in) + ": " +
                        source_->error_reason() + done_before();
    } else if (!report_partial()) {
        return finish(true);
    } else if (report_.bytes_in == 0) {
        // Nothing to read is no clean run: an upstream that failed looks exactly like this.
        report_.error = "nothing was read: the input '" + in_.name() + "' is empty (no " + record_name(what_) +
                        " were processed)";
    }
    write_tail();
    close_outputs(result);
    if (report_.error.empty()) report_.warning = advice_on(what_, layout_, result.totals, report_.bytes_skipped);
    return finish(true);
}

// encode --interleave: the flush that lets the last blocks out of the interleaver.
void job::write_tail() {
    const std::span<const std::uint8_t> tail = interleave_->tail();
    if (tail.empty()) return;
    if (const int error = write_all(out_.fd(), tail.data(), tail.size()); error != 0) {
        if (report_.error.empty()) report_.error = "cannot write '" + out_.name() + "': " + std::strerror(error);
    } else {
        report_.bytes_out += tail.size();
    }
}

// The output (and the flags) cut back to the whole records written, and why.
int job::write_failed(int error) {
    truncate_regular(out_, report_.bytes_out);
    truncate_regular(flags_out_, report_.bytes_out);
    if (flags_error_ != 0) {
        report_.error = "cannot write the erasure flags '" + o_.erasures_out + "': " + std::strerror(flags_error_);
        return finish(true);
    }
    if (error == EPIPE) {
        // A closed pipe downstream, of the data or of the log, is a normal way to stop a stream
        // tool: no message.
        report_.broken_pipe = true;
        report_.error = log_error_ == EPIPE ? "log closed (broken pipe)" : "output closed (broken pipe)";
        return finish(false);
    }
    report_.error = "cannot write '" + out_.name() + "': " + std::strerror(error);
    return finish(true);
}

// After a fault that ends the input: what was done before it, for the message.
std::string job::done_before() const {
    return "; the " + std::to_string(report_.totals.records) + " " + record_name(what_) +
           " before it were processed and written (" + std::to_string(report_.bytes_out) + " bytes out)";
}

// An input that ends inside a record: an error naming it, its bytes copied through first when
// decode --keep-partial asks.  False when that copy failed (report_.error says so).
bool job::report_partial() {
    const std::optional<partial_record> partial = source_->partial();
    if (!partial) return true;
    report_.partial = partial;
    std::string kept;
    if (o_.keep_partial && what_ == command::decode) {
        const std::span<const std::uint8_t> leftover = source_->leftover();
        const std::size_t n = o_.keep_parity ? leftover.size() : std::min(leftover.size(), packet_size);
        if (const int error = write_all(out_.fd(), leftover.data(), n); error != 0) {
            report_.error = "cannot write '" + out_.name() + "': " + std::strerror(error);
            return false;
        }
        report_.bytes_out += n;
        report_.kept_partial = true;
        kept = "; its " + std::to_string(n) + " data bytes were copied through as received";
    }
    report_.error = "input ends with a partial " + std::string(what_ == command::encode ? "packet" : "block") + ": " +
                    std::to_string(partial->length) + " bytes at offset " + std::to_string(partial->offset) + " (the " +
                    std::to_string(report_.totals.records) + " whole " + record_name(what_) + " before it were processed" +
                    kept + ")";
    outputs_whole_ = true;
    return true;
}

// The last statistics, then every output closed; the first failure is the run's error.
void job::close_outputs(const pipeline_result &result) {
    if (log_error_ != 0 && report_.error.empty())
        report_.error = "cannot write the log '" + o_.log + "': " + std::strerror(log_error_);
    if (o_.stats_interval > 0 && log_.enabled()) {
        log_.stats(std::chrono::duration<double>(clock_type::now() - start_).count(), result.totals, report_.bytes_skipped);
        if (const int error = log_.flush(); error != 0 && report_.error.empty())
            report_.error = "cannot write the log '" + o_.log + "': " + std::strerror(error);
    }
    close_data_outputs();
}

// The output and the flags closed: renamed into place, or removed when the run failed before
// writing anything to them, so that what was at their paths stays.
void job::close_data_outputs() {
    const bool failed = !report_.error.empty() && !outputs_whole_;
    if (const int close_error = out_.close(failed); close_error != 0 && report_.error.empty())
        report_.error = "cannot write '" + out_.name() + "': " + std::strerror(close_error);
    if (const int close_error = flags_out_.close(failed); close_error != 0 && report_.error.empty())
        report_.error = "cannot write the erasure flags '" + o_.erasures_out + "': " + std::strerror(close_error);
    for (file *output : {&out_, &flags_out_})
        if (const std::string note = output->take_partial_note(); !note.empty()) report_.error += " (" + note + ")";
}

// The outputs closed, the summary on stderr (unless quiet or not asked), the messages, the JSON
// summary, the log closed; returns the exit status, made 1 when a report could not be written.
int job::finish(bool print_summary) {
    close_data_outputs();
    int status = report_.status();
    if (print_summary && !o_.quiet) {
        if (std::fputs(summary_text(report_).c_str(), stderr) == EOF || std::fflush(stderr) != 0) {
            if (report_.error.empty()) report_.error = std::string("cannot write the summary: ") + std::strerror(errno);
            status = exit_error;
        }
    }
    if (!report_.error.empty() && !report_.broken_pipe) print_error(report_.error);
    if (!report_.warning.empty()) print_error(report_.warning);
    if (!started_ && json_file_.replaces_a_file()) {
        // A run refused before it began leaves a file at the --json path as it was (it may be
        // anything, named by mistake); its error record goes only where there was no file.
        json_file_ = file{};
        print_error("the JSON summary was not written over '" + o_.json + "': the run was refused before it began");
    }
    if (json_file_.fd() >= 0) {
        const int error = write_all(json_file_.fd(), summary_json(report_).dump(2) + "\n");
        const int closed = json_file_.close();
        if (error != 0 || closed != 0) {
            if (error != EPIPE)
                print_error("cannot write the JSON summary to '" + o_.json + "': " + std::strerror(error != 0 ? error : closed));
            // A closed pipe is quiet and gives the status of one, as for the data.
            if (status == exit_ok || status == exit_data_lost) status = error == EPIPE ? exit_broken_pipe : exit_error;
        }
    }
    if (const int closed = log_file_.close(!report_.error.empty()); closed != 0) {
        print_error("cannot write the log '" + o_.log + "': " + std::strerror(closed));
        if (status == exit_ok || status == exit_data_lost) status = exit_error;
    }
    if (const std::string note = log_file_.take_partial_note(); !note.empty()) print_error("the log: " + note);
    return status;
}

}  // namespace rs204::cli
