// SPDX-License-Identifier: MIT
// Fuzz target: an arbitrary 204-byte block (shorter inputs are padded with zero bytes) through the
// reference decoder and through every implementation that runs here, in both layouts.  The native
// layout must give the codec's data bytes; every decoding must be consistent with its status; all
// implementations must agree.
#include <algorithm>

#include "block_checks.h"

using namespace rs204::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    uint8_t received[BLOCK] = {};
    std::copy(data, data + std::min(size, BLOCK), received);

    const exact_buffer codec_block(BLOCK, received);
    const exact_buffer codec_packet(PACKET);
    rsdec_204(codec_packet.get(), codec_block.get());

    for (const rs204_layout layout : LAYOUTS) {
        decode_with_every_implementation(
            layout, received, nullptr, [&](const rs204::implementation &impl, int status, const uint8_t *packet) {
                if (layout == RS204_NATIVE)
                    FUZZ_REQUIRE(std::memcmp(packet, codec_packet.get(), PACKET) == 0,
                                 "%s/native: data differs from the codec's (status %d)", impl.name().data(), status);
            });
    }
    return 0;
}
