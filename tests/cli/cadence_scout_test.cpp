// SPDX-License-Identifier: MIT
// The scouts' answers: never a sync byte that is not there, whatever the phase does between
// calls; the whole run on a clean stretch, across chunk boundaries, so that the phase finder is
// spared the reading there.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "cadence_scout.h"

namespace {

constexpr std::size_t block = 204;

// Sync bytes at from, from + 204, ... before `to`, counted directly.
std::size_t true_run(const std::vector<std::uint8_t> &bytes, std::uint64_t from, std::uint64_t to) {
    std::size_t n = 0;
    for (std::uint64_t p = from; p < to && bytes[static_cast<std::size_t>(p)] == 0x47; p += block) ++n;
    return n;
}

// Blocks at phase 0 up to a slip of `slip_by` bytes at slip_at, then at the new phase; a few
// first bytes broken.
std::vector<std::uint8_t> stream_with_slip(std::size_t size, std::size_t slip_at, std::size_t slip_by) {
    std::vector<std::uint8_t> bytes(size, 0x11);
    for (std::size_t p = 0; p < slip_at; p += block) bytes[p] = 0x47;
    for (std::size_t p = slip_at + slip_by; p < size; p += block) bytes[p] = 0x47;
    for (std::size_t p : {block * 30, block * 31, slip_at + slip_by + block * 200}) bytes[p] = 0x46;
    return bytes;
}

TEST(CadenceScout, NeverVouchesForAByteThatIsNotASyncByte) {
    const std::vector<std::uint8_t> bytes = stream_with_slip(300000, block * 700 + 9, 57);
    for (std::size_t scouts : {1u, 3u}) {
        rs204::cli::cadence_scout scout(bytes.data(), bytes.size(), scouts, 1000, 4);
        std::mt19937 random(static_cast<unsigned>(scouts));
        // Windows as the phase finder asks for them, with now and then a jump to another phase.
        for (std::uint64_t from = 0; from < bytes.size();) {
            const std::uint64_t to = std::min<std::uint64_t>(bytes.size(), from + 1 + random() % 5000);
            const std::size_t got = scout.sync_run(from, to);
            ASSERT_LE(got, true_run(bytes, from, to)) << "scouts " << scouts << " from " << from << " to " << to;
            from = random() % 8 == 0 ? to + random() % 300 : from + std::max<std::size_t>(got, 1) * block;
        }
    }
}

TEST(CadenceScout, GivesTheWholeRunOfACleanStretchAcrossChunks) {
    const std::size_t slip_at = block * 700 + 9, slip_by = 57;
    const std::vector<std::uint8_t> bytes = stream_with_slip(400000, slip_at, slip_by);
    struct window {
        std::uint64_t from, to;
    };
    // Clean at phase 0, then clean at the phase after the slip, once the scouts were set on it;
    // each window within the scouts' reach (16 chunks).
    const window windows[] = {{0, 5000}, {block * 40, block * 40 + 9000}, {block * 100, block * 160},
                              {slip_at + slip_by + block, slip_at + slip_by + block * 3},
                              {slip_at + slip_by + block * 300, slip_at + slip_by + block * 360}};
    for (std::size_t scouts : {1u, 4u}) {
        rs204::cli::cadence_scout scout(bytes.data(), bytes.size(), scouts, 1000, 16);
        for (const window &w : windows) {
            // The phase, for the scouts, a chunk before (the window of a new phase is the reader's).
            if (w.from >= 5 * block) scout.sync_run(w.from - 5 * block, w.from - 5 * block + 1);
            EXPECT_EQ(scout.sync_run(w.from, w.to), true_run(bytes, w.from, w.to)) << "scouts " << scouts << " from " << w.from;
        }
    }
}

}  // namespace
