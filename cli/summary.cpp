// SPDX-License-Identifier: MIT
#include "summary.h"

#include <algorithm>
#include <csignal>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "error_statistics.h"
#include "interrupt.h"

namespace rs204::cli {

namespace {

// Turns a finished run_report into its exit status, a JSON summary and a text summary. Both
// summaries go through the report in much the same order: the command and its settings, the
// decoding results, the injected errors, then the volume and speed. The decoding part appears only
// for decode and check without strip, which is what this test selects; the injection part appears
// only when a channel was configured. The two share the helpers for throughput, injected rate and
// the event limit, so their figures agree. Nothing here changes the report.
bool decodes(const run_report &report) {
    return (report.what == command::decode || report.what == command::check) && !report.strip;
}

std::string event_text(const rs204::stream::sync_event &e) {
    const auto n = [](std::uint64_t v) { return std::to_string(v); };
    // Stays empty when no packets were lost, so it can be appended to a message without a further
    // test.
    const std::string lost = e.lost_packets != 0 ? ", " + n(e.lost_packets) + " packets lost, written marked" : "";
    switch (e.what) {
    case rs204::stream::sync_event::kind::lost: return "block phase lost at offset " + n(e.offset);
    case rs204::stream::sync_event::kind::found:
        // A phase found again with nothing skipped gets its own wording, so that the line does not
        // read as if data had been dropped.
        if (e.skipped == 0) return "block phase found again at offset " + n(e.offset) + " (nothing skipped)";
        return "block phase found at offset " + n(e.offset) + " (" + n(e.skipped) + " bytes skipped" + lost + ")";
    case rs204::stream::sync_event::kind::ended_unsynced:
        return "input ended before the phase was found again (" + n(e.skipped) + " bytes skipped" + lost + ")";
    }
    return "";
}

const char *event_name(rs204::stream::sync_event::kind k) {
    switch (k) {
    case rs204::stream::sync_event::kind::lost: return "sync_lost";
    case rs204::stream::sync_event::kind::found: return "sync_found";
    case rs204::stream::sync_event::kind::ended_unsynced: return "ended_unsynced";
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets
    // compilers that check enum switches point out a kind added later.
    return "";
}

// Limits the events listed in both summaries, so a badly damaged input cannot make them grow
// without bound. The loss count still covers all events.
constexpr std::size_t events_listed = 100;

double throughput(const run_report &report) {
    // Counts input bytes in decimal megabytes: 5,000,000 bytes in 2 s give 2.5. A run with no
    // measurable time yields 0 instead of dividing by zero.
    return report.seconds > 0 ? static_cast<double>(report.bytes_in) / 1e6 / report.seconds : 0;
}

// The result is cut at 255 characters, so callers append text of open length, such as paths and
// notes, with + outside the pattern. The values go through C varargs: strings must be passed as
// c_str(), and 64-bit counts cast to match %llu.
std::string format(const char *pattern, auto... values) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

std::optional<double> injected_rate(const run_report &report) {
    // Without records the division would be 0/0; the empty result becomes null in the JSON and
    // drops the rate from the text.
    if (report.totals.records == 0) return std::nullopt;
    return static_cast<double>(report.totals.injected.bytes) /
           (static_cast<double>(report.totals.records) * static_cast<double>(RS204_BLOCK_BYTES));
}

}  // namespace

int run_report::status() const {
    // The first match wins, from the most to the least abrupt ending. A run stopped by a signal
    // reports that signal even if blocks were also lost, and lost data shows in the status only
    // when the run otherwise completed without an error or a partial record.
    if (signal != 0) return exit_signal_base + signal;
    if (broken_pipe) return exit_broken_pipe;
    if (!error.empty() || partial) return exit_error;
    return totals.lost() != 0 || bytes_skipped != 0 ? exit_data_lost : exit_ok;
}

std::uint64_t run_report::sync_losses() const {
    // Counted afresh from the full event list on each call, so there is no separate total to keep
    // in step.
    rs204::stream::sync_counts counted;
    counted.count(sync_events);
    return counted.losses;
}

nlohmann::ordered_json summary_json(const run_report &report) {
    // The ordered type keeps keys in the order they are assigned, so moving a statement below
    // moves its key in the output.
    nlohmann::ordered_json j;
    const tally &t = report.totals;
    j["command"] = command_name(report.what);
    j["layout"] = report.layout;
    if (!report.layout_note.empty()) j["layout_detected"] = report.layout_note;
    j["interleave"] = report.interleave;
    j["implementation"] = report.implementation;
    j["threads"] = report.threads;
    j["input"] = report.input;
    // Both branches are wrapped in the JSON type because the conditional operator needs a common
    // type for null and a string. An absent value is written as null here, so the key is always
    // present.
    j["output"] = report.output.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(report.output);
    // The key itself depends on the command, so a reader of the JSON has to know the command to
    // find the record count.
    j[record_name(report.what)] = t.records;
    if (report.strip) j["stripped"] = t.records;
    if (report.soft) j["soft"] = true;
    if (report.energy_dispersal) {
        j["energy_dispersal"] = true;
        if (report.what != command::encode) j["dispersal_phase_changes"] = report.dispersal_phase_changes;
    }
    if (decodes(report)) {
        j["clean"] = t.by_corrections[0];
        j["corrected"] = t.corrected();
        nlohmann::ordered_json by_count;
        // Picks how many correction counts to list. Plain hard decisions stop at
        // RS204_MAX_CORRECTIONS; an erasure map or soft input allows more changed bytes per block,
        // so the list then runs to RS204_MAX_ERASURES.
        const std::size_t most = report.erasure_map.empty() && !report.soft ? RS204_MAX_CORRECTIONS : RS204_MAX_ERASURES;
        // Starts at 1 because index 0 was already written as "clean". Zero counts are kept, so the
        // set of keys depends on the mode and not on the data.
        for (std::size_t k = 1; k <= most; ++k) by_count[std::to_string(k)] = t.by_corrections[k];
        j["corrected_by_count"] = by_count;
        j["uncorrectable"] = t.uncorrectable;
        j["not_transport_packets"] = t.not_transport_packets;
        j["lost_packets"] = t.lost_packets;
        j["bytes_corrected"] = t.bytes_corrected();
        // Soft decodings change up to 16 bytes: the estimate's model (8 at most) does not hold.
        const std::optional<double> rate = report.soft ? std::nullopt : t.estimated_byte_error_rate();
        j["estimated_byte_error_rate"] = rate ? nlohmann::ordered_json(*rate) : nlohmann::ordered_json(nullptr);
        if (report.mark_tei) j["marked"] = t.marked;
        if (report.erasure_map.empty()) {
            // Null means that no map was given, which differs from an object with 0 flags: a map
            // that marked nothing.
            j["erasures"] = nullptr;
        } else {
            // A braced list whose elements are all pairs starting with a string becomes a JSON
            // object, not an array of arrays.
            j["erasures"] = {{"map", report.erasure_map},
                             {"flags", report.erasure_flags},
                             {"flags_in_decoded_blocks", t.erased_bytes},
                             {"blocks_with_flags", t.erased_blocks}};
        }
        nlohmann::ordered_json sync;
        sync["resync"] = report.resync;
        // Covers all events, so it can exceed the number of losses in the list below, which stops
        // at events_listed.
        sync["losses"] = report.sync_losses();
        sync["bytes_skipped"] = report.bytes_skipped;
        // Created as an array explicitly: a default value would be written as null, not [], when
        // there are no events.
        nlohmann::ordered_json events = nlohmann::ordered_json::array();
        for (std::size_t i = 0; i < std::min(report.sync_events.size(), events_listed); ++i) {
            const rs204::stream::sync_event &e = report.sync_events[i];
            nlohmann::ordered_json one{{"event", event_name(e.what)}, {"offset", e.offset}};
            // A loss only marks where the phase went. The skipped bytes and lost packets are
            // reported with the event that closes the gap, either found or ended_unsynced.
            if (e.what != rs204::stream::sync_event::kind::lost) {
                one["bytes_skipped"] = e.skipped;
                one["lost_packets"] = e.lost_packets;
            }
            events.push_back(one);
        }
        sync["events"] = events;
        j["sync"] = sync;
    }
    if (report.channel) {
        const channel::channel_config &c = *report.channel;
        nlohmann::ordered_json injected;
        injected["seed"] = c.seed;
        // Exactly one way of setting the error amount is written, matching the configured mode;
        // per_block is what remains when it is neither awgn nor rate.
        if (c.kind == channel::channel_config::mode::awgn) {
            injected["channel"] = "awgn";
            injected["ebn0_db"] = c.ebn0_db;
            // The same factor as in "round(4 L)" in the text summary; the two must change
            // together.
            injected["llr_scale"] = 4;
        } else if (c.kind == channel::channel_config::mode::rate) {
            injected["rate"] = c.rate;
        } else {
            injected["per_block"] = c.per_block;
        }
        injected["burst"] = c.burst;
        injected["bytes"] = t.injected.bytes;
        injected["runs"] = t.injected.runs;
        injected["blocks"] = t.injected.blocks;
        // The rate that came out, from the bytes injected over all records, as opposed to the
        // requested "rate" above.
        const std::optional<double> rate = injected_rate(report);
        injected["byte_error_rate"] = rate ? nlohmann::ordered_json(*rate) : nlohmann::ordered_json(nullptr);
        injected["erasure_rate"] = c.erasure_rate;
        injected["erased"] = t.injected.erased;
        injected["erasures_out"] = report.erasures_out.empty() ? nlohmann::ordered_json(nullptr)
                                                               : nlohmann::ordered_json(report.erasures_out);
        j["injected"] = injected;
    }
    j["bytes_in"] = report.bytes_in;
    j["bytes_out"] = report.bytes_out;
    j["seconds"] = report.seconds;
    j["throughput_mb_per_s"] = throughput(report);
    if (report.partial)
        j["partial"] = {{"offset", report.partial->offset}, {"length", report.partial->length}};
    else
        j["partial"] = nullptr;
    // Present only along with a partial record, unlike "partial" itself, which is null when there
    // is none.
    if (report.partial) j["partial_kept"] = report.kept_partial;
    j["interrupted"] = report.signal != 0;
    // signal_name is called only for a real signal; 0 stands for a run that was not interrupted.
    j["signal"] = report.signal != 0 ? nlohmann::ordered_json(signal_name(report.signal)) : nlohmann::ordered_json(nullptr);
    j["error"] = report.error.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(report.error);
    j["warning"] = report.warning.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(report.warning);
    j["exit_status"] = report.status();
    return j;
}

std::string summary_text(const run_report &report) {
    const tally &t = report.totals;
    std::string text = format("rs204 %s (%s layout%s, %s, %zu thread%s)\n", command_name(report.what),
                              report.layout.c_str(), report.interleave != 0 ? ", interleaved" : "",
                              report.implementation.c_str(), report.threads, report.threads == 1 ? "" : "s");
    if (!report.layout_note.empty()) text += "  layout auto: " + report.layout_note + "\n";
    // Pads the label to 22 columns and right-aligns the number in 14. The longest labels, such as
    // "marked (indicator set)", fill the 22 exactly, so a longer one would push its number out of
    // line. The extra text is added after formatting and so escapes the buffer limit.
    const auto line = [&](const char *label, std::uint64_t value, const std::string &more = {}) {
        text += format("  %-22s %14llu", label, static_cast<unsigned long long>(value)) + more + "\n";
    };
    line(record_name(report.what), t.records);
    if (report.strip) text += "  trailers dropped, nothing decoded\n";
    if (report.soft) text += "  soft bits in: corrections counted from their hard decisions\n";
    if (report.energy_dispersal)
        text += report.what == command::encode
                    ? "  energy dispersal: packets scrambled before encoding\n"
                    : format("  energy dispersal: packets descrambled, group phase moved %llu times\n",
                             static_cast<unsigned long long>(report.dispersal_phase_changes));
    if (decodes(report)) {
        line("clean", t.by_corrections[0]);
        // Lists only the counts that occurred: 5 blocks with one byte corrected and 2 with three
        // give " 1:5 3:2".
        std::string by_count;
        for (std::size_t k = 1; k < t.by_corrections.size(); ++k)
            if (t.by_corrections[k] != 0)
                by_count += format(" %zu:%llu", k, static_cast<unsigned long long>(t.by_corrections[k]));
        line("corrected", t.corrected(), by_count.empty() ? "" : "   by bytes corrected" + by_count);
        line("uncorrectable", t.uncorrectable);
        // This line and several below are left out when their count is zero, whereas the JSON
        // writes its decoding counts regardless.
        if (t.not_transport_packets != 0)
            line("not a transport packet", t.not_transport_packets,
                 report.energy_dispersal ? "   (decoded, but no sync byte, or no place in a group to descramble: lost)"
                                         : "   (decoded, but no sync byte 0x47: lost)");
        if (t.lost_packets != 0)
            line("lost at slips", t.lost_packets, "   (written as marked null packets, one per block lost)");
        if (report.mark_tei) line("marked (indicator set)", t.marked);
        line("bytes corrected", t.bytes_corrected(), report.erasure_map.empty() ? "" : "   (bytes changed, flagged or not)");
        if (!report.erasure_map.empty()) {
            // The first number is the total for the map, the others cover only blocks that were
            // decoded, so they need not agree.
            line("erasure flags", report.erasure_flags,
                 format("   in the map; %llu in %llu decoded blocks", static_cast<unsigned long long>(t.erased_bytes),
                        static_cast<unsigned long long>(t.erased_blocks)));
        }
        const std::optional<double> rate = report.soft ? std::nullopt : t.estimated_byte_error_rate();
        // When there is no estimate, the reasons are tried in order. No records must come first,
        // since an empty run would otherwise be reported as having every block uncorrectable. That
        // last message is what remains once soft input and erasure flags are ruled out.
        text += "  estimated byte error rate " +
                (rate ? format("%10.3e", *rate)
                      : std::string(t.records == 0            ? "     (none)"
                                    : report.soft             ? "  not estimated: soft decodings change up to 16 bytes"
                                    : t.erased_blocks != 0    ? "  not estimated: blocks carried erasure flags"
                                                              : "  unknown: every block uncorrectable")) +
                "\n";
        for (std::size_t i = 0; i < std::min(report.sync_events.size(), events_listed); ++i)
            text += "  " + event_text(report.sync_events[i]) + "\n";
        // With 250 events, 100 are listed and this line reports 150 more. The test also keeps the
        // unsigned subtraction from wrapping.
        if (report.sync_events.size() > events_listed)
            text += format("  ... and %zu more phase events\n", report.sync_events.size() - events_listed);
        if (report.bytes_skipped != 0) line("bytes skipped", report.bytes_skipped, "   (read out of phase: not decoded, not written)");
    }
    if (report.channel) {
        const channel::channel_config &c = *report.channel;
        // Describes the configured error source; the counts of what was really injected are put in
        // front of it below.
        const std::string how = c.kind == channel::channel_config::mode::awgn
                                    ? format("as wrong hard decisions of soft bits (BPSK over white Gaussian noise at "
                                             "Eb/N0 %g dB; soft bits round(4 L), L = 2y/sigma^2, saturated at +-127)",
                                             c.ebn0_db)
                                    : c.kind == channel::channel_config::mode::rate ? format("at byte error rate %g", c.rate)
                                                                           : format("%zu per block", c.per_block);
        // Joined from separate format calls, because the channel description is long enough that
        // one call with large counts could pass the 255-character limit.
        text += format("  injected %llu bytes in %llu runs into %llu blocks, ",
                       static_cast<unsigned long long>(t.injected.bytes),
                       static_cast<unsigned long long>(t.injected.runs),
                       static_cast<unsigned long long>(t.injected.blocks)) +
                how + format(", bursts of %zu, seed %llu", c.burst, static_cast<unsigned long long>(c.seed));
        // Skipped when there are no records, as no rate can be formed then.
        if (const std::optional<double> rate = injected_rate(report)) text += format(" (realised rate %.3e)", *rate);
        text += "\n";
        // Erased bytes are mentioned only when their flags were written to a file, whose path is
        // appended outside format since its length is open.
        if (!report.erasures_out.empty())
            text += format("  erased %llu bytes at erasure rate %g, flagged in ", static_cast<unsigned long long>(t.injected.erased),
                           c.erasure_rate) +
                    report.erasures_out + "\n";
    }
    text += format("  %.1f MB/s (%llu bytes in %.3f s)\n", throughput(report),
                   static_cast<unsigned long long>(report.bytes_in), report.seconds);
    return text;
}

}  // namespace rs204::cli
