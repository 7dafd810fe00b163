// SPDX-License-Identifier: MIT
// Fuzz target: a packet and up to 8 changes chosen by the input, encoded and changed in both
// layouts by every implementation that runs here (and by the codec for the native layout).
// Input: byte 0 = number of changes (mod 9), then one (position mod 204, XOR value) pair per
// change, then the packet (padded with zero bytes or cut to 188).  Changes may hit the same byte;
// the expected status is the number of bytes that end up different.  The decoder must restore the
// packet exactly and report that number.
#include <algorithm>

#include "block_checks.h"

using namespace rs204::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const std::size_t changes = std::min<std::size_t>(data[0] % 9, (size - 1) / 2);
    const uint8_t *change = data + 1;
    const std::size_t packet_offset = 1 + 2 * changes;
    uint8_t packet[PACKET] = {};
    std::copy(data + packet_offset, data + std::min(size, packet_offset + PACKET), packet);

    for (const rs204_layout layout : LAYOUTS) {
        for (const rs204::implementation &impl : rs204::all_implementations()) {
            if (!impl.runs_here()) continue;
            const char *name = impl.name().data();
            const exact_buffer sent(BLOCK);
            impl.encode_many(layout, sent.get(), packet, 1);
            FUZZ_REQUIRE(std::memcmp(sent.get(), packet, PACKET) == 0, "%s/%s: encoding changed the data", name,
                         layout_name(layout));
            if (layout == RS204_NATIVE) {
                const exact_buffer codec_block(BLOCK);
                rsenc_204(codec_block.get(), packet);
                FUZZ_REQUIRE(std::memcmp(sent.get(), codec_block.get(), BLOCK) == 0,
                             "%s/native: parity differs from the codec's", name);
            }

            uint8_t received[BLOCK];
            std::memcpy(received, sent.get(), BLOCK);
            for (std::size_t c = 0; c < changes; c++) received[change[2 * c] % BLOCK] ^= change[2 * c + 1];
            require_restored(impl, layout, received, sent.get(), packet);
            if (layout == RS204_NATIVE) {
                const exact_buffer codec_block(BLOCK, received);
                const exact_buffer codec_packet(PACKET);
                rsdec_204(codec_packet.get(), codec_block.get());
                FUZZ_REQUIRE(std::memcmp(codec_packet.get(), packet, PACKET) == 0, "codec did not restore the packet");
            }
        }
    }
    return 0;
}
