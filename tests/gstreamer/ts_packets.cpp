// SPDX-License-Identifier: MIT
// ts_packets COUNT SEED: writes COUNT 188-byte packets to stdout that look like a transport
// stream to the block phase finder: the sync byte 0x47, then bytes from a generator seeded by SEED.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ts_packets COUNT SEED\n");
        return 1;
    }
    const unsigned long count = std::strtoul(argv[1], nullptr, 10);
    std::mt19937 generator(static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)));
    std::vector<unsigned char> packet(188);
    for (unsigned long i = 0; i < count; ++i) {
        packet[0] = 0x47;
        for (std::size_t k = 1; k < packet.size(); ++k) packet[k] = static_cast<unsigned char>(generator() & 0xFF);
        if (std::fwrite(packet.data(), 1, packet.size(), stdout) != packet.size()) return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
