// SPDX-License-Identifier: MIT
// Fuzz target: a run of 1..200 blocks through the batch paths of every implementation that runs
// here, in both layouts, compared with one call per block, with the portable implementation and,
// for the native layout, with the codec.  A run of 64 or more blocks reaches the wide kernels and
// the tail after them; fewer reach the four-chain path.
//
// Input: byte 0 = n - 1 (mod 200); byte 1 = mode: bit 0 decodes in place as well, bit 1 makes each
// block a codeword of its first 188 bytes before the damage; the rest is material, read cyclically,
// 204 bytes per block.  With bit 1, bytes 188..203 of a block's material say its damage: byte 188
// mod 16 changes, change c at position (7 m + 31 c) mod 204 with XOR value m | 1, m its byte
// 189 + c, so clean, correctable and uncorrectable blocks mix in one run.
#include <algorithm>
#include <vector>

#include "block_checks.h"

using namespace rs204::fuzz;

namespace {

constexpr std::size_t MAX_RUN = 200;

// What one implementation made of the run.
struct run_result {
    std::vector<uint8_t> packets;
    std::vector<int8_t> status;
    std::size_t uncorrectable = 0;
};

run_result decode_run(const rs204::implementation &impl, rs204_layout layout, const std::vector<uint8_t> &blocks,
                      std::size_t n, bool in_place) {
    const char *name = impl.name().data();
    run_result r;
    const exact_buffer input(n * BLOCK, blocks.data());
    const exact_buffer out(n * PACKET);
    r.status.assign(n, 99);
    r.uncorrectable = impl.decode_many(layout, out.get(), input.get(), n, r.status.data());
    r.packets.assign(out.get(), out.get() + n * PACKET);
    FUZZ_REQUIRE(std::memcmp(input.get(), blocks.data(), n * BLOCK) == 0, "%s/%s: decode_many wrote its input", name,
                 layout_name(layout));
    FUZZ_REQUIRE(r.uncorrectable == static_cast<std::size_t>(std::count(r.status.begin(), r.status.end(), -1)),
                 "%s/%s: returned %zu uncorrectable", name, layout_name(layout), r.uncorrectable);

    const exact_buffer corrected(n * BLOCK, blocks.data());
    std::vector<int8_t> correct_status(n, 99);
    FUZZ_REQUIRE(impl.correct_many(layout, corrected.get(), n, correct_status.data()) == r.uncorrectable,
                 "%s/%s: correct_many count differs", name, layout_name(layout));
    FUZZ_REQUIRE(correct_status == r.status, "%s/%s: correct_many statuses differ", name, layout_name(layout));

    if (in_place) {
        const exact_buffer buffer(n * BLOCK, blocks.data());
        FUZZ_REQUIRE(impl.decode_many(layout, buffer.get(), buffer.get(), n, nullptr) == r.uncorrectable,
                     "%s/%s: in-place count differs", name, layout_name(layout));
        FUZZ_REQUIRE(std::memcmp(buffer.get(), r.packets.data(), n * PACKET) == 0, "%s/%s: in-place data differs",
                     name, layout_name(layout));
    }

    const exact_buffer reencoded(n * BLOCK);
    impl.encode_many(layout, reencoded.get(), r.packets.data(), n);
    for (std::size_t i = 0; i < n; i++) {
        FUZZ_REQUIRE(std::memcmp(corrected.get() + i * BLOCK, r.packets.data() + i * PACKET, PACKET) == 0,
                     "%s/%s: block %zu: correct_many and decode_many differ in data", name, layout_name(layout), i);
        const uint8_t *block = blocks.data() + i * BLOCK;
        if (r.status[i] < 0) {
            FUZZ_REQUIRE(std::memcmp(corrected.get() + i * BLOCK, block, BLOCK) == 0,
                         "%s/%s: block %zu uncorrectable but changed", name, layout_name(layout), i);
        } else {
            FUZZ_REQUIRE(std::memcmp(reencoded.get() + i * BLOCK, corrected.get() + i * BLOCK, BLOCK) == 0,
                         "%s/%s: block %zu: the batch encoding of the data is not the corrected block", name,
                         layout_name(layout), i);
        }
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    const std::size_t n = 1 + data[0] % MAX_RUN;
    const bool in_place = data[1] & 1, codewords = data[1] & 2;
    const uint8_t *material = data + 2;
    const std::size_t length = size - 2;

    for (const rs204_layout layout : LAYOUTS) {
        std::vector<uint8_t> blocks(n * BLOCK);
        for (std::size_t i = 0; i < n; i++) {
            uint8_t *block = &blocks[i * BLOCK];
            for (std::size_t j = 0; j < BLOCK; j++) block[j] = material[(i * BLOCK + j) % length];
            if (!codewords) continue;
            uint8_t damage[RS204_PARITY_BYTES];
            std::memcpy(damage, block + PACKET, sizeof damage);
            rs204::all_implementations()[0].encode_many(layout, block, block, 1);
            for (unsigned c = 0; c < damage[0] % 16u && c + 1 < sizeof damage; c++) {
                const unsigned m = damage[1 + c];
                block[(7 * m + 31 * c) % BLOCK] ^= static_cast<uint8_t>(m | 1);
            }
        }

        const run_result expected = decode_run(rs204::all_implementations()[0], layout, blocks, n, in_place);
        for (std::size_t i = 0; i < n; i++) {
            const uint8_t *block = &blocks[i * BLOCK];
            if (layout == RS204_NATIVE) {
                uint8_t codec_packet[PACKET];
                rsdec_204(codec_packet, block);
                FUZZ_REQUIRE(std::memcmp(codec_packet, &expected.packets[i * PACKET], PACKET) == 0,
                             "portable/native: block %zu of %zu: data differs from the codec's", i, n);
            }
        }
        for (const rs204::implementation &impl : rs204::all_implementations()) {
            if (!impl.runs_here()) continue;
            const char *name = impl.name().data();
            // (the portable implementation's run is the expected one, checked as it was made)
            const run_result got =
                &impl == &rs204::all_implementations()[0] ? expected : decode_run(impl, layout, blocks, n, in_place);
            FUZZ_REQUIRE(got.status == expected.status && got.packets == expected.packets,
                         "%s/%s: a run of %zu differs from the portable implementation", name, layout_name(layout), n);
            for (std::size_t i = 0; i < n; i++) {  // one call per block
                const exact_buffer packet(PACKET);
                int8_t status = 99;
                impl.decode_many(layout, packet.get(), &blocks[i * BLOCK], 1, &status);
                FUZZ_REQUIRE(status == got.status[i] && std::memcmp(packet.get(), &got.packets[i * PACKET], PACKET) == 0,
                             "%s/%s: block %zu of %zu: the run and a single call differ", name, layout_name(layout), i,
                             n);
            }
        }
    }
    return 0;
}
