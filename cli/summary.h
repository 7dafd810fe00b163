// The summary of a run, as text for stderr and as JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "channel.h"
#include "record_reader.h"
#include "tally.h"

namespace rs204::cli {

enum class command { encode, decode, check, corrupt };

enum exit_status { exit_ok = 0, exit_error = 1, exit_uncorrectable = 2 };

struct run_report {
    command what = command::decode;
    std::string layout;
    std::string implementation;
    std::size_t threads = 1;
    std::string input, output;  // "-" for stdin/stdout, empty output when nothing is written
    bool mark_tei = false;
    std::optional<channel_config> channel;  // corrupt only
    tally totals;
    std::uint64_t bytes_in = 0, bytes_out = 0;
    double seconds = 0;
    std::optional<partial_record> partial;
    std::string error;  // empty when the run succeeded
    std::string warning;  // advice on a run that succeeded but looks like a mistake, else empty

    // 1 on any error, else 2 when some block was uncorrectable, else 0.
    int status() const;
};

const char *command_name(command what);
const char *record_name(command what);  // "packets" or "blocks"

nlohmann::ordered_json summary_json(const run_report &report);
std::string summary_text(const run_report &report);

}  // namespace rs204::cli
