// SPDX-License-Identifier: MIT
// The tool's command line: what each command takes, declared once, checked as it is parsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "rs204/rs204.h"
#include "curve.h"
#include "vocabulary.h"

namespace CLI {
class App;  // the parser, included only where the options are declared
}

namespace rs204::cli {

struct options {
    std::string input = "-", output = "-";
    layout_choice layout = layout_choice::native;
    std::size_t threads = 1;
    std::string json;
    bool quiet = false;
    std::optional<bool> progress;  // --progress, --no-progress; by default on a terminal only
    bool force = false;  // replace existing output files
    std::size_t interleave = 0;  // 0 or 12
    // decode, check
    bool keep_parity = false, strip = false, keep_partial = false, no_resync = false;
    // decode marks the packets of uncorrectable blocks unless --no-mark-tei (or --strip): resolved
    // from the two flags by cross_check
    bool mark_tei = false, mark_tei_given = false, no_mark_tei = false;
    bool soft = false;  // the input is soft bits, 1632 per block (corrupt --channel awgn writes them)
    std::size_t lost_after = 3;
    std::string log;
    bool log_all = false;
    double stats_interval = 0;
    std::string erasures;  // the erasure map: one flag per input byte
    int erasure_margin = 2;  // checks a decoding with flags leaves unused
    // encode, decode, check
    bool any_payload = false;  // records need not be transport packets (0x47 first)
    bool energy_dispersal = false;  // packets scrambled before encoding, descrambled after decoding
    // corrupt, curve
    std::optional<double> rate;
    std::optional<std::size_t> per_block;
    std::size_t burst = 1;
    std::optional<std::uint64_t> seed;
    std::optional<double> erasure_rate;  // corrupt: the erasure channel
    std::optional<double> ebn0;          // corrupt --channel awgn: Eb/N0 in dB
    std::string erasures_out;            // corrupt: where its flags go
    // curve
    std::uint64_t blocks = 200000;
    std::size_t points = 14;
    std::optional<double> from, to;  // default 1e-3 .. 6e-2, or 5.5 .. 7.5 dB with --channel awgn
    channel::curve_kind channel = channel::curve_kind::errors;
    std::optional<std::string> code_rate;  // curve --channel conv: the inner code's rate (default 1/2)
    double error_rate = 1e-2;  // mixed: the byte error rate beside the erasures
};

// The curve's range: --from and --to, or their defaults for the channel.
inline double curve_from(const options &o) {
    return o.from.value_or(o.channel == channel::curve_kind::awgn   ? 5.5
                           : o.channel == channel::curve_kind::conv ? 1.6
                                                                    : 1e-3);
}
inline double curve_to(const options &o) {
    return o.to.value_or(o.channel == channel::curve_kind::awgn   ? 7.5
                         : o.channel == channel::curve_kind::conv ? 2.4
                                                                  : 6e-2);
}

// Declares the options of one command on its subcommand.
void declare_stream_command(CLI::App &sub, command what, options &o);
void declare_curve_command(CLI::App &sub, options &o);

// Checks that depend on several options, and settles those whose default depends on others
// (mark_tei); returns an error message or "".
std::string cross_check(command what, options &o);
std::string cross_check_curve(const options &o);

// Running one command; each returns the process's exit status.
int run_job(command what, const options &o);  // encode, decode, check, corrupt (job.cpp)
int run_curve(const options &o);              // run_curve.cpp

}  // namespace rs204::cli
