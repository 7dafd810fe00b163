// SPDX-License-Identifier: MIT
// The look at the first blocks: which layout decodes, what is refused, what auto picks.
#include <gtest/gtest.h>

#include <vector>

#include "layout_probe.h"
#include "packet_marking.h"

namespace {

using namespace rs204::cli;

TEST(LayoutProbe, JudgesTheLayoutFromTheFirstBlocks) {
    // The probe holds, in order, the blocks looked at, those decoding as native, those decoding as
    // conventional, and whether the sync bytes keep their cadence.
    struct example {
        const char *what;
        layout_choice asked;
        layout_probe probe;
        layout_choice chosen;
        bool refused;
    };
    // Refusal needs evidence. 0 of 64 in the layout asked for against 64 in the other is refused,
    // but 5 against 0 is only noise. With nothing decoding in either, the cadence decides: with it
    // the blocks are there but their trailers are no parity, without it the bytes may be anything.
    // Three blocks are too few even for automatic to follow them.
    const example examples[] = {
        {"right layout", layout_choice::native, {64, 64, 0, true}, layout_choice::native, false},
        {"wrong layout", layout_choice::conventional, {64, 64, 0, true}, layout_choice::conventional, true},
        {"wrong layout, a few decode by chance", layout_choice::native, {64, 3, 40, false}, layout_choice::native, true},
        {"noisy, both layouts decode little", layout_choice::native, {64, 5, 0, true}, layout_choice::native, false},
        {"auto picks conventional", layout_choice::automatic, {64, 1, 60, true}, layout_choice::conventional, false},
        {"auto on a tie picks native", layout_choice::automatic, {64, 10, 10, false}, layout_choice::native, false},
        {"trailers that are not parity", layout_choice::automatic, {64, 0, 0, true}, layout_choice::native, true},
        {"random bytes, nothing decodes", layout_choice::native, {64, 0, 0, false}, layout_choice::native, false},
        {"too few blocks to tell", layout_choice::automatic, {3, 0, 3, true}, layout_choice::native, false},
    };
    for (const example &e : examples) {
        const layout_verdict verdict = judge_layout(e.asked, e.probe, true);
        EXPECT_EQ(verdict.layout, e.chosen) << e.what;
        EXPECT_EQ(!verdict.error.empty(), e.refused) << e.what << ": " << verdict.error;
        // A note accompanies a choice made by automatic, and only if the stream is accepted; a
        // layout that was asked for gets none.
        EXPECT_EQ(!verdict.note.empty(), e.asked == layout_choice::automatic && !e.refused) << e.what;
    }
}

// Blocks of the conventional layout after `lead` bytes that are no blocks (0x47 among them every
// 188 bytes, as a cut transport stream has), payloads starting with 0x47 or not.
std::vector<std::uint8_t> conventional_head(std::size_t lead, bool transport, std::size_t blocks = 40) {
    std::vector<std::uint8_t> head(lead, 0xA5), packet(RS204_PACKET_BYTES, 0x5A);
    // For 1000 leading bytes these fall at 0, 188, ..., 940, a spacing that does not fit blocks of
    // 204, so the first sync byte found is not the start of a block.
    for (std::size_t at = 0; at < lead; at += RS204_PACKET_BYTES) head[at] = rs204::stream::sync_byte;
    packet[0] = transport ? rs204::stream::sync_byte : 0x12;
    for (std::size_t i = 0; i < blocks; ++i) {
        std::vector<std::uint8_t> block(RS204_BLOCK_BYTES);
        // Numbered, so that the blocks and their parity are not all alike.
        packet[3] = static_cast<std::uint8_t>(i);
        rs204_encode(RS204_CONVENTIONAL, block.data(), packet.data());
        head.insert(head.end(), block.begin(), block.end());
    }
    return head;
}

TEST(LayoutProbe, FindsTheBlocksAfterLeadingBytesAndCountsThoseDecodingInEachLayout) {
    struct example {
        std::size_t lead;
        bool transport;
    };
    // Leads of no bytes, of less than a block, and of several blocks. Without the transport
    // payload no block starts with a sync byte, so the start has to be found without that help.
    for (const example e : {example{0, true}, example{3, true}, example{1000, true}, example{300, false}, example{0, false}}) {
        const layout_probe probe = probe_layouts(conventional_head(e.lead, e.transport));
        EXPECT_EQ(probe.sync_cadence, e.transport) << e.lead;
        // Of the 40 blocks a few may go uncounted, but each one counted has to decode as
        // conventional and none as native: a start found at the wrong byte would fail here.
        EXPECT_GE(probe.blocks, 35u) << e.lead;
        EXPECT_EQ(probe.conventional, probe.blocks) << e.lead << (e.transport ? " bytes before a transport stream" : " bytes before another payload");
        EXPECT_EQ(probe.native, 0u) << e.lead;
        // The same head through the whole path, from the bytes to the verdict.
        const layout_verdict verdict = examine_head(conventional_head(e.lead, e.transport), layout_choice::automatic, false, false, true);
        EXPECT_EQ(verdict.layout, layout_choice::conventional) << e.lead;
        EXPECT_EQ(verdict.error, "") << e.lead;
    }
}

TEST(LayoutProbe, SaysWhatAStreamIsWhenItIsNotWhatTheOptionsSay) {
    // Eight bare packets: sync bytes 188 apart instead of 204, and no parity at all.
    std::vector<std::uint8_t> packets_head(8 * RS204_PACKET_BYTES, 0x00);
    for (std::size_t at = 0; at < packets_head.size(); at += RS204_PACKET_BYTES) packets_head[at] = rs204::stream::sync_byte;
    const layout_verdict packets = examine_head(packets_head, layout_choice::native, false, false, true);
    // Only the telling part of the message is compared, so the rest of its wording can change.
    EXPECT_NE(packets.error.find("did you mean encode?"), std::string::npos) << packets.error;
    // Blocks that were never interleaved, read with --interleave 12.
    const std::vector<std::uint8_t> plain = conventional_head(0, true, 80);
    // The third argument says that the input is taken as interleaved. The layout given is the
    // right one, so the complaint can only be about the interleaving.
    const layout_verdict not_interleaved = examine_head(plain, layout_choice::conventional, true, false, true);
    EXPECT_NE(not_interleaved.error.find("this stream is not interleaved"), std::string::npos) << not_interleaved.error;
}

}  // namespace
