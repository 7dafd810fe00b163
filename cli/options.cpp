// SPDX-License-Identifier: MIT
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "conv_channel.h"
#include "usable_cpus.h"


namespace rs204::cli {

namespace {

// %g keeps six significant digits and drops trailing zeros: 0.06 is shown as 0.06, 86400 as 86400
// and 1e-9 as 1e-09.
std::string shown(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The help shows each option with a plain metavariable (N, P, FILE, the choices) and its range in
// words, so the validators below carry no description of their own for CLI11 to print.

// A finite decimal number from low to high; CLI11 puts the option's name before the message.
CLI::Validator number_from(double low, double high) {
    // CLI11 takes an empty string from a validator as acceptance and anything else as the reason
    // for refusal. The bounds are captured by value, since the function runs at parse time, long
    // after this call has returned.
    return CLI::Validator(
        [low, high](std::string &text) -> std::string {
            char *end = nullptr;
            errno = 0;
            const double value = std::strtod(text.c_str(), &end);
            // The end pointer refuses trailing text such as 5dB, and ERANGE refuses what a double
            // cannot hold, such as 1e999. strtod also reads nan and inf; these must be stopped
            // here because a NaN would pass both comparisons below.
            if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(value))
                return "'" + text + "' is not a finite number";
            if (value < low || value > high) return "'" + text + "' is outside " + shown(low) + " .. " + shown(high);
            return "";
        },
        "");
}

// A whole number from low to high, written with digits only (no sign, so -5 never wraps).
CLI::Validator whole_from(std::uint64_t low, std::uint64_t high) {
    return CLI::Validator(
        [low, high](std::string &text) -> std::string {
            // The digits are checked first because strtoull by itself skips leading spaces and
            // accepts a sign.
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
                return "'" + text + "' is not a whole number";
            errno = 0;
            const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
            // An overflow returns the largest value, so errno has to be tested as well: with high
            // at UINT64_MAX, as for --seed, 18446744073709551616 would otherwise pass as 2^64-1.
            if (errno == ERANGE || value < low || value > high)
                return "'" + text + "' is outside " + std::to_string(low) + " .. " + std::to_string(high);
            return "";
        },
        "");
}

// One of the named choices, in their order: the text becomes its value's number, which CLI11 then
// converts to the option's type; anything else is refused naming the choices.
template <typename Value>
CLI::Validator one_of(std::vector<std::pair<std::string, Value>> choices) {
    // The list reads as a sentence: three choices give "native, conventional or auto", two give
    // "native or conventional", and a single one stands alone because i == 0 is tested first.
    std::string listed;
    for (std::size_t i = 0; i < choices.size(); ++i)
        listed += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i].first;
    // Both captures are copies, as the option keeps the validator after the arguments of one_of
    // are gone.
    return CLI::Validator(
        [choices, listed](std::string &text) -> std::string {
            for (const auto &[name, value] : choices) {
                if (text == name) {
                    // The text itself is rewritten, so this validator has to be attached with
                    // transform: check tests a value without changing it, and the conversion would
                    // then meet the name instead of the number.
                    text = std::to_string(static_cast<long long>(value));
                    return "";
                }
            }
            return "'" + text + "' is not " + listed;
        },
        "");
}

const std::vector<std::pair<std::string, layout_choice>> layouts_with_auto = {
    {"native", layout_choice::native}, {"conventional", layout_choice::conventional}, {"auto", layout_choice::automatic}};
// encode, corrupt and curve use this list, so there auto is refused with "'auto' is not native or
// conventional" instead of reaching code that has no verdict to settle it.
const std::vector<std::pair<std::string, layout_choice>> layouts = {{"native", layout_choice::native},
                                                                    {"conventional", layout_choice::conventional}};

void declare_layout(CLI::App &sub, options &o, bool automatic) {
    sub.add_option("--layout", o.layout,
                   automatic ? "native (the default: the reference codec's blocks), conventional, or auto (picked "
                               "from the first blocks, and said)"
                             : "native (the default: the reference codec's blocks) or conventional")
        ->transform(one_of(automatic ? layouts_with_auto : layouts))
        ->type_name(automatic ? "native|conventional|auto" : "native|conventional");
}

void declare_threads(CLI::App &sub, options &o) {
    // The default is stored before parsing, so a --threads on the command line overwrites it. The
    // range check applies to text that was given, not to this value.
    o.threads = channel::usable_cpus();
    sub.add_option("--threads", o.threads,
                   "worker threads, 1 .. 1024 (default: the CPUs the tool may run on; memory stays bounded whatever the number)")
        ->check(whole_from(1, 1024))
        ->type_name("N");
}

void declare_force(CLI::App &sub, options &o) {
    sub.add_flag("--force,-f", o.force, "replace output files that exist (each output is written beside its path "
                                        "and renamed over it at the end)");
}

void declare_seed(CLI::App &sub, options &o) {
    sub.add_option("--seed", o.seed, "seed of the channel, 0 .. 2^64-1 (default: a fresh one, reported)")
        ->check(whole_from(0, UINT64_MAX))
        ->type_name("S");
}

void declare_interleave(CLI::App &sub, options &o, const char *what) {
    // 12 is the one depth accepted. The field therefore works as a switch too: the checks below
    // and the job compare it with 0 to learn whether interleaving was asked for.
    sub.add_option("--interleave", o.interleave, what)
        ->transform(one_of<std::size_t>({{"12", 12}}))
        ->type_name("12");
}

}  // namespace

