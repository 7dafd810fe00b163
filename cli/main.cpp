// rs204: protects, checks, repairs and tests streams of 188-byte transport-stream packets with the
// (204, 188) Reed-Solomon code.  This file holds the command line and the running of one command.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>

#include <CLI/CLI.hpp>

#include "batch_work.h"
#include "curve.h"
#include "error_statistics.h"
#include "pipeline.h"
#include "record_reader.h"
#include "rs204/rs204.h"
#include "streams.h"
#include "summary.h"


namespace {

using namespace rs204::cli;
using clock_type = std::chrono::steady_clock;

struct options {
    std::string input = "-", output = "-";
    std::string layout = "native";
    std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
    std::string json;
    bool quiet = false;
    // decode
    bool keep_parity = false, mark_tei = false;
    // corrupt
    double rate = -1;
    std::size_t per_block = 0, burst = 1;
    std::optional<std::uint64_t> seed;
    // curve
    std::uint64_t blocks = 0;
    std::size_t points = 14;
    double from = 1e-3, to = 6e-2;
};

rs204_layout layout_of(const std::string &name) { return name == "conventional" ? RS204_CONVENTIONAL : RS204_NATIVE; }

std::uint64_t fresh_seed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

void print_error(const std::string &message) { std::fprintf(stderr, "rs204: %s\n", message.c_str()); }

// Writes the JSON summary where --json says; returns false (after saying why) if it cannot.
bool write_json(const std::string &target, const nlohmann::ordered_json &json) {
    if (target.empty()) return true;
    const std::string text = json.dump(2) + "\n";
    if (target == "-") {
        const int error = write_all(STDOUT_FILENO, reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
        if (error == 0) return true;
        if (error != EPIPE) print_error(std::string("cannot write the JSON summary to stdout: ") + std::strerror(error));
        return false;
    }
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (file) return true;
    print_error("cannot write the JSON summary to '" + target + "': " + std::strerror(errno));
    return false;
}

// Shows a progress line on a terminal at most twice a second, and clears it at the end.
class progress_line {
  public:
    progress_line(bool enabled, command what, clock_type::time_point start)
        : enabled_(enabled), what_(what), start_(start), last_(start) {}
    void update(const tally &totals, std::size_t record_bytes) {
        const clock_type::time_point now = clock_type::now();
        if (!enabled_ || now - last_ < std::chrono::milliseconds(500)) return;
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        std::fprintf(stderr, "\r\033[K  %llu %s, %llu uncorrectable, %.1f MB/s",
                     static_cast<unsigned long long>(totals.records), record_name(what_),
                     static_cast<unsigned long long>(totals.uncorrectable),
                     static_cast<double>(totals.records * record_bytes) / 1e6 / seconds);
        shown_ = true;
    }
    void clear() {
        if (shown_) std::fprintf(stderr, "\r\033[K");
        shown_ = false;
    }

  private:
    bool enabled_;
    command what_;
    clock_type::time_point start_, last_;
    bool shown_ = false;
};

// Runs that succeed but look like a mistake: empty input, or blocks none of which decodes, which is
// what blocks of the other layout (or not protected at all) give.
std::string advice_on(command what, const std::string &layout, const tally &totals) {
    if (totals.records == 0) return "the input is empty: no " + std::string(record_name(what)) + " were processed";
    const bool decodes = what == command::decode || what == command::check;
    if (decodes && totals.records >= 8 && totals.uncorrectable == totals.records)
        return "no block could be decoded: are these 204-byte blocks of the " + layout + " layout? (--layout " +
               (layout == "native" ? "conventional" : "native") + " reads the other one)";
    return "";
}

int run_stream_command(command what, const options &o) {
    const rs204_layout layout = layout_of(o.layout);
    run_report report;
    report.what = what;
    report.layout = o.layout;
    report.implementation = rs204_implementation();
    report.threads = o.threads;
    report.input = o.input.empty() ? "-" : o.input;
    report.output = what == command::check ? "" : (o.output.empty() ? "-" : o.output);
    report.mark_tei = what == command::decode && o.mark_tei;

    const auto finish = [&](bool print_summary) {
        if (print_summary && !o.quiet) std::fputs(summary_text(report).c_str(), stderr);
        if (!report.error.empty()) print_error(report.error);
        if (!report.warning.empty()) print_error(report.warning);
        const bool json_written = write_json(o.json, summary_json(report));
        return json_written ? report.status() : static_cast<int>(exit_error);
    };

    if (what == command::corrupt) {
        channel_config channel;
        if (o.rate >= 0) {
            channel.kind = channel_config::mode::rate;
            channel.rate = o.rate;
        } else {
            channel.kind = channel_config::mode::per_block;
            channel.per_block = o.per_block;
        }
        channel.burst = o.burst;
        channel.seed = o.seed ? *o.seed : fresh_seed();
        report.channel = channel;
    }

    stream in, out;
    try {
        in = open_input(o.input);
        if (what != command::check) {
            out = open_output(o.output, in);
            if (o.json == "-" && out.fd() == STDOUT_FILENO)
                throw usage_error("--json - needs stdout, which carries the output; name a file for one of them");
        }
    } catch (const usage_error &e) {
        report.error = e.what();
        return finish(false);
    }

    const std::size_t in_record = what == command::encode ? RS204_PACKET_BYTES : RS204_BLOCK_BYTES;
    pipeline_shape shape;
    shape.workers = o.threads;
    shape.output_record_bytes = what == command::check    ? 0
                                : what == command::encode ? std::size_t{RS204_BLOCK_BYTES}
                                : what == command::corrupt || o.keep_parity ? std::size_t{RS204_BLOCK_BYTES}
                                                                            : std::size_t{RS204_PACKET_BYTES};

    const decode_options decoding{layout, o.keep_parity, o.mark_tei};
    const channel_config channel = report.channel.value_or(channel_config{});
    const process_function process = [&](std::span<std::uint8_t> records_in, std::span<std::uint8_t> records_out,
                                         std::size_t n, std::uint64_t first, tally &counts) {
        switch (what) {
        case command::encode: encode_batch(layout, records_in, records_out, n); break;
        case command::decode: decode_batch(decoding, records_in, records_out, n, counts); break;
        case command::check: check_batch(layout, records_in, n, counts); break;
        case command::corrupt: corrupt_batch(channel, records_in, records_out, n, first, counts); break;
        }
    };
    const int out_fd = out.fd();
    const write_function write = [out_fd](const std::uint8_t *bytes, std::size_t length) {
        return write_all(out_fd, bytes, length);
    };

    const clock_type::time_point start = clock_type::now();
    progress_line progress(!o.quiet && ::isatty(STDERR_FILENO) == 1, what, start);
    cancellable_reader source(in.fd());
    record_reader reader(in_record, source.source());
    const pipeline_result result = run_pipeline(
        shape, reader, process, write, [&](const tally &totals) { progress.update(totals, in_record); },
        [&] { source.cancel(); });
    progress.clear();

    report.totals = result.totals;
    report.bytes_out = result.bytes_out;
    report.bytes_in = result.totals.records * in_record;
    report.seconds = std::chrono::duration<double>(clock_type::now() - start).count();

    if (result.write_error != 0) {
        report.error = result.write_error == EPIPE
                           ? "output closed (broken pipe)"
                           : "cannot write '" + out.name() + "': " + std::strerror(result.write_error);
        if (result.write_error != EPIPE) return finish(true);
        // A closed pipe downstream is a normal way to stop a stream tool: no message.
        if (o.json != "-") write_json(o.json, summary_json(report));
        return exit_error;
    }

    if (reader.current() == record_reader::state::error) {
        report.error = "cannot read '" + in.name() + "' at offset " + std::to_string(reader.bytes_consumed()) +
                       ": " + std::strerror(reader.error_code());
    } else if (const std::optional<partial_record> partial = reader.trailing_partial()) {
        report.partial = partial;
        report.bytes_in += partial->length;
        report.error = "input ends with a partial " + std::string(what == command::encode ? "packet" : "block") +
                       ": " + std::to_string(partial->length) + " bytes at offset " +
                       std::to_string(partial->offset) + " (the " + std::to_string(result.totals.records) +
                       " whole " + record_name(what) + " before it were processed)";
    }
    if (const int close_error = out.close(); close_error != 0 && report.error.empty())
        report.error = "cannot write '" + out.name() + "': " + std::strerror(close_error);
    if (report.error.empty()) report.warning = advice_on(what, o.layout, result.totals);
    return finish(true);
}

int run_curve(const options &o) {
    const rs204_layout layout = layout_of(o.layout);
    const std::uint64_t seed = o.seed ? *o.seed : fresh_seed();
    std::ofstream file;
    if (!o.output.empty() && o.output != "-") {
        file.open(o.output, std::ios::binary | std::ios::trunc);
        if (!file) {
            print_error("cannot open '" + o.output + "' for writing: " + std::strerror(errno));
            return exit_error;
        }
    }
    std::ostream &csv = file.is_open() ? static_cast<std::ostream &>(file) : std::cout;
    write_curve_csv_header(csv);
    if (!o.quiet)
        std::fprintf(stderr, "rs204 curve (%s layout, %s, %zu threads, %llu blocks per point, seed %llu)\n",
                     o.layout.c_str(), rs204_implementation(), o.threads,
                     static_cast<unsigned long long>(o.blocks), static_cast<unsigned long long>(seed));
    if (!o.quiet)
        std::fprintf(stderr, "  %-10s %-12s %-12s %-25s %s\n", "rate", "theory", "failed", "95% interval",
                     "uncorr/miscorr");
    std::size_t inside = 0, index = 0;
    std::uint64_t wrong = 0;
    const std::vector<double> rates = log_spaced(o.from, o.to, o.points);
    for (const double rate : rates) {
        const curve_point point = measure_curve_point(layout, rate, o.blocks, seed + 0x1000003ULL * index++, o.threads);
        write_curve_csv_row(csv, point);
        const interval failed = wilson_interval(point.failed(), point.blocks);
        const double theory = static_cast<double>(point.theory);
        const bool within = theory >= failed.low && theory <= failed.high;
        inside += within;
        wrong += point.wrong_decodings;
        if (!o.quiet)
            std::fprintf(stderr, "  %-10.3e %-12.4e %-12.4e [%.3e, %.3e]%s %llu/%llu\n", rate, theory,
                         static_cast<double>(point.failed()) / static_cast<double>(point.blocks), failed.low,
                         failed.high, within ? "  " : " *", static_cast<unsigned long long>(point.uncorrectable),
                         static_cast<unsigned long long>(point.miscorrected));
    }
    csv.flush();
    if (!csv) {
        print_error("cannot write the curve: " + std::string(std::strerror(errno)));
        return exit_error;
    }
    if (!o.quiet)
        std::fprintf(stderr, "  theory inside the 95%% interval at %zu of %zu rates (* = outside)\n", inside,
                     rates.size());
    if (wrong != 0) {
        print_error(std::to_string(wrong) + " blocks with at most 8 changed bytes were not decoded to their data");
        return exit_error;
    }
    return exit_ok;
}

void add_common(CLI::App &sub, options &o, bool has_output) {
    sub.add_option("IN", o.input, "input file, - or none for stdin");
    if (has_output) sub.add_option("OUT", o.output, "output file, - or none for stdout");
    sub.add_option("--layout", o.layout, "native (the reference codec's blocks) or conventional")
        ->check(CLI::IsMember({"native", "conventional"}))
        ->capture_default_str();
    sub.add_option("--threads", o.threads, "worker threads (default: all cores)")
        ->check(CLI::Range(std::size_t{1}, std::size_t{1024}))
        ->capture_default_str();
    sub.add_option("--json", o.json, "write a JSON summary to FILE, or to stdout with -");
    sub.add_flag("--quiet,-q", o.quiet, "no summary on stderr (errors are still reported)");
    sub.set_version_flag("--version", std::string("rs204 ") + rs204_version());
}

}  // namespace

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN);  // a closed pipe shows up as EPIPE and ends the run quietly
    options o;
    CLI::App app{"rs204: protect, check, repair and test streams of 188-byte transport-stream packets\n"
                 "with the (204, 188) Reed-Solomon code.  Exit status: 0 all blocks clean or corrected,\n"
                 "2 some block uncorrectable, 1 an error."};
    app.set_version_flag("--version", std::string("rs204 ") + rs204_version());
    app.require_subcommand(1);

    CLI::App *encode = app.add_subcommand("encode", "188-byte packets in, 204-byte blocks out");
    add_common(*encode, o, true);
    CLI::App *decode = app.add_subcommand("decode", "204-byte blocks in, their corrected 188 data bytes out");
    add_common(*decode, o, true);
    decode->add_flag("--keep-parity", o.keep_parity, "write the corrected 204-byte blocks instead");
    decode->add_flag("--mark-tei", o.mark_tei,
                     "set the transport_error_indicator (bit 0x80 of byte 1) of an uncorrectable block "
                     "that starts with the sync byte 0x47");
    CLI::App *check = app.add_subcommand("check", "decode 204-byte blocks and report only the summary");
    add_common(*check, o, false);
    CLI::App *corrupt = app.add_subcommand("corrupt", "change bytes of 204-byte blocks at random (a test channel)");
    add_common(*corrupt, o, true);
    CLI::Option *rate = corrupt->add_option("--rate", o.rate, "change each byte with probability P")
                            ->check(CLI::Range(0.0, 1.0));
    CLI::Option *per_block = corrupt->add_option("--per-block", o.per_block, "change exactly N bytes of every block")
                                 ->check(CLI::Range(std::size_t{0}, std::size_t{204}));
    rate->excludes(per_block);
    corrupt->add_option("--burst", o.burst, "errors in runs of L consecutive bytes")
        ->check(CLI::Range(std::size_t{1}, std::size_t{204}))
        ->capture_default_str();
    corrupt->add_option("--seed", o.seed, "seed of the channel (default: a fresh one, reported)");

    CLI::App *curve = app.add_subcommand(
        "curve", "measure uncorrectable and miscorrected blocks against byte error rate; CSV out");
    curve->add_option("OUT", o.output, "CSV file, - or none for stdout");
    curve->add_option("--layout", o.layout, "native or conventional")
        ->check(CLI::IsMember({"native", "conventional"}))
        ->capture_default_str();
    curve->add_option("--threads", o.threads, "threads (default: all cores)")
        ->check(CLI::Range(std::size_t{1}, std::size_t{1024}));
    o.blocks = 200000;
    curve->add_option("--blocks", o.blocks, "blocks per rate")->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1} << 40))
        ->capture_default_str();
    curve->add_option("--points", o.points, "rates measured")->check(CLI::Range(std::size_t{1}, std::size_t{1000}))
        ->capture_default_str();
    curve->add_option("--from", o.from, "lowest byte error rate")->check(CLI::Range(1e-9, 1.0))->capture_default_str();
    curve->add_option("--to", o.to, "highest byte error rate")->check(CLI::Range(1e-9, 1.0))->capture_default_str();
    curve->add_option("--seed", o.seed, "seed (default: a fresh one, reported)");
    curve->add_flag("--quiet,-q", o.quiet, "no table on stderr");
    curve->set_version_flag("--version", std::string("rs204 ") + rs204_version());

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        const int code = app.exit(e);
        return code == 0 ? exit_ok : exit_error;
    }

    if (corrupt->parsed() && rate->count() == 0 && per_block->count() == 0) {
        print_error("corrupt needs --rate P or --per-block N");
        return exit_error;
    }
    if (curve->parsed()) return run_curve(o);
    const command what = encode->parsed()   ? command::encode
                         : decode->parsed() ? command::decode
                         : check->parsed()  ? command::check
                                            : command::corrupt;
    return run_stream_command(what, o);
}
