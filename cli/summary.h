// SPDX-License-Identifier: MIT
// The summary of a run, as text for stderr and as JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "block_sync.h"
#include "byte_channel.h"
#include "record_reader.h"
#include "tally.h"
#include "vocabulary.h"

namespace rs204::cli {

// exit_broken_pipe is 128 + SIGPIPE, the status of a process that SIGPIPE killed.
enum exit_status { exit_ok = 0, exit_error = 1, exit_data_lost = 2, exit_signal_base = 128, exit_broken_pipe = 141 };

struct run_report {
    command what = command::decode;
    std::string layout;
    std::string implementation;
    std::size_t threads = 1;
    std::string input, output;  // "-" for stdin/stdout, empty output when nothing is written
    bool mark_tei = false;
    bool strip = false;           // decode --strip: trailers dropped, nothing decoded
    bool soft = false;            // decode, check --soft: soft bits in, counts from their hard decisions
    std::size_t interleave = 0;   // 0 or 12
    bool energy_dispersal = false;            // packets scrambled (encode) or descrambled (decode, check)
    std::uint64_t dispersal_phase_changes = 0;  // decode, check: the group phase found anew after it was known
    std::string layout_note;      // how --layout auto chose, else empty
    std::optional<channel::channel_config> channel;  // corrupt only
    std::string erasure_map;              // decode, check --erasures: the map's path, else empty
    std::uint64_t erasure_flags = 0;      // nonzero bytes in the whole map
    std::string erasures_out;             // corrupt --erasures-out: the map written, else empty
    bool resync = false;          // decode, check: the phase was searched after losses
    std::vector<rs204::stream::sync_event> sync_events;
    std::uint64_t bytes_skipped = 0;  // never decoded: read out of phase or between phases
    tally totals;
    std::uint64_t bytes_in = 0, bytes_out = 0;
    double seconds = 0;
    std::optional<partial_record> partial;
    std::string error;  // empty when the run succeeded
    std::string warning;  // advice on a run that succeeded but looks like a mistake, else empty
    int signal = 0;       // SIGINT or SIGTERM that ended the run, else 0
    bool broken_pipe = false;  // the output was closed downstream: status 141, as if killed by SIGPIPE
    bool kept_partial = false;

    // 128 + the signal when interrupted; else 1 on any error; else 2 when data was lost (an
    // uncorrectable block, or bytes skipped to find the phase); else 0.
    int status() const;
    std::uint64_t sync_losses() const;
};

nlohmann::ordered_json summary_json(const run_report &report);
std::string summary_text(const run_report &report);

}  // namespace rs204::cli