// Options that a command does not declare are refused by the parser and keep their initial values
// in o. That lets cross_check test fields such as strip or soft without first asking which command
// it has.
void declare_stream_command(CLI::App &sub, command what, options &o) {
    const bool writes = what != command::check;
    const bool decodes = what == command::decode || what == command::check;
    // Names without dashes are positional and are filled in the order of declaration, so IN has to
    // come before OUT. check declares no OUT, and a second path given to it is a parse error.
    sub.add_option("IN", o.input, "input file, - or none for stdin")->type_name("FILE");
    if (writes) sub.add_option("OUT", o.output, "output file, - or none for stdout")->type_name("FILE");
    declare_layout(sub, o, decodes);
    declare_threads(sub, o);
    sub.add_option("--json", o.json, "write a JSON summary to FILE, or to stdout with -")->type_name("FILE");
    sub.add_flag("--quiet,-q", o.quiet, "no summary on stderr (errors are still reported)");
    // Both callbacks write the same field and run only when their flag is given. With neither, the
    // field keeps its initial value, which leaves room for the default described under
    // --no-progress.
    sub.add_flag_callback("--progress", [&o] { o.progress = true; },
                          "show the progress line on stderr even with --quiet or when stderr is no terminal (then "
                          "one line per update)");
    sub.add_flag_callback("--no-progress", [&o] { o.progress = false; },
                          "no progress line (the default shows one when stderr is a terminal, without --quiet)");
    declare_force(sub, o);
    switch (what) {
    case command::encode:
        declare_interleave(sub, o, "interleave the blocks (depth 12, 17-byte cells) after encoding; 11 blocks "
                                   "longer, to flush the interleaver");
        // The same field is declared again for decode and check, with another meaning: here it
        // drops a check on the input, there it changes how decoded packets are judged.
        sub.add_flag("--any-payload", o.any_payload,
                     "encode whatever 188-byte records come: no check that the input is a transport stream");
        sub.add_flag("--energy-dispersal", o.energy_dispersal,
                     "scramble the packets before encoding, as broadcast chains do (groups of 8, the first sync "
                     "byte of each inverted to 0xB8)");
        sub.footer("Examples:\n  rs204 encode clip.ts clip.204\n  ffmpeg ... -f mpegts - | rs204 encode --interleave 12 > "
                   "feed.204");
        break;
    case command::decode:
    case command::check:
        declare_interleave(sub, o, "de-interleave (depth 12) before decoding: the input came from encode --interleave 12");
        sub.add_flag("--no-resync", o.no_resync, "read every 204 bytes from the start as a block: no search for the phase");
        // The default in the help is read from o while declaring, so it follows a change of the
        // initial value in options. The same holds for the other defaults joined in with to_string
        // or shown.
        sub.add_option("--lost-after", o.lost_after,
                       "blocks in a row out of phase that mean the phase is lost, 1 .. 1000 (default " +
                           std::to_string(o.lost_after) + ")")
            ->check(whole_from(1, 1000))
            ->type_name("N");
        sub.add_option("--log", o.log, "write JSON Lines to FILE, or to stdout with -: one record per corrected or "
                                       "uncorrectable block, and every loss and regain of the phase")
            ->type_name("FILE");
        sub.add_flag("--log-all", o.log_all, "log every block, clean ones too");
        // The lower bound is above 0, so 0 is free to mean that no interval was given; cross_check
        // and job::log_stats_when_due both read it that way.
        sub.add_option("--stats-interval", o.stats_interval,
                       "also log counts and error rate every SECONDS, 0.01 .. 86400 (for a live feed)")
            ->check(number_from(0.01, 86400))
            ->type_name("SECONDS");
        // 1632 is 204 bytes times 8 bits, one signed byte for each bit, so a record of the input
        // is eight times as long as a block.
        sub.add_flag("--soft", o.soft,
                     "the input is soft bits, 1632 signed bytes per block (8 per byte, most significant bit first, "
                     "positive = more likely 0, magnitude the confidence), decoded by the soft decoder; read in whole "
                     "records from the start, without resynchronising; with --interleave 12 de-interleaved first, "
                     "a byte's 8 soft bits together");
        sub.add_option("--erasures", o.erasures,
                       "erasure flags: a regular FILE with one byte per input byte, nonzero = erased (up to 16 "
                       "per block corrected, e + 2f <= 16 - M with f other errors)")
            ->type_name("MAP");
        // With the default margin of 2, e + 2f may reach 14: 10 flagged bytes leave room for 2
        // other errors, as 10 + 4 = 14. With 0 and 16 flags, all 16 parity bytes go into filling
        // the erasures and none is left to show that the result is wrong.
        sub.add_option("--erasure-margin", o.erasure_margin,
                       "checks a decoding with flags must leave unused, 0 .. 16 (default 2; 0 only for maps known to "
                       "flag every error: with many flags, a map that misses errors gives wrong packets)")
            ->check(whole_from(0, 16))
            ->type_name("M");
        sub.add_flag("--any-payload", o.any_payload,
                     "the packets need not be transport packets: a decoded packet whose first byte is not 0x47 is "
                     "not counted and marked as lost");
        sub.add_flag("--energy-dispersal", o.energy_dispersal,
                     "the packets were scrambled by energy dispersal before encoding (sync byte 0xB8 every 8 "
                     "blocks): descramble them after decoding, the group phase found from the 0xB8 bytes");
        // These change what is written, so check, which writes no packets, does not have them;
        // their fields stay at their initial values there.
        if (what == command::decode) {
            sub.add_flag("--keep-parity", o.keep_parity, "write the corrected 204-byte blocks instead");
            // This records that the flag was given and is not the setting itself. cross_check
            // needs it to refuse contradictions, and works out o.mark_tei, which the job reads,
            // from --no-mark-tei.
            sub.add_flag("--mark-tei", o.mark_tei_given,
                         "flag every packet of an uncorrectable block: transport_error_indicator set (bit 0x80 of "
                         "byte 1) and the sync byte 0x47 restored (the default)");
            sub.add_flag("--no-mark-tei", o.no_mark_tei,
                         "write the packets of uncorrectable blocks as they came, unflagged (they look good)");
            sub.add_flag("--strip", o.strip, "drop the 16-byte trailers without decoding (records that are not "
                                             "protected by this code)");
            sub.add_flag("--keep-partial", o.keep_partial,
                         "copy the data bytes of a partial last block through (unmarked; still reported, exit 1)");
            sub.footer("Examples:\n  rs204 decode --json summary.json noisy.204 repaired.ts\n"
                       "  rs204 decode --layout auto --log blocks.jsonl capture.204 out.ts\n"
                       "  rs204 decode --erasures lost.map received.204 repaired.ts");
        } else {
            sub.footer("Examples:\n  rs204 check feed.204\n  receiver | rs204 check --log - --stats-interval 10 "
                       "--quiet\n  rs204 check --erasures lost.map --json - received.204");
        }
        break;
    case command::corrupt: {
        // The field and its type are shared with curve, but two of the kinds are offered here. The
        // name bytes stands for curve_kind::errors, which curve calls errors.
        sub.add_option("--channel", o.channel,
                       "bytes (the default: changed bytes as --rate, --per-block and --burst say) or awgn (BPSK over "
                       "white Gaussian noise at --ebn0: the output is each block's 1632 soft bits, int8, 4 times the "
                       "log-likelihood ratio, for decode --soft)")
            ->transform(one_of<channel::curve_kind>({{"bytes", channel::curve_kind::errors}, {"awgn", channel::curve_kind::awgn}}))
            ->type_name("bytes|awgn");
        sub.add_option("--ebn0", o.ebn0, "with --channel awgn: Eb/N0 per information bit in dB, 0 .. 20")
            ->check(number_from(0, 20))
            ->type_name("DB");
        sub.add_option("--rate", o.rate, "change each byte with probability P, 0 .. 1")
            ->check(number_from(0, 1))
            ->type_name("P");
        // The bound is the block length, since no more than 204 different bytes of a block can be
        // changed.
        sub.add_option("--per-block", o.per_block, "change exactly N bytes of every block, 0 .. 204 (not with --rate)")
            ->check(whole_from(0, RS204_BLOCK_BYTES))
            ->type_name("N");
        // A run length says nothing about how many errors there are, so --burst alone is not
        // enough: cross_check still asks for a rate or a count.
        sub.add_option("--burst", o.burst, "errors in runs of L consecutive bytes, 1 .. 204 (default " +
                                               std::to_string(o.burst) + "; with --rate, runs go on into the next block)")
            ->check(whole_from(1, RS204_BLOCK_BYTES))
            ->type_name("L");
        sub.add_option("--erasure-rate", o.erasure_rate,
                       "also erase each byte with probability R, 0 .. 1: a random value, flagged in --erasures-out")
            ->check(number_from(0, 1))
            ->type_name("R");
        // cross_check makes this option necessary with --erasure-rate, and refuses - because
        // stdout is meant for the blocks.
        sub.add_option("--erasures-out", o.erasures_out,
                       "write the erasure flags to FILE: one byte per output byte, 1 = erased")
            ->type_name("FILE");
        declare_seed(sub, o);
        declare_interleave(sub, o, "apply the channel to the interleaved stream (depth 12) and de-interleave again: "
                                   "the errors an interleaved link leaves in the blocks");
        sub.footer("Examples:\n  rs204 corrupt --rate 0.02 --seed 7 clip.204 noisy.204\n"
                   "  rs204 corrupt --channel awgn --ebn0 6.5 clip.204 received.soft\n"
                   "  rs204 corrupt --rate 0.001 --burst 96 clip.204 bursts.204\n"
                   "  rs204 corrupt --erasure-rate 0.05 --erasures-out lost.map --rate 0.005 clip.204 received.204");
        break;
    }
    }
}

