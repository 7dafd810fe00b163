// SPDX-License-Identifier: MIT
// The group phase of a stream that went through energy dispersal (rs204.h,
// rs204_energy_dispersal), found from its sync bytes: a group's first packet carries 0xB8, the
// seven others 0x47.  A receiver sees the sync bytes of the blocks before decoding them, so the
// phase is followed on what arrives (hard bytes, or the hard decisions of soft bits), in order,
// and each packet is descrambled at its position once decoded.
//
// A 0xB8 where the phase predicts it confirms the phase.  One elsewhere is taken for a new phase
// only when another 0xB8 8 or 16 packets from it agrees (a sync byte changed into 0xB8 by the
// channel does not move the phase).  Where the phase moved without a slip (two streams cut
// together), the packets since the last group start in the old phase are left unplaced: the phase
// moved somewhere among them, so some would be descrambled wrongly.  At the start and after a slip
// (whose stand-ins may not be as many as the packets lost) the phase is unknown: the packets are
// placed by counting back from the next group start among the same records, and left unplaced
// when the records end first.  Unplaced packets are marked as lost, never descrambled wrongly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "block_sync.h"
#include "rs204/rs204.h"

namespace rs204::stream {

inline constexpr std::int8_t unplaced = -1;

class dispersal_phase {
  public:
    // positions[i] (as many as sync): the group position 0..7 of the next record, whose sync
    // byte arrived as sync[i], or `unplaced`.  lost: stand-ins written among these records
    // (lost_run::before indexes them), each taking a place in the groups.
    void place(std::span<const std::uint8_t> sync, std::span<const lost_run> lost, std::span<std::int8_t> positions);

    std::uint64_t phase_changes() const { return changes_; }  // the phase found anew after it was known
    bool known() const { return next_ >= 0; }

  private:
    int next_ = -1;       // position of the next record, -1 while unknown
    int predicted_ = -1;  // the same by the last phase known, through slips: a new phase is a change
    std::uint64_t changes_ = 0;
};

// Descrambles n records (at records + i * record_bytes, their first 188 bytes the packet) each at
// positions[i]; unplaced ones are left as they are.
void descramble_records(std::span<std::uint8_t> records, std::size_t record_bytes, std::span<const std::int8_t> positions);

}  // namespace rs204::stream
