// SPDX-License-Identifier: MIT
// Running `rs204 curve`: the measured points to CSV (and JSON), a table on stderr.
#include <cerrno>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <iomanip>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

#include "conv_channel.h"
#include "curve.h"
#include "interrupt.h"
#include "options.h"
#include "soft_curve.h"
#include "files.h"
#include "summary.h"

namespace rs204::cli {

namespace {

// Measures how often blocks fail to decode over a sweep of channel conditions and writes each
// point as a CSV row, a line of a stderr table and a JSON entry. run_curve settles the thread
// count and seed, opens the reports, and then either sweeps byte or erasure rates itself or hands
// a sweep in dB to run_soft_curve. Each point is measured whole, formatted into a string and
// written at once, so a signal drops only the point being measured. The first CSV error is
// remembered while measuring goes on, and it is judged after the file is closed. The JSON comes
// last because it carries the signal and the exit status reached by then.
constexpr std::size_t curve_threads_at_most = 64;

void print_error(const std::string &message) { std::fprintf(stderr, "rs204: %s\n", message.c_str()); }

// Gives the table a fixed five-digit form, so 0.00123 becomes "1.2300e-03". It returns a string so
// that the caller can put "n/a" in the same %s column when no theory exists.
std::string format_rate(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4e", value);
    return text;
}

// The first column is the rate swept: byte_error_rate, or erasure_rate with flags.
void write_curve_csv_header(std::ostream &out, channel::curve_kind kind) {
    // The names here must stay in the order in which write_curve_csv_row streams its values, since
    // nothing else ties the two together. A new column has to be added to both.
    out << (kind == channel::curve_kind::errors ? "byte_error_rate" : "erasure_rate") << ",blocks,theory,failed_fraction,failed_low95,failed_high95,"
           "uncorrectable_fraction,miscorrected_fraction,beyond_capacity_fraction,"
           "uncorrectable,miscorrected,beyond_capacity,wrong_decodings\n";
}

void write_curve_csv_row(std::ostream &out, const channel::curve_point &point) {
    // The counts are integers, so the fractions below are divided as doubles; 3 failures in 1000
    // blocks would otherwise give 0 instead of 0.003.
    const double n = static_cast<double>(point.blocks);
    // A Wilson interval keeps a useful width even when nothing failed: for 0 of 1000 blocks at 95%
    // its upper end is about 0.0038, not 0. That is why the bounds are printed beside the plain
    // fraction.
    const channel::interval failed = channel::wilson_interval(point.failed(), point.blocks);
    // The stream's precision stays set until it is changed, so 6 digits hold for the rate and 8
    // for each floating value after it. The integer counts are not affected. A theory that is NaN
    // is streamed as such here, while point_json turns it into null.
    out << std::setprecision(6) << point.rate << ',' << point.blocks << ',' << std::setprecision(8)
        << static_cast<double>(point.theory) << ',' << static_cast<double>(point.failed()) / n << ','
        << failed.low << ',' << failed.high << ',' << static_cast<double>(point.uncorrectable) / n << ','
        << static_cast<double>(point.miscorrected) / n << ',' << static_cast<double>(point.beyond_capacity) / n
        << ',' << point.uncorrectable << ',' << point.miscorrected << ',' << point.beyond_capacity << ','
        << point.wrong_decodings << '\n';
}

// Behind the inner code (--channel conv) the third column is its decoder's bit error rate.
void write_soft_curve_csv_header(std::ostream &out, bool concatenated) {
    // One prefix is chosen here and the five columns per decoder are then generated, so the order
    // hard, gmd, soft in the loop below fixes the layout that write_soft_curve_csv_row has to
    // follow.
    out << (concatenated ? "ebn0_db,blocks,inner_bit_error_rate" : "ebn0_db,blocks,hard_theory");
    for (const char *decoder : {"hard", "gmd", "soft"})
        out << ',' << decoder << "_failed_fraction," << decoder << "_failed_low95," << decoder << "_failed_high95,"
            << decoder << "_uncorrectable," << decoder << "_miscorrected";
    out << '\n';
}

void write_soft_curve_csv_row(std::ostream &out, const channel::soft_curve_point &point) {
    // The third column is picked by whether inner bits were counted, while the header picks its
    // name by the channel. The two agree as long as a conv point has counted inner bits and an
    // awgn point has none. The test also keeps the division away from zero.
    out << std::setprecision(6) << point.ebn0_db << ',' << point.blocks << ',' << std::setprecision(8)
        << (point.inner_bits ? static_cast<double>(point.inner_bit_errors) / static_cast<double>(point.inner_bits)
                             : static_cast<double>(point.theory));
    // Pointers are used so that the three outcomes can be walked without copying them. The order
    // must match the decoder names in the header. All three share point.blocks as their
    // denominator.
    for (const channel::decoder_outcomes *o : {&point.hard, &point.gmd, &point.soft}) {
        const channel::interval failed = channel::wilson_interval(o->failed(), point.blocks);
        out << ',' << static_cast<double>(o->failed()) / static_cast<double>(point.blocks) << ',' << failed.low << ','
            << failed.high << ',' << o->uncorrectable << ',' << o->miscorrected;
    }
    out << '\n';
}

// The pairs in braces become a JSON object, and the ordered type keeps them in the order written
// here. JSON has no NaN, so a rate without a theory gets an explicit null and a reader can tell it
// from a theory of 0.
nlohmann::ordered_json point_json(const channel::curve_point &point, channel::curve_kind kind) {
    const channel::interval failed = channel::wilson_interval(point.failed(), point.blocks);
    const double n = static_cast<double>(point.blocks);
    const double theory = static_cast<double>(point.theory);
    return {{kind == channel::curve_kind::errors ? "byte_error_rate" : "erasure_rate", point.rate},
            {"blocks", point.blocks},
            {"theory", std::isnan(theory) ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(theory)},
            {"failed_fraction", static_cast<double>(point.failed()) / n},
            {"failed_low95", failed.low},
            {"failed_high95", failed.high},
            {"uncorrectable", point.uncorrectable},
            {"miscorrected", point.miscorrected},
            {"beyond_capacity", point.beyond_capacity},
            {"wrong_decodings", point.wrong_decodings}};
}

// What the points measured so far add up to.
struct curve_totals {
    // Starting from array() matters: a default JSON value is null, and a run interrupted before
    // its first point would then print "points": null instead of an empty list.
    nlohmann::ordered_json points = nlohmann::ordered_json::array();
    std::size_t inside = 0, compared = 0;  // rates with a theory inside the interval, with a theory
    std::uint64_t wrong = 0;               // blocks within reach not decoded to their data
};

// Describes the channel for the table's heading. Awgn and conv never get here, because run_curve
// returns from its soft branch before the call, so the last arm stands for plain errors.
std::string channel_text(const options &o) {
    char error_rate[32];
    // %g drops trailing zeros, so a rate of 0.001 reads "0.001", where std::to_string would print
    // "0.001000".
    std::snprintf(error_rate, sizeof error_rate, "%g", o.error_rate);
    return o.channel == channel::curve_kind::erasures ? "erasures, decoded with their flags"
           : o.channel == channel::curve_kind::mixed  ? "erasures with errors at " + std::string(error_rate) + " elsewhere"
                                             : "bursts of " + std::to_string(o.burst) + (o.interleave != 0 ? ", interleaved" : "");
}

// Builds the whole summary from the options and the totals. It has to be called after the CSV is
// closed and the table finished, because status is copied in as it stands and a later change would
// not show.
nlohmann::ordered_json curve_json(const options &o, std::size_t threads, std::uint64_t seed, const curve_totals &totals,
                                  int signal, int status) {
    nlohmann::ordered_json j;
    j["command"] = "curve";
    j["layout"] = layout_name(o.layout);
    j["implementation"] = rs204_implementation();
    j["threads"] = threads;
    j["seed"] = seed;
    j["blocks_per_point"] = o.blocks;
    j["burst"] = o.burst;
    j["interleave"] = o.interleave;
    j["channel"] = o.channel == channel::curve_kind::errors     ? "errors"
                   : o.channel == channel::curve_kind::erasures ? "erasures"
                   : o.channel == channel::curve_kind::mixed    ? "mixed"
                   : o.channel == channel::curve_kind::awgn     ? "awgn"
                                                                : "conv";
    // The key is present only for the conv channel. The default "1/2" must match the one in
    // run_soft_curve, or the summary would name a code other than the one measured.
    if (o.channel == channel::curve_kind::conv) j["code_rate"] = o.code_rate.value_or("1/2");
    j["error_rate"] = o.channel == channel::curve_kind::mixed ? nlohmann::ordered_json(o.error_rate) : nlohmann::ordered_json(nullptr);
    j["points"] = totals.points;
    // Null means that no rate had a theory to compare with, which differs from 0, where there were
    // theories and none fell inside. A soft curve leaves both counters at zero and so reports
    // null.
    j["theory_inside_interval"] = totals.compared != 0 ? nlohmann::ordered_json(totals.inside) : nlohmann::ordered_json(nullptr);
    j["wrong_decodings"] = totals.wrong;
    j["interrupted"] = signal != 0;
    j["signal"] = signal != 0 ? nlohmann::ordered_json(signal_name(signal)) : nlohmann::ordered_json(nullptr);
    j["exit_status"] = status;
    return j;
}

// The JSON twin of write_soft_curve_csv_row, with one nested object per decoder. Unlike the CSV,
// the key itself changes with the kind of point, so a reader finds either inner_bit_error_rate or
// hard_theory, not both.
nlohmann::ordered_json soft_point_json(const channel::soft_curve_point &point) {
    nlohmann::ordered_json j{{"ebn0_db", point.ebn0_db}, {"blocks", point.blocks}};
    if (point.inner_bits)
        j["inner_bit_error_rate"] = static_cast<double>(point.inner_bit_errors) / static_cast<double>(point.inner_bits);
    else
        j["hard_theory"] = static_cast<double>(point.theory);
    // Each pair joins a key to a pointer to that decoder's outcomes, so o is a pointer although it
    // is bound by reference. Adding a decoder here calls for the same change in the CSV header and
    // row.
    for (const auto &[name, o] : {std::pair{"hard", &point.hard}, std::pair{"gmd", &point.gmd}, std::pair{"soft", &point.soft}}) {
        const channel::interval failed = channel::wilson_interval(o->failed(), point.blocks);
        j[name] = {{"failed_fraction", static_cast<double>(o->failed()) / static_cast<double>(point.blocks)},
                   {"failed_low95", failed.low},
                   {"failed_high95", failed.high},
                   {"uncorrectable", o->uncorrectable},
                   {"miscorrected", o->miscorrected}};
    }
    return j;
}

// --channel awgn: the points in dB, three decoders each; CSV rows as they are measured, a table on
// stderr, the JSON at the end.  Returns the exit status; the files are closed by the caller.
int run_soft_curve(const options &o, rs204_layout layout, std::size_t threads, std::uint64_t seed, file &csv_file,
                   int &csv_error, nlohmann::ordered_json &points, bool &table_failed) {
    const double from = curve_from(o), to = curve_to(o);
    const bool concatenated = o.channel == channel::curve_kind::conv;
    // Built for awgn as well, where it goes unused: the measuring call below gets its address only
    // when the code is concatenated, and a null pointer otherwise.
    const channel::inner_code inner{channel::code_rate_named(o.code_rate.value_or("1/2")), o.interleave != 0};
    if (!o.quiet) {
        const std::string how = concatenated ? "the convolutional code at rate " + o.code_rate.value_or("1/2") +
                                                   (inner.interleaved ? ", interleaved" : "") +
                                                   ", max-log-MAP, Eb/N0 per RS-coded bit"
                                             : "soft bits 4 L";
        // The results of all table prints are gathered with |= rather than acted on, so a stderr
        // that cannot be written does not end the measurement. run_curve turns the flag into an
        // error status afterwards.
        table_failed |= std::fprintf(stderr,
                                     "rs204 curve (%s layout, %s, %zu thread%s, %llu blocks per point, BPSK over "
                                     "white Gaussian noise, %s, seed %llu)\n",
                                     layout_name(o.layout), rs204_implementation(), threads, threads == 1 ? "" : "s",
                                     static_cast<unsigned long long>(o.blocks), how.c_str(),
                                     static_cast<unsigned long long>(seed)) < 0;
        table_failed |= std::fprintf(stderr, "  %-8s %-12s %-12s %-12s %-12s %s\n", "Eb/N0 dB",
                                     concatenated ? "inner BER" : "hard theory", "hard", "GMD", "soft",
                                     "wrong data hard/GMD/soft") < 0;
    }
    // Handed to the measuring call so that it can ask in the middle of a point whether a signal
    // has come, and asked again below once that call returns.
    const auto stopped = [] { return caught_signal() != 0; };
    for (std::size_t index = 0; index < o.points; ++index) {
        // Levels are evenly spaced in dB with both ends included: from 4 to 8 with 5 points, index
        // 1 gives 4 + 4 * 1 / 4 = 5 and index 4 gives 8. A single point is taken apart because
        // points - 1 would make the division 0 / 0.
        const double level = o.points == 1 ? from
                                           : from + (to - from) * static_cast<double>(index) / static_cast<double>(o.points - 1);
        // Each point gets a seed of its own, derived from the run's seed and its index, so points
        // do not repeat one random sequence and a rerun with the same seed uses the same ones.
        // With seed 1, index 2 gets 0x2000007. The arithmetic is unsigned and simply wraps.
        const channel::soft_curve_point point = channel::measure_soft_curve_point(
            layout, level, o.blocks, seed + 0x1000003ULL * index, threads, stopped, concatenated ? &inner : nullptr);
        // The test comes before anything is written, since an interrupted call may have measured
        // fewer blocks than asked and its figures would not stand beside the others.
        if (stopped()) break;
        std::ostringstream row;
        write_soft_curve_csv_row(row, point);
        // After the first failure no more rows are tried, which keeps the errno that explains it.
        // The loop goes on, so the table and the JSON still get the remaining points.
        if (csv_error == 0) csv_error = write_all(csv_file.fd(), row.str());
        points.push_back(soft_point_json(point));
        const double n = static_cast<double>(point.blocks);
        if (!o.quiet)
            table_failed |=
                std::fprintf(stderr, "  %-8.3f %-12.4e %-12.4e %-12.4e %-12.4e %llu/%llu/%llu\n", level,
                             concatenated
                                 ? static_cast<double>(point.inner_bit_errors) / static_cast<double>(point.inner_bits)
                                 : static_cast<double>(point.theory),
                             static_cast<double>(point.hard.failed()) / n, static_cast<double>(point.gmd.failed()) / n,
                             static_cast<double>(point.soft.failed()) / n,
                             static_cast<unsigned long long>(point.hard.miscorrected),
                             static_cast<unsigned long long>(point.gmd.miscorrected),
                             static_cast<unsigned long long>(point.soft.miscorrected)) < 0;
    }
    const int signal = caught_signal();
    // A signal takes precedence over success and is encoded in the status, so that the calling
    // shell or script can see which one it was.
    return signal != 0 ? exit_signal_base + signal : exit_ok;
}

// The JSON summary to its file, when one was asked for; returns the status, an error if it
// could not be written.
int write_curve_json(const options &o, file &json_file, const nlohmann::ordered_json &j, int status) {
    // A negative descriptor means that no JSON report was opened, and the status passes through
    // unchanged.
    if (json_file.fd() < 0) return status;
    // The file is closed even when the write failed, and both results count, because some write
    // errors only appear at close. The write's errno is preferred in the message, as it came
    // first.
    const int error = write_all(json_file.fd(), j.dump(2) + "\n");
    const int closed = json_file.close();
    if (error != 0 || closed != 0) {
        print_error("cannot write the JSON summary to '" + o.json + "': " + std::strerror(error != 0 ? error : closed));
        // Only a success is turned into an error. A status that already tells of a signal or an
        // earlier failure is kept; the same rule holds throughout run_curve.
        if (status == exit_ok) status = exit_error;
    }
    return status;
}

}  // namespace

int run_curve(const options &o) {
    const rs204_layout layout = engine_layout(o.layout);
    // Each thread holds a chunk's buffers (about 0.6 MB): memory stays bounded whatever --threads says.
    const std::size_t threads = std::min<std::size_t>(o.threads, curve_threads_at_most);
    std::uint64_t seed;
    if (o.seed) {
        // A given seed makes the run repeatable. A drawn one is used in the same way and is shown
        // in the table heading and the JSON, so that run can be repeated too.
        seed = *o.seed;
    } else {
        std::random_device device;
        // The device yields 32 bits at a time, so two draws fill the 64-bit seed. The cast comes
        // before the shift, as shifting a 32-bit value by 32 is undefined.
        seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }
    file json_file, csv_file;
    try {
        // The JSON report is opened first and the clash over stdout is tested before the CSV is
        // opened. An empty output option means stdout, just as "-" does, hence both forms in the
        // test.
        if (!o.json.empty()) json_file = open_report(o.json, "JSON summary");
        if (o.json == "-" && (o.output.empty() || o.output == "-"))
            throw usage_error("--json - needs stdout, which carries the CSV; name a file for one of them");
        csv_file = open_report(o.output.empty() ? "-" : o.output, "curve CSV");
    } catch (const usage_error &e) {
        print_error(e.what());
        return exit_error;
    }
    // A signal ends the run after the points measured before it, written whole; the point it cut
    // short is not written.
    catch_interrupts(-1);
    // The header is built in memory and written in one go, like the rows later. Its result starts
    // csv_error, so when the header fails no row is tried after it.
    std::ostringstream header;
    const bool soft_curve = o.channel == channel::curve_kind::awgn || o.channel == channel::curve_kind::conv;
    if (soft_curve)
        write_soft_curve_csv_header(header, o.channel == channel::curve_kind::conv);
    else
        write_curve_csv_header(header, o.channel);
    int csv_error = write_all(csv_file.fd(), header.str());
    if (soft_curve) {
        curve_totals totals;
        bool table_failed = false;
        // Only totals.points is filled by this call. The counters for theory and wrong decodings
        // stay at zero, and curve_json reports them as null and 0.
        int status = run_soft_curve(o, layout, threads, seed, csv_file, csv_error, totals.points, table_failed);
        const int signal = caught_signal();
        // The close sits in the initialiser so that it runs whatever csv_error holds. It comes
        // before the JSON is built, which lets exit_status include a CSV that failed at the last
        // moment.
        if (const int closed = csv_file.close(); csv_error != 0 || closed != 0) {
            print_error("cannot write the curve to '" + csv_file.name() + "': " + std::strerror(csv_error != 0 ? csv_error : closed));
            if (status == exit_ok) status = exit_error;
        }
        if (signal != 0)
            print_error(std::string("interrupted by ") + signal_name(signal) + ": the " + std::to_string(totals.points.size()) +
                        " points measured before it were written");
        if (table_failed && status == exit_ok) status = exit_error;
        return write_curve_json(o, json_file, curve_json(o, threads, seed, totals, signal, status), status);
    }

    channel::curve_channel how;
    how.channel.burst = o.burst;
    how.interleaved = o.interleave != 0;
    how.kind = o.channel;
    how.error_rate = o.error_rate;
    bool table_failed = false;
    if (!o.quiet) {
        table_failed |= std::fprintf(stderr, "rs204 curve (%s layout, %s, %zu thread%s, %llu blocks per point, %s, seed %llu)\n",
                     layout_name(o.layout), rs204_implementation(), threads, threads == 1 ? "" : "s",
                     static_cast<unsigned long long>(o.blocks), channel_text(o).c_str(),
                     static_cast<unsigned long long>(seed)) < 0;
        table_failed |= std::fprintf(stderr, "  %-10s %-12s %-12s %-25s %s\n", "rate", "theory", "failed", "95% interval",
                                     "uncorr/miscorr") < 0;
    }
    std::size_t index = 0;
    curve_totals totals;
    // The rates come from log_spaced, unlike the even steps in dB of the soft curve, because byte
    // and erasure rates are compared across powers of ten.
    const std::vector<double> rates = channel::log_spaced(curve_from(o), curve_to(o), o.points);
    const auto stopped = [] { return caught_signal() != 0; };
    for (const double rate : rates) {
        // The seed follows the point's place in the sweep, as in run_soft_curve. The index is
        // advanced in the argument itself, so each rate must make this call exactly once.
        const channel::curve_point point =
            channel::measure_curve_point(layout, how, rate, o.blocks, seed + 0x1000003ULL * index++, threads, stopped);
        if (stopped()) break;
        std::ostringstream row;
        write_curve_csv_row(row, point);
        if (csv_error == 0) csv_error = write_all(csv_file.fd(), row.str());
        totals.points.push_back(point_json(point, o.channel));
        const channel::interval failed = channel::wilson_interval(point.failed(), point.blocks);
        const double theory = static_cast<double>(point.theory);
        const bool known = !std::isnan(theory);
        // The test for known comes first because NaN compares false with everything, and a rate
        // without a theory would otherwise look like one outside. With an interval of 0.010 to
        // 0.014, a theory of 0.012 is within and 0.015 is not.
        const bool within = known && theory >= failed.low && theory <= failed.high;
        // Each bool adds 0 or 1, so inside can never exceed compared.
        totals.compared += known;
        totals.inside += within;
        totals.wrong += point.wrong_decodings;
        // The star marks a rate whose theory exists and lies outside the interval; one without a
        // theory gets blanks. About one rate in twenty may fall outside a 95% interval by chance,
        // so a star leaves the exit status alone.
        if (!o.quiet)
            table_failed |= std::fprintf(stderr, "  %-10.3e %-12s %-12.4e [%.3e, %.3e]%s %llu/%llu\n", rate,
                         known ? format_rate(theory).c_str() : "n/a",
                         static_cast<double>(point.failed()) / static_cast<double>(point.blocks), failed.low,
                         failed.high, !known || within ? "  " : " *", static_cast<unsigned long long>(point.uncorrectable),
                         static_cast<unsigned long long>(point.miscorrected)) < 0;
    }
    const int signal = caught_signal();
    int status = signal != 0 ? exit_signal_base + signal : exit_ok;
    const std::size_t measured = totals.points.size();
    if (const int closed = csv_file.close(); csv_error != 0 || closed != 0) {
        print_error("cannot write the curve to '" + csv_file.name() + "': " + std::strerror(csv_error != 0 ? csv_error : closed));
        if (status == exit_ok) status = exit_error;
    }
    // Left out when no rate had a theory, as the line would then read "0 of 0".
    if (!o.quiet && totals.compared != 0)
        table_failed |= std::fprintf(stderr, "  theory inside the 95%% interval at %zu of %zu rates (* = outside)\n",
                                     totals.inside, totals.compared) < 0;
    if (signal != 0)
        print_error(std::string("interrupted by ") + signal_name(signal) + ": the " + std::to_string(measured) +
                    " points measured before it were written");
    if (table_failed && status == exit_ok) status = exit_error;
    // Here the decoder missed blocks it must be able to correct, so a run that was otherwise a
    // success ends as an error. An error costs two units and an erasure one: 4 erasures with 6
    // errors make 4 + 12 = 16 and count, while 5 with 6 make 17 and do not. Plain errors reach the
    // same limit at 8 bytes.
    if (totals.wrong != 0) {
        print_error(std::to_string(totals.wrong) + (o.channel == channel::curve_kind::errors ? " blocks with at most 8 changed bytes"
                                                                              : " blocks within e + 2f <= 16") +
                    " were not decoded to their data");
        if (status == exit_ok) status = exit_error;
    }
    return write_curve_json(o, json_file, curve_json(o, threads, seed, totals, signal, status), status);
}

}  // namespace rs204::cli
