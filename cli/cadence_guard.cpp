// SPDX-License-Identifier: MIT
#include "input_source.h"
#include "packet_marking.h"

namespace rs204::cli {

namespace {
constexpr std::size_t packet_size = RS204_PACKET_BYTES;
}  // namespace

bool cadence_guard::fill(batch &b) {
    if (lost_) return false;
    const bool more = packets_->fill(b);
    for (std::size_t i = 0; i < b.records; ++i) {
        if (b.data[i * packet_size] == rs204::stream::sync_byte) {
            missing_ = 0;
            continue;
        }
        if (missing_++ == 0) missing_from_ = packets_seen_ + i;
        if (missing_ < cadence_lost_after) continue;
        // The packets of the run in this batch are not encoded; any in the batch before went on
        // (at most cadence_lost_after - 1, and stream_fault() gives where the run began).
        const std::uint64_t first_in_batch = missing_from_ > packets_seen_ ? missing_from_ - packets_seen_ : 0;
        b.records = static_cast<std::size_t>(first_in_batch);
        packets_seen_ += b.records;
        lost_ = true;
        return false;
    }
    packets_seen_ += b.records;
    return more;
}

std::string cadence_guard::stream_fault() const {
    if (!lost_) return {};
    const std::uint64_t offset = missing_from_ * packet_size;
    return "the input loses the 188-byte packet cadence at byte " + std::to_string(offset) + " (packet " +
           std::to_string(missing_from_) + "): no sync byte 0x47 at the start of " +
           std::to_string(cadence_lost_after) +
           " packets in a row from there (a slip, or garbage); the packets before it were encoded, and at most " +
           std::to_string(cadence_lost_after - 1) +
           " after it (cut or repair the input there, or --any-payload to encode it as it is)";
}

}  // namespace rs204::cli