void declare_curve_command(CLI::App &sub, options &o) {
    sub.add_option("OUT", o.output, "CSV file, - or none for stdout")->type_name("FILE");
    declare_layout(sub, o, false);
    declare_threads(sub, o);
    sub.add_option("--json", o.json, "write the points and a summary as JSON to FILE, or to stdout with -")
        ->type_name("FILE");
    // The shift is done in 64 bits: the literal 1 is an int, usually 32 bits wide, and shifting
    // that by 40 would be undefined.
    sub.add_option("--blocks", o.blocks, "blocks per rate, 1 .. 2^40 (default " + std::to_string(o.blocks) + ")")
        ->check(whole_from(1, std::uint64_t{1} << 40))
        ->type_name("N");
    sub.add_option("--points", o.points, "rates measured, 1 .. 1000 (default " + std::to_string(o.points) + ")")
        ->check(whole_from(1, 1000))
        ->type_name("N");
    // No range is checked here or for --to, because the unit depends on --channel, which may come
    // later on the command line. cross_check_curve does it once everything is parsed.
    sub.add_option("--from", o.from,
                   "lowest byte error rate, 1e-9 .. 1 (default 1e-3), or with --channel awgn the lowest Eb/N0 in dB, "
                   "0 .. 20 (default 5.5)")
        ->type_name("P");
    sub.add_option("--to", o.to,
                   "highest byte error rate, 1e-9 .. 1 (default 6e-2), or with --channel awgn the highest Eb/N0 in dB, "
                   "0 .. 20 (default 7.5; points evenly spaced in dB)")
        ->type_name("P");
    sub.add_option("--burst", o.burst,
                   "errors in runs of L consecutive bytes, across blocks (the burst channel), 1 .. 204 (default " +
                       std::to_string(o.burst) + ")")
        ->check(whole_from(1, RS204_BLOCK_BYTES))
        ->type_name("L");
    declare_interleave(sub, o, "interleave (depth 12) between encoding and the channel, de-interleave before decoding");
    // The kind chosen here also decides which other options make sense: --code-rate goes with
    // conv, --burst with errors, and --interleave with errors or conv. cross_check_curve enforces
    // this.
    sub.add_option("--channel", o.channel,
                   "errors (the default: sweep the byte error rate), erasures (sweep the erasure probability, "
                   "decoded with the flags), mixed (erasures swept, errors at --error-rate among the other bytes) or "
                   "awgn (sweep Eb/N0 of BPSK over white Gaussian noise: hard decoding, erasure-only GMD and the soft "
                   "decoder on the same soft bits) or conv (the same behind the chains' convolutional code at "
                   "--code-rate and its max-log-MAP decoder, Eb/N0 per RS-coded bit, with --interleave 12 the blocks "
                   "interleaved before it)")
        ->transform(one_of<channel::curve_kind>({{"errors", channel::curve_kind::errors},
                                                 {"erasures", channel::curve_kind::erasures},
                                                 {"mixed", channel::curve_kind::mixed},
                                                 {"awgn", channel::curve_kind::awgn},
                                                 {"conv", channel::curve_kind::conv}}))
        ->type_name("errors|erasures|mixed|awgn|conv");
    // code_rate_named alone decides what is a rate, so a new one must be added there and in both
    // texts here. Being a check, it leaves the text as typed.
    sub.add_option("--code-rate", o.code_rate,
                   "with --channel conv: the inner code's rate, 1/2, 2/3, 3/4, 5/6 or 7/8 (default 1/2)")
        ->check(CLI::Validator(
            [](std::string &text) -> std::string {
                return channel::code_rate_named(text) ? "" : "'" + text + "' is not 1/2, 2/3, 3/4, 5/6 or 7/8";
            },
            ""))
        ->type_name("R");
    sub.add_option("--error-rate", o.error_rate,
                   "with --channel mixed: the byte error rate of the unerased bytes, 0 .. 1 (default " +
                       shown(o.error_rate) + ")")
        ->check(number_from(0, 1))
        ->type_name("Q");
    declare_seed(sub, o);
    sub.add_flag("--quiet,-q", o.quiet, "no table on stderr");
    declare_force(sub, o);
    sub.footer("Examples:\n  rs204 curve --blocks 2000000 --points 16 docs/curve.csv\n"
               "  rs204 curve --burst 96 --interleave 12 --from 1e-4 --to 1e-2 --json bursts.json\n"
               "  rs204 curve --channel erasures --from 1e-2 --to 0.2 docs/curve_erasures.csv\n"
               "  rs204 curve --channel awgn --from 5.5 --to 7.5 --points 17 docs/curve_soft.csv\n"
               "  rs204 curve --channel conv --code-rate 1/2 --interleave 12 docs/curve_concatenated.csv");
}

