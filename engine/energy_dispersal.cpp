// SPDX-License-Identifier: MIT
// Energy dispersal: the packets of a group of 8 XORed with one constant mask of 8 * 188 bytes,
// the sequence of 1 + X^14 + X^15 laid out over the group (0xFF on the first sync byte, which is
// inverted; 0 on the seven others, over which the sequence runs without being applied).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "rs204/rs204.h"

namespace rs204::detail {
namespace {

constexpr std::size_t packet = RS204_PACKET_BYTES;
constexpr std::size_t group_bytes = RS204_DISPERSAL_GROUP * packet;

// The group's mask, from the register's definition: each step the register (stage 1 in bit 0)
// shifts by one, its stages 14 and 15 XORed into stage 1 and given out; a byte takes eight of
// them, the first in its most significant bit.
constexpr std::array<std::uint8_t, group_bytes> make_group_mask() {
    std::array<std::uint8_t, group_bytes> mask{};
    unsigned reg = 0b000'0000'1010'1001;  // stages 1..15 = 100101010000000
    for (std::size_t i = 0; i < group_bytes; ++i) {
        if (i == 0) {
            mask[i] = 0xFF;
            continue;
        }
        std::uint8_t byte = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const unsigned out = ((reg >> 13) ^ (reg >> 14)) & 1u;
            reg = ((reg << 1) | out) & 0x7FFFu;
            byte = static_cast<std::uint8_t>((unsigned{byte} << 1) | out);
        }
        mask[i] = i % packet == 0 ? 0 : byte;
    }
    return mask;
}
constexpr std::array<std::uint8_t, group_bytes> group_mask = make_group_mask();
static_assert(group_mask[1] == 0x03 && group_mask[2] == 0xF6 && group_mask[6] == 0xB8);

}  // namespace
}  // namespace rs204::detail

extern "C" int rs204_energy_dispersal(uint8_t *packets, size_t n, unsigned position) {
    using namespace rs204::detail;
    if (position >= RS204_DISPERSAL_GROUP || (n > 0 && !packets) || n > SIZE_MAX / packet)
        return RS204_INVALID_ARGUMENT;
    std::size_t offset = position * packet;  // into the group's mask
    std::size_t left = n * packet;
    while (left > 0) {
        const std::size_t run = left < group_bytes - offset ? left : group_bytes - offset;
        const std::uint8_t *mask = group_mask.data() + offset;
        for (std::size_t i = 0; i < run; ++i) packets[i] ^= mask[i];
        packets += run;
        left -= run;
        offset = 0;
    }
    return 0;
}
