// SPDX-License-Identifier: MIT
// A C++ program using rs204.hpp as any application would: encodes packets, changes up to 8
// bytes of each block, corrects the blocks in place and checks the outcomes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include <rs204/rs204.hpp>

namespace {

// Returns 1 so that main can report and exit in one statement.
int fail(const char *what) {
    std::fprintf(stderr, "roundtrip.cpp: %s\n", what);
    return 1;
}

}  // namespace

int main() {
    constexpr std::size_t blocks = 9;
    // Comparing as string_view compares the characters, not the addresses.
    if (rs204::version() != std::string_view(RS204_VERSION_STRING)) return fail("library and header versions differ");

    std::vector<std::uint8_t> packets(blocks * rs204::packet_bytes), coded(blocks * rs204::block_bytes);
    for (std::size_t k = 0; k < packets.size(); ++k) packets[k] = static_cast<std::uint8_t>(k * 13 + 1);
    rs204::encode_many(rs204::layout::conventional, coded, packets);
    // For j up to 7, 29 * j is at most 203, so the positions in a block are distinct even after
    // wrapping: block 8 changes 8, 37, 66 and so on to 182, then 211 - 204 = 7.
    for (std::size_t i = 0; i < blocks; ++i)  // block i gets i changed bytes
        for (std::size_t j = 0; j < i; ++j) coded[i * rs204::block_bytes + (29 * j + i) % rs204::block_bytes] ^= 0xa5;

    std::array<std::int8_t, blocks> status{};
    if (rs204::correct_many(rs204::layout::conventional, coded, status) != 0) return fail("correct_many");
    for (std::size_t i = 0; i < blocks; ++i) {
        // The status is the number of bytes corrected, so block 0 must report 0 and block 8 must
        // report 8.
        if (status[i] != static_cast<std::int8_t>(i)) return fail("a status");
        std::array<std::uint8_t, rs204::packet_bytes> packet{};
        // Decoding the corrected block again must find nothing to fix, which shows that changed
        // parity bytes were restored in place as well as the data.
        const rs204::outcome clean = rs204::decode(
            rs204::layout::conventional, packet,
            std::span<const std::uint8_t, rs204::block_bytes>(coded.data() + i * rs204::block_bytes, rs204::block_bytes));
        if (!clean.clean() || !std::equal(packet.begin(), packet.end(), packets.begin() + static_cast<std::ptrdiff_t>(i * rs204::packet_bytes)))
            return fail("a packet");
    }
    std::printf("roundtrip.cpp: rs204 %s (%s): %zu blocks with 0..8 changed bytes corrected\n",
                rs204::version().data(), rs204::implementation_name().data(), blocks);
    return 0;
}