// Returns the first problem found, or an empty string when the options fit together. o is not
// const because mark_tei is worked out on the way, so this has to run between the parse and the
// job.
std::string cross_check(command what, options &o) {
    if (what == command::corrupt && o.channel == channel::curve_kind::awgn) {
        // This case is settled inside its own branch: further down, --ebn0 is refused and corrupt
        // is asked for a rate or a count, both wrong for awgn. A burst of 1 means separate errors,
        // the same as no --burst, hence the test for more than 1.
        if (!o.ebn0) return "--channel awgn needs --ebn0 DB";
        if (o.rate || o.per_block || o.erasure_rate || o.burst > 1 || o.interleave != 0)
            return "--channel awgn writes soft bits: no --rate, --per-block, --burst, --erasure-rate or --interleave";
        return "";
    }
    if (o.ebn0) return "--ebn0 needs --channel awgn";
    if (what == command::corrupt && !o.rate && !o.per_block && !o.erasure_rate)
        return "corrupt needs --rate P, --per-block N or --erasure-rate R";
    if (o.rate && o.per_block) return "--rate and --per-block are two channels: give one of them";
    // The erased bytes get random values, so without the flags nothing in the output would tell
    // which they were.
    if (o.erasure_rate && o.erasures_out.empty()) return "--erasure-rate needs --erasures-out FILE for the flags";
    if (o.erasures_out == "-") return "--erasures-out needs a file: stdout carries the blocks";
    if (!o.erasures.empty() && o.strip) return "--strip decodes nothing: it takes no --erasures";
    if (o.strip && (o.keep_parity || o.mark_tei_given))
        return "--strip drops the trailers without decoding: it takes no --keep-parity or --mark-tei";
    if (o.mark_tei_given && o.no_mark_tei) return "--mark-tei and --no-mark-tei: give one of them";
    // Marking is on for decode unless it is refused or nothing is decoded: plain decode gives
    // true, while decode --no-mark-tei, decode --strip and check give false.
    o.mark_tei = what == command::decode && !o.strip && !o.no_mark_tei;
    if (o.soft && (o.strip || !o.erasures.empty() || o.no_resync))
        return "--soft reads whole records of soft bits: no --strip, --erasures or --no-resync";
    if (o.energy_dispersal && o.strip) return "--strip decodes nothing: it takes no --energy-dispersal";
    if (o.energy_dispersal && o.keep_parity)
        return "--keep-parity writes the blocks as they were sent, scrambled: it takes no --energy-dispersal";
    // encode may combine the two, as it takes a packet's place in its group of 8 from the record's
    // number. Decoding has to find that place from the sync bytes, which --any-payload does not
    // promise.
    if (o.energy_dispersal && o.any_payload && what != command::encode)
        return "--energy-dispersal reads transport packets (0x47, 0xB8 every 8): it takes no --any-payload";
    if (o.log_all && o.log.empty()) return "--log-all needs --log FILE";
    if (o.stats_interval > 0 && o.log.empty()) return "--stats-interval needs --log FILE";
    if (o.json == "-" && o.log == "-") return "--json - and --log - cannot both use stdout";
    return "";
}

