// SPDX-License-Identifier: MIT
#include "block_log.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "error_statistics.h"
#include "files.h"

namespace rs204::cli {

// Turns block outcomes, sync events and totals into JSON lines that gather in pending_, which
// flush() alone hands to the descriptor. Lines keep the order of the calls, so the caller logs in
// stream order and flushes afterwards. With a negative descriptor the logging calls return at
// once, pending_ stays empty and flush() returns 0.
void block_log::block(std::uint64_t index, std::uint64_t offset, int status) {
    if (!enabled() || (status == 0 && !every_block_)) return;
    char line[160];
    // This status is tested before the sign tests, so it gets its own name whatever its sign.
    const char *outcome = status == rs204::stream::not_a_transport_packet ? "not_a_transport_packet"
                          : status < 0                                    ? "uncorrectable"
                          : status == 0                                   ? "clean"
                                                                          : "corrected";
    // Two 20-digit numbers, the longest outcome and a 10-digit count make about 125 characters, so
    // 160 cannot truncate a line.
    std::snprintf(line, sizeof line, "{\"block\":%llu,\"offset\":%llu,\"outcome\":\"%s\",\"bytes_corrected\":%d}\n",
                  static_cast<unsigned long long>(index), static_cast<unsigned long long>(offset), outcome,
                  status > 0 ? status : 0);
    pending_ += line;
}

void block_log::event(const rs204::stream::sync_event &event) {
    if (!enabled()) return;
    nlohmann::ordered_json j;
    switch (event.what) {
    case rs204::stream::sync_event::kind::lost: j["event"] = "sync_lost"; break;
    case rs204::stream::sync_event::kind::found: j["event"] = "sync_found"; break;
    case rs204::stream::sync_event::kind::ended_unsynced: j["event"] = "ended_unsynced"; break;
    }
    j["offset"] = event.offset;
    // A loss carries its offset alone; the other kinds also tell what the gap cost.
    if (event.what != rs204::stream::sync_event::kind::lost) {
        j["bytes_skipped"] = event.skipped;
        j["lost_packets"] = event.lost_packets;
    }
    pending_ += j.dump() + "\n";
}

void block_log::stats(double seconds, const tally &totals, std::uint64_t bytes_skipped) {
    if (!enabled()) return;
    nlohmann::ordered_json s;
    s["seconds"] = seconds;
    s["blocks"] = totals.records;
    s["clean"] = totals.by_corrections[0];
    s["corrected"] = totals.corrected();
    s["uncorrectable"] = totals.uncorrectable;
    s["not_transport_packets"] = totals.not_transport_packets;
    s["lost_packets"] = totals.lost_packets;
    s["bytes_corrected"] = totals.bytes_corrected();
    const std::optional<double> rate = totals.estimated_byte_error_rate();
    // Without an estimate the key stays, holding null, so every stats object has the same keys.
    s["estimated_byte_error_rate"] = rate ? nlohmann::ordered_json(*rate) : nlohmann::ordered_json(nullptr);
    s["bytes_skipped"] = bytes_skipped;
    pending_ += nlohmann::ordered_json{{"stats", s}}.dump() + "\n";
}

int block_log::flush() {
    if (pending_.empty()) return 0;
    const int error = write_all(fd_, reinterpret_cast<const std::uint8_t *>(pending_.data()), pending_.size());
    // Cleared after a failed write too: those lines are dropped, not retried, and only the
    // returned errno tells of it.
    pending_.clear();
    return error;
}

}  // namespace rs204::cli
