// SPDX-License-Identifier: MIT
// rs204: protects, checks, repairs and tests streams of 188-byte transport-stream packets with the
// (204, 188) Reed-Solomon code.  This file holds the command line's shape and the dispatch.
#include <optional>
#include <tuple>
#include <vector>

#include <CLI/CLI.hpp>

#include "options.h"
#include "rs204/rs204.h"
#include "files.h"
#include "summary.h"
#include "usage.h"

namespace {

using namespace rs204::cli;

// Every path a command reads or writes, for the checks made before anything is opened.
std::vector<path_use> paths_of(std::optional<command> what, const options &o) {
    std::vector<path_use> uses;
    if (what) uses.push_back({o.input, "the input", false});
    // An empty optional compares unequal to command::check, so curve, which passes nullopt, has
    // its output listed here though it has no input.
    if (what != command::check) uses.push_back({o.output, "the output", true});
    // An empty path means the option was not given, so it takes no part in the checks.
    for (const auto &[path, role, written] : {std::tuple{o.json, "--json", true}, std::tuple{o.log, "--log", true},
                                              std::tuple{o.erasures, "the erasure map", false},
                                              std::tuple{o.erasures_out, "--erasures-out", true}})
        if (!path.empty()) uses.push_back({path, role, written});
    return uses;
}

}  // namespace

int main(int argc, char **argv) {
    hold_standard_descriptors();
    // One object serves all the subcommands. The options declared below keep references into it,
    // so it has to outlive the parse, and being declared before app it is also destroyed after it.
    options o;
    CLI::App app{"rs204: protect, check, repair and test streams of 188-byte transport-stream packets\n"
                 "with the (204, 188) Reed-Solomon code.  Exit status: 0 all blocks clean or corrected,\n"
                 "2 data lost (uncorrectable blocks, or the block phase lost), 1 an error, 128 + N on signal N.",
                 "rs204"};
    const std::string version = std::string("rs204 ") + rs204_version();
    app.set_version_flag("-V,--version", version);
    // Exactly one subcommand must be given; the dispatch at the end relies on it and stops at the
    // first one parsed.
    app.require_subcommand(1);
    app.footer("Examples:\n  rs204 encode clip.ts clip.204\n  rs204 decode noisy.204 repaired.ts\n"
               "  rs204 COMMAND --help   for the options of one command");

    struct entry {
        command what;
        const char *name, *summary;
        CLI::App *sub = nullptr;
    };
    // sub stays null until the loop below fills it in; the CLI11 app owns what it points to.
    entry entries[] = {
        {command::encode, "encode", "188-byte packets in, 204-byte blocks out"},
        {command::decode, "decode", "204-byte blocks in, their corrected 188 data bytes out"},
        {command::check, "check", "decode 204-byte blocks and report only the summary"},
        {command::corrupt, "corrupt", "change bytes of 204-byte blocks at random (a test channel)"},
    };
    for (entry &e : entries) {
        e.sub = app.add_subcommand(e.name, e.summary);
        e.sub->set_version_flag("-V,--version", version);
        declare_stream_command(*e.sub, e.what, o);
    }
    CLI::App *curve = app.add_subcommand(
        "curve", "measure uncorrectable and miscorrected blocks against byte error rate; CSV out");
    curve->set_version_flag("-V,--version", version);
    declare_curve_command(*curve, o);

    // The help and version requests are themselves derived from CLI::ParseError, so their handlers
    // must stand before the general one, or --help would end as an error on stderr.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        return print_to_stdout(wrapped(app.help(), help_width(), app.get_formatter()->get_column_width()));
    } catch (const CLI::CallForAllHelp &) {
        return print_to_stdout(
            wrapped(app.help("", CLI::AppFormatMode::All), help_width(), app.get_formatter()->get_column_width()));
    } catch (const CLI::CallForVersion &) {
        return print_to_stdout(version + "\n");
    } catch (const CLI::ParseError &e) {
        std::fprintf(stderr, "%s\n", refusal_message(e, app, argc, argv).c_str());
        return exit_error;
    }

    const auto refuse = [](const std::string &message, int status = exit_error) {
        std::fprintf(stderr, "rs204: %s\n", message.c_str());
        return status;
    };
    // Gives exit_ok when the paths may be used, else the status to exit with, the message already
    // printed.
    const auto paths_refused = [&](std::optional<command> what) -> int {
        try {
            check_paths(paths_of(what, o), o.force);  // an existing output is an error, as for xz and zstd
        } catch (const usage_error &e) {
            return refuse(e.what());
        }
        return exit_ok;
    };
    // The order is the same for curve and the stream commands: options that contradict each other
    // first, then the paths, then the run, so a refused command line has started no work.
    if (curve->parsed()) {
        const std::string problem = cross_check_curve(o);
        if (!problem.empty()) return refuse(problem);
        const int refused = paths_refused(std::nullopt);
        return refused != exit_ok ? refused : run_curve(o);
    }
    for (const entry &e : entries) {
        if (!e.sub->parsed()) continue;
        // This call also settles o.mark_tei, so run_job must not be reached without it.
        const std::string problem = cross_check(e.what, o);
        if (!problem.empty()) return refuse(problem);
        const int refused = paths_refused(e.what);
        return refused != exit_ok ? refused : run_job(e.what, o);
    }
    // Parsing fails without a subcommand, so a successful parse has returned above.
    return exit_error;
}
