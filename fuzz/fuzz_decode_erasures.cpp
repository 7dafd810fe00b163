// SPDX-License-Identifier: MIT
// Fuzz target: an arbitrary block with an erasure map through every implementation that runs here,
// in both layouts.  Input: byte 0 = number of flags (mod 18, one more than can be decoded), then
// one byte per flag, its position mod 204 (positions may repeat), then the block (padded with zero
// bytes or cut to 204).  Every decoding must be consistent with its status and the flags, all
// implementations must agree, and a map with no flag set must decode as no map.
#include <algorithm>

#include "block_checks.h"

using namespace rs204::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const std::size_t listed = std::min<std::size_t>(data[0] % (RS204_MAX_ERASURES + 2), size - 1);
    const exact_buffer flags(BLOCK);
    std::fill(flags.get(), flags.get() + BLOCK, uint8_t{0});
    for (std::size_t i = 0; i < listed; i++) flags.get()[data[1 + i] % BLOCK] = static_cast<uint8_t>(0x80 | i);
    uint8_t received[BLOCK] = {};
    std::copy(data + 1 + listed, data + std::min(size, 1 + listed + BLOCK), received);

    for (const rs204_layout layout : LAYOUTS) {
        decode_with_every_implementation(
            layout, received, flags.get(), [&](const rs204::implementation &impl, int status, const uint8_t *packet) {
                if (listed != 0) return;
                const exact_buffer plain(PACKET);
                FUZZ_REQUIRE(decode_and_check(impl, layout, received, plain.get()) == status &&
                                 std::memcmp(plain.get(), packet, PACKET) == 0,
                             "%s/%s: an empty map decodes otherwise than no map", impl.name().data(),
                             layout_name(layout));
            });
    }
    return 0;
}
