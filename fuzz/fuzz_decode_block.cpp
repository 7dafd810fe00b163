// Fuzz target: an arbitrary 204-byte block (shorter inputs are padded with zero bytes) through the
// reference decoder and through every implementation that runs here, in both layouts.  The native
// layout must give the codec's data bytes; every decoding must be consistent with its status; all
// implementations must agree.
#include <algorithm>

#include "block_checks.h"

using namespace rs204_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    uint8_t received[BLOCK] = {};
    std::copy(data, data + std::min(size, BLOCK), received);

    const exact_buffer codec_block(BLOCK, received);
    const exact_buffer codec_packet(PACKET);
    rsdec_204(codec_packet.get(), codec_block.get());

    for (const rs204_layout layout : LAYOUTS) {
        const exact_buffer first_packet(PACKET);
        int first_status = 0;
        bool first = true;
        for (const rs204::implementation &impl : rs204::all_implementations()) {
            if (!impl.runs_here()) continue;
            const exact_buffer packet(PACKET);
            const int status = decode_and_check(impl, layout, received, packet.get());
            if (layout == RS204_NATIVE)
                FUZZ_REQUIRE(std::memcmp(packet.get(), codec_packet.get(), PACKET) == 0,
                             "%s/native: data differs from the codec's (status %d)", impl.name().data(), status);
            if (first) {
                std::memcpy(first_packet.get(), packet.get(), PACKET);
                first_status = status;
                first = false;
            }
            FUZZ_REQUIRE(status == first_status && std::memcmp(packet.get(), first_packet.get(), PACKET) == 0,
                         "%s/%s: differs from the portable implementation", impl.name().data(), layout_name(layout));
        }
    }
    return 0;
}
