// SPDX-License-Identifier: MIT
// Fuzz target: a packet, erasures and changes within reach chosen by the input, encoded, damaged
// and decoded in both layouts by every implementation that runs here.  Input: byte 0 = number of
// erased bytes e (mod 17), byte 1 = number of changes f (mod (16 - e) / 2 + 1), then one
// (position mod 204, value) pair per erased byte, which is flagged and given that value (it may be
// the right one), and one (position mod 204, XOR value) pair per change, then the packet (padded
// with zero bytes or cut to 188).  Positions may repeat, so at most e bytes are flagged and at
// most f others changed: within e + 2f <= 16 the decoder must restore the packet and report the
// number of bytes that differ from the block sent.
#include <algorithm>

#include "block_checks.h"

using namespace rs204::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const std::size_t erased = std::min<std::size_t>(data[0] % (RS204_MAX_ERASURES + 1), (size - 2) / 2);
    const std::size_t changes =
        std::min<std::size_t>(data[1] % ((RS204_MAX_ERASURES - erased) / 2 + 1), (size - 2) / 2 - erased);
    const uint8_t *pair = data + 2;
    const std::size_t packet_offset = 2 + 2 * (erased + changes);
    uint8_t packet[PACKET] = {};
    std::copy(data + packet_offset, data + std::min(size, packet_offset + PACKET), packet);

    for (const rs204_layout layout : LAYOUTS) {
        for (const rs204::implementation &impl : rs204::all_implementations()) {
            if (!impl.runs_here()) continue;
            const exact_buffer sent(BLOCK);
            impl.encode_many(layout, sent.get(), packet, 1);
            uint8_t received[BLOCK];
            std::memcpy(received, sent.get(), BLOCK);
            const exact_buffer flags(BLOCK);
            std::fill(flags.get(), flags.get() + BLOCK, uint8_t{0});
            for (std::size_t c = 0; c < erased; c++) {
                flags.get()[pair[2 * c] % BLOCK] = 1;
                received[pair[2 * c] % BLOCK] = pair[2 * c + 1];
            }
            for (std::size_t c = erased; c < erased + changes; c++) received[pair[2 * c] % BLOCK] ^= pair[2 * c + 1];
            require_restored(impl, layout, received, sent.get(), packet, flags.get());
        }
    }
    return 0;
}
