// SPDX-License-Identifier: MIT
// Running encode, decode, check and corrupt: open everything, look at the first blocks, then the
// pipeline (job_stages.cpp), then the summary, whatever stopped the run (job_report.cpp).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "interrupt.h"
#include "layout_probe.h"
#include "payload_check.h"
#include "mapped_source.h"
#include "aligned_source.h"
#include "block_sync.h"
#include "job.h"
#include "awgn_channel.h"

namespace rs204::cli {

namespace {

constexpr std::size_t packet_size = RS204_PACKET_BYTES, block_size = RS204_BLOCK_BYTES, soft_size = RS204_SOFT_BITS;

std::uint64_t fresh_seed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

std::size_t output_record(command what, const options &o) {
    if (what == command::check) return 0;
    if (what == command::corrupt && o.channel == channel::curve_kind::awgn) return soft_size;
    return what == command::encode || what == command::corrupt || o.keep_parity ? block_size : packet_size;
}

// Threads reading ahead of the phase finder: one scans about 14 GB/s (the page faults included),
// so a few keep ahead of the workers; none when the run is to use one core.
std::size_t scouts_for(std::size_t workers) { return workers < 2 ? 0 : std::clamp<std::size_t>(workers / 4, 1, 4); }

// The hard decisions of the whole blocks of soft bits in soft.
std::vector<std::uint8_t> hard_decisions_of(std::span<const std::uint8_t> soft) {
    std::vector<std::uint8_t> hard(soft.size() / RS204_SOFT_BITS * block_size);
    channel::hard_decisions(reinterpret_cast<const std::int8_t *>(soft.data()), hard.data(), hard.size() / block_size);
    return hard;
}

}  // namespace

int run_job(command what, const options &o) { return job(what, o).run(); }

job::job(command what, const options &o)
    : what_(what), o_(o), decoding_((what == command::decode || what == command::check) && !o.strip),
      in_record_(what == command::encode ? packet_size : o.soft ? soft_size : block_size),
      out_record_(output_record(what, o)),
      layout_(o.layout == layout_choice::automatic ? layout_choice::native : o.layout) {}

int job::run() {
    describe();
    if (!open_files()) return finish(false);
    cancellable_.emplace(in_.fd());
    catch_interrupts(cancellable_->wake_fd());
    head_.emplace(cancellable_->source());
    if (!probe_head()) return finish(false);
    interleave_.emplace(what_, o_.interleave != 0, engine_layout(layout_), o_.soft);
    flags_interleave_.emplace(what_, o_.interleave != 0, engine_layout(layout_));
    if (decoding_ && o_.energy_dispersal) dispersal_.emplace();
    source_ = open_source();
    started_ = true;
    if (what_ == command::encode && !o_.any_payload) source_ = std::make_unique<cadence_guard>(std::move(source_));
    return conclude(run_stages());
}

// The run as the options describe it, for the summary.
void job::describe() {
    report_.what = what_;
    report_.implementation = rs204_implementation();
    report_.input = o_.input.empty() ? "-" : o_.input;
    report_.output = what_ == command::check ? "" : (o_.output.empty() ? "-" : o_.output);
    report_.mark_tei = what_ == command::decode && o_.mark_tei;
    report_.strip = o_.strip;
    report_.interleave = o_.interleave;
    report_.energy_dispersal = o_.energy_dispersal;
    report_.resync = decoding_ && !o_.no_resync && o_.interleave == 0 && !o_.soft;
    report_.soft = o_.soft;
    report_.layout = layout_name(layout_);
    report_.threads = std::min(o_.threads, batches_at_most - 2);
    if (what_ == command::corrupt) {
        channel::channel_config channel;
        channel.kind = o_.channel == channel::curve_kind::awgn ? channel::channel_config::mode::awgn
                       : o_.per_block                 ? channel::channel_config::mode::per_block
                                                      : channel::channel_config::mode::rate;
        channel.ebn0_db = o_.ebn0.value_or(0);
        channel.rate = o_.rate.value_or(0);
        channel.per_block = o_.per_block.value_or(0);
        channel.burst = o_.burst;
        channel.seed = o_.seed ? *o_.seed : fresh_seed();
        channel.erasure_rate = o_.erasure_rate.value_or(0);
        report_.channel = channel;
        report_.erasures_out = o_.erasures_out;
    }
}

// Everything the run writes is opened before any input is read; false (report_.error set) when
// something cannot be.
bool job::open_files() {
    try {
        if (!o_.json.empty()) json_file_ = open_report(o_.json, "JSON summary");
        in_ = open_input(o_.input);
        if (!o_.erasures.empty()) {
            // The map is checked before any output file is created or truncated.
            const std::optional<std::uint64_t> size = regular_size(in_);
            if (!size)
                throw usage_error("--erasures needs the input to be a regular file: its length is checked against "
                                  "the map's before anything is written");
            erasures_.emplace(o_.erasures, *size);
            report_.erasure_map = o_.erasures;
            report_.erasure_flags = erasures_->flags_set();
        }
        if (what_ != command::check) {
            out_ = open_output(o_.output);
            if (o_.json == "-" && out_.fd() == STDOUT_FILENO) {
                json_file_ = file{};  // stdout is the output's: the refusal goes to stderr alone
                throw usage_error("--json - needs stdout, which carries the output; name a file for one of them");
            }
            if (o_.log == "-" && out_.fd() == STDOUT_FILENO)
                throw usage_error("--log - needs stdout, which carries the output; name a file for one of them");
        }
        if (!o_.log.empty()) log_file_ = open_report(o_.log, "log");
        if (!o_.erasures_out.empty()) flags_out_ = open_output(o_.erasures_out);
    } catch (const usage_error &e) {
        report_.error = e.what();
        return false;
    }
    return true;
}

// A look at the first blocks: packets where blocks belong (decode, check, corrupt), the layout,
// trailers that are not parity.  False (report_.error set) when the run is to stop before writing
// anything.
bool job::probe_head() {
    if (what_ == command::encode && o_.any_payload) return true;
    // Soft bits are judged by their hard decisions, as many blocks of them as of bytes otherwise.
    const std::size_t soft_factor = o_.soft ? 8 : 1;
    const int error = head_->read_head(what_ == command::encode ? rs204::stream::payload_head_bytes
                                                               : soft_factor * head_bytes(o_.interleave != 0));
    if (error != 0 && error != ECANCELED) {
        report_.error = "cannot read '" + in_.name() + "' at offset " + std::to_string(head_->head().size()) + ": " +
                        std::strerror(error);
        return false;
    }
    if (what_ == command::encode) {
        if (rs204::stream::dispersal_cadence(head_->head(), packet_size))
            report_.error = "the input's packets went through energy dispersal already (sync byte 0xB8 every 8 packets): "
                            "descramble them first, or --any-payload to encode them as they are";
        else
            report_.error = rs204::stream::not_a_transport_stream(head_->head());
        return report_.error.empty();
    }
    if (what_ == command::corrupt) {
        // The channel changes blocks; packets through it would come out as no stream at all.
        if (rs204::stream::looks_like_packets(head_->head()))
            report_.error = "this looks like 188-byte packets (0x47 every 188 bytes), not 204-byte blocks: encode "
                            "them first (rs204 encode)";
        return report_.error.empty();
    }
    const std::span<const std::uint8_t> head_flags =
        erasures_ ? erasures_->at(0, head_->head().size()) : std::span<const std::uint8_t>();
    const std::vector<std::uint8_t> hard = o_.soft ? hard_decisions_of(head_->head()) : std::vector<std::uint8_t>();
    const std::span<const std::uint8_t> blocks = o_.soft ? std::span<const std::uint8_t>(hard) : head_->head();
    if (!(report_.error = soft_or_bytes_mistaken()).empty()) return false;
    // Sync bytes stay in place through the interleaver (branch 0 has no delay), so the blocks'
    // cadence shows in the stream as it is.
    if (!o_.energy_dispersal && !o_.any_payload && !o_.strip && rs204::stream::dispersal_cadence(blocks, block_size)) {
        report_.error = "the packets went through energy dispersal (sync byte 0xB8 every 8 blocks, 0x47 on the others): "
                        "add --energy-dispersal to descramble them (or --any-payload to take them as they are)";
        return false;
    }
    const layout_verdict verdict = examine_head(blocks, o_.layout,
                                                o_.interleave != 0, o_.strip, what_ == command::decode && !o_.soft,
                                                head_flags);
    layout_ = verdict.layout;
    report_.layout = layout_name(layout_);
    report_.layout_note = verdict.note;
    report_.error = verdict.error;
    // A hard decision is wrong where a byte is not: soft bits this noisy decode nowhere as bytes.
    if (o_.soft && verdict.decodes_nowhere)
        report_.error =
            "the hard decisions of the first blocks decode in neither layout: the soft bits are too noisy "
            "for their blocks to be judged (a signal-to-noise ratio far below what this code corrects), or "
            "the 16-byte trailers are not parity of this code";
    return verdict.error.empty();
}

// Soft bits and bytes told apart by where the blocks' sync bytes show: in the bytes as they are,
// or in the hard decisions of bytes taken as soft bits (a byte's 8 soft bits are 8 input bytes).
std::string job::soft_or_bytes_mistaken() const {
    const std::span<const std::uint8_t> head = head_->head();
    if (block_cadence(head)) {
        return o_.soft ? "this looks like 204-byte blocks (0x47 every 204 bytes), not soft bits: leave out --soft" : "";
    }
    if (o_.soft) return "";
    return block_cadence(hard_decisions_of(head))
               ? "this looks like soft bits (1632 signed bytes a block, their hard decisions 0x47 every "
                 "204 bytes): add --soft"
               : "";
}

// A regular file is read through a memory map, unless interleaving rewrites what was read; any
// other input through the phase finder when it resynchronises, else in whole records.
std::unique_ptr<input_source> job::open_source() {
    const rs204::stream::sync_options sync{engine_layout(layout_), o_.lost_after, true, o_.erasure_margin,
                                           o_.energy_dispersal};
    rs204::stream::erasure_lookup flags_at;
    if (erasures_) flags_at = [this](std::uint64_t offset) { return erasures_->at(offset, block_size).data(); };
    input_size_ = regular_size(in_);
    if (input_size_ && !interleave_->rewrites_input()) {
        auto mapped = std::make_unique<mapped_source>(in_.fd(), *input_size_, in_record_,
                                                      report_.resync ? std::optional(sync) : std::nullopt, flags_at,
                                                      scouts_for(report_.threads));
        if (mapped->usable()) return mapped;
    }
    if (report_.resync) return std::make_unique<aligned_source>(sync, head_->source(), flags_at);
    return std::make_unique<plain_source>(in_record_, head_->source(), *interleave_);
}

}  // namespace rs204::cli
