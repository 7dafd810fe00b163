// SPDX-License-Identifier: MIT
// What encoding refuses: anything but a transport stream from its first byte, said by what it
// looks like; damaged packets and inputs too short to tell still pass.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "payload_check.h"

namespace {

using rs204::stream::not_a_transport_stream;
using bytes = std::vector<std::uint8_t>;

// n records of `size` bytes, random, with 0x47 at `sync_at` in each.
bytes records(std::size_t n, std::size_t size, std::size_t sync_at, unsigned seed) {
    std::mt19937 random(seed);
    bytes out(n * size);
    for (std::uint8_t &b : out) b = static_cast<std::uint8_t>(random() % 0x47);  // never 0x47 by chance
    for (std::size_t i = 0; i < n; ++i) out[i * size + sync_at] = 0x47;
    return out;
}

TEST(PayloadCheck, SaysWhatAnInputThatIsNoTransportStreamLooksLike) {
    struct input_case {
        std::string name;
        bytes head;
        std::string says;  // empty: accepted
    };
    bytes damaged = records(100, 188, 0, 1);
    for (std::size_t i = 0; i < 100; i += 12) damaged[i * 188] = 0x00;  // 9 of 100 sync bytes hit
    bytes shifted = records(100, 188, 0, 2);
    shifted.insert(shifted.begin(), {1, 2, 3, 4, 5});
    bytes after_garbage = records(120, 188, 0, 8);  // 1000 bytes of garbage, 1000 = 5 * 188 + 60
    const bytes garbage(1000, 0x11);
    after_garbage.insert(after_garbage.begin(), garbage.begin(), garbage.end());
    const std::vector<input_case> cases = {
        {"transport packets", records(128, 188, 0, 3), ""},
        {"packets with 9 in 100 sync bytes hit", damaged, ""},
        {"too short to tell", records(7, 188, 100, 4), ""},
        {"nothing at all", {}, ""},
        {"204-byte blocks", records(100, 204, 0, 5), "the input looks like 204-byte blocks (0x47 every 204 bytes): did you mean decode?"},
        {"M2TS", records(100, 192, 4, 6), "the input looks like 192-byte packets"},
        {"packets after 5 stray bytes", shifted, "the input's packets start at byte 5, not at its first byte"},
        {"packets from byte 7", records(100, 188, 7, 7), "the input's packets start at byte 7"},
        {"packets after 1000 bytes of garbage", after_garbage, "the input's packets start at byte 1000, not at"},
        {"no sync byte", bytes(20000, 0x00), "the input is not a transport stream: no sync byte 0x47 every 188 bytes"},
    };
    for (const input_case &c : cases) {
        const std::string said = not_a_transport_stream(c.head);
        if (c.says.empty()) {
            EXPECT_EQ(said, "") << c.name;
        } else {
            EXPECT_EQ(said.rfind(c.says, 0), 0u) << c.name << ": " << said;
            EXPECT_NE(said.find("--any-payload"), std::string::npos) << c.name << ": " << said;
        }
    }
}

// The sync bytes of energy dispersal: 0xB8 on every 8th record, 0x47 on the others, from any
// group position; plain transport streams and streams of too few records are not taken for it.
TEST(PayloadCheck, TellsTheSyncBytesOfEnergyDispersal) {
    struct cadence_case {
        std::size_t records, period, first_start;
        int damaged;  // sync bytes changed
        bool plain, dispersed;
    };
    for (const cadence_case c : {cadence_case{128, 188, 0, 0, false, true}, cadence_case{30, 204, 5, 0, false, true},
                                 cadence_case{200, 204, 3, 2, false, true}, cadence_case{30, 188, 0, 0, true, false},
                                 cadence_case{300, 204, 0, 0, true, false}, cadence_case{15, 188, 0, 0, false, false},
                                 cadence_case{64, 188, 2, 3, false, false}}) {
        bytes head = records(c.records, c.period, 0, 7);
        if (!c.plain)
            for (std::size_t i = (c.first_start % 8); i < c.records; i += 8) head[i * c.period] = 0xB8;
        for (int k = 0; k < c.damaged; ++k) head[(c.first_start + static_cast<std::size_t>(k) * 8) * c.period] = 0x00;
        EXPECT_EQ(rs204::stream::dispersal_cadence(head, c.period), c.dispersed)
            << c.records << " records of " << c.period << ", " << c.damaged << " damaged" << (c.plain ? ", plain" : "");
    }
}

}  // namespace
