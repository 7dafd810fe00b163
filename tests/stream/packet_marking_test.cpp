// SPDX-License-Identifier: MIT
// Marking sets the indicator and restores the sync byte, and touches nothing else.
#include <gtest/gtest.h>

#include <array>

#include "packet_marking.h"

namespace {

TEST(PacketMarking, SetsTheIndicatorAndRestoresTheSyncByte) {
    struct example {
        std::uint8_t byte0, byte1, want1;
    };
    // The cases cover a plain packet, a damaged sync byte, an indicator already set, and a second
    // byte of all ones. The bit is set by OR, so 0x01 gives 0x81 while 0x80 and 0xFF stay as they
    // are.
    for (const example e : {example{0x47, 0x01, 0x81}, example{0x13, 0x01, 0x81}, example{0x47, 0x80, 0x80},
                            example{0x00, 0xFF, 0xFF}}) {
        std::array<std::uint8_t, 188> packet{};
        packet[0] = e.byte0;
        packet[1] = e.byte1;
        packet[2] = 0x55;
        packet[187] = 0x66;
        rs204::stream::mark_uncorrectable(packet);
        EXPECT_EQ(packet[0], 0x47);
        EXPECT_EQ(packet[1], e.want1);
        EXPECT_EQ(packet[2], 0x55);
        EXPECT_EQ(packet[187], 0x66);
    }
    // A span too short to hold the indicator byte must be left alone entirely, without even the
    // sync byte restored.
    std::array<std::uint8_t, 1> tiny{0x12};
    rs204::stream::mark_uncorrectable(tiny);
    EXPECT_EQ(tiny[0], 0x12);
}

}  // namespace