std::string cross_check_curve(const options &o) {
    const bool decibels = o.channel == channel::curve_kind::awgn || o.channel == channel::curve_kind::conv;
    if (o.code_rate && o.channel != channel::curve_kind::conv) return "--code-rate needs --channel conv";
    // The ranges are written as "not inside" so that a NaN, for which each comparison is false, is
    // refused; "below or above" would let it through. Values not given are skipped and get their
    // defaults from curve_from and curve_to.
    for (const auto &[name, value] : {std::pair{"--from", o.from}, std::pair{"--to", o.to}})
        if (value && (decibels ? !(*value >= 0 && *value <= 20) : !(*value >= 1e-9 && *value <= 1)))
            return std::string(name) + " " + shown(*value) +
                   (decibels ? " is outside 0 .. 20 dB" : " is outside 1e-9 .. 1 (Eb/N0 in dB needs --channel awgn)");
    // Compared with the defaults filled in, so one option alone can fail: --from 0.1 is above the
    // default --to of 0.06. Equal ends are accepted.
    if (curve_from(o) > curve_to(o)) return "--from " + shown(curve_from(o)) + " is above --to " + shown(curve_to(o));
    if (o.channel == channel::curve_kind::conv && o.burst > 1) return "--channel conv makes its own bursts: no --burst";
    // conv is left out of this test because it does take --interleave; its --burst was refused
    // just above. With errors both options are allowed.
    if (o.channel != channel::curve_kind::errors && o.channel != channel::curve_kind::conv &&
        (o.burst > 1 || o.interleave != 0))
        return "--channel erasures, mixed and awgn take independent bytes: no --burst or --interleave";
    return "";
}

}  // namespace rs204::cli
