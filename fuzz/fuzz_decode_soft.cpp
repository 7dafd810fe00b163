// SPDX-License-Identifier: MIT
// Fuzz target: soft bits through every implementation that runs here, compared with the plain
// search (plain_soft_search.h) on the first implementation's hard decoder.  Input: byte 0
// chooses the layout (bit 0), the effort (bits 2-3: the default sets, 0, 7 or 1500) and how the
// soft bits are made (bit 1): 0, the bytes that follow are the 1632 soft bits (cut, or
// padded with zeros, no information); 1, the next 188 bytes are a packet whose codeword is sent at
// confidence 40 per bit, and each following 3 bytes set one soft bit (index from the first two,
// modulo 1632, value the third), so that any input lies near a codeword.  Each block is decoded
// alone, in a batch beside copies of itself and in place; a claimed decoding must be the plain
// search's codeword, a codeword at its status from the hard decision, and a failure must leave
// the hard decision's data.  The same soft bits at one magnitude (their signs kept) must then
// decode exactly as their hard decision does.
#include <algorithm>
#include <vector>

#include "block_checks.h"
#include "plain_soft_search.h"

using namespace rs204::fuzz;

namespace {

constexpr std::size_t SOFT = RS204_SOFT_BITS;

std::vector<int8_t> soft_bits_of(rs204_layout layout, const uint8_t *data, std::size_t size, bool near_codeword) {
    std::vector<int8_t> llr(SOFT, 0);
    if (!near_codeword) {
        for (std::size_t i = 0; i < std::min(size, SOFT); i++) llr[i] = static_cast<int8_t>(data[i]);
        return llr;
    }
    uint8_t packet[PACKET] = {};
    std::copy(data, data + std::min(size, PACKET), packet);
    uint8_t block[BLOCK];
    rs204_encode(layout, block, packet);
    for (std::size_t i = 0; i < SOFT; i++) llr[i] = static_cast<int8_t>(((block[i / 8] >> (7 - i % 8)) & 1) ? -40 : 40);
    for (std::size_t at = PACKET; at + 3 <= size; at += 3)
        llr[(std::size_t{data[at]} << 8 | data[at + 1]) % SOFT] = static_cast<int8_t>(data[at + 2]);
    return llr;
}

// The first implementation by rank, which every CPU runs.
const rs204::implementation &plainest() { return rs204::all_implementations().front(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const rs204_layout layout = (data[0] & 1) ? RS204_CONVENTIONAL : RS204_NATIVE;
    const std::vector<int8_t> llr = soft_bits_of(layout, data + 1, size - 1, (data[0] & 2) != 0);
    constexpr int EFFORTS[4] = {RS204_SOFT_DEFAULT_SETS, 0, 7, 1500};
    const int sets = EFFORTS[(data[0] >> 2) & 3];
    const rs204::reference::soft_search::result plain = rs204::reference::soft_search::decode_soft(
        llr.data(),
        [&](rs204::reference::soft_search::Block &block) {
            int8_t status = 0;
            plainest().correct_many(layout, block.data(), 1, &status);
            return int{status};
        },
        sets);
    const rs204::reference::soft_search::Block hard = rs204::reference::soft_search::hard_decision(llr.data());
    const char *layout_text = layout_name(layout);
    if (plain.status >= 0) {
        uint8_t reencoded[BLOCK];
        rs204_encode(layout, reencoded, plain.block.data());
        FUZZ_REQUIRE(std::equal(reencoded, reencoded + BLOCK, plain.block.begin()), "%s: plain claim is no codeword",
                     layout_text);
        FUZZ_REQUIRE(rs204::reference::soft_search::differing(plain.block, hard) == plain.status, "%s: plain status %d", layout_text,
                     plain.status);
    }

    constexpr std::size_t COPIES = 2;  // a batch, and in place; each copy costs a whole search
    for (const rs204::implementation &impl : rs204::all_implementations()) {
        if (!impl.runs_here()) continue;
        const char *name = impl.name().data();
        const exact_buffer packet(PACKET);
        int8_t status = 0;
        const std::size_t failed = impl.decode_many_soft(layout, packet.get(), llr.data(), 1, &status, sets);
        FUZZ_REQUIRE(status == plain.status, "%s/%s: status %d, the plain search %d", name, layout_text, status,
                     plain.status);
        FUZZ_REQUIRE(failed == (status < 0 ? 1u : 0u), "%s/%s: returned %zu for status %d", name, layout_text, failed,
                     status);
        FUZZ_REQUIRE(std::equal(packet.get(), packet.get() + PACKET, plain.block.begin()),
                     "%s/%s: data differ from the plain search's", name, layout_text);

        std::vector<int8_t> batch(COPIES * SOFT);
        for (std::size_t c = 0; c < COPIES; c++) std::copy(llr.begin(), llr.end(), batch.begin() + static_cast<std::ptrdiff_t>(c * SOFT));
        const exact_buffer packets(COPIES * PACKET);
        int8_t statuses[COPIES];
        impl.decode_many_soft(layout, packets.get(), batch.data(), COPIES, statuses, sets);
        impl.decode_many_soft(layout, reinterpret_cast<uint8_t *>(batch.data()), batch.data(), COPIES, nullptr, sets);
        const auto *in_place = reinterpret_cast<const uint8_t *>(batch.data());
        for (std::size_t c = 0; c < COPIES; c++) {
            FUZZ_REQUIRE(statuses[c] == status && std::equal(packet.get(), packet.get() + PACKET, packets.get() + c * PACKET),
                         "%s/%s: block %zu of a batch decodes otherwise", name, layout_text, c);
            FUZZ_REQUIRE(std::equal(packet.get(), packet.get() + PACKET, in_place + c * PACKET),
                         "%s/%s: block %zu decoded in place differs", name, layout_text, c);
        }
    }

    // Signs only: every magnitude 40 (a zero, read as bit 0, becomes +40).
    std::vector<int8_t> signs_only(SOFT);
    for (std::size_t i = 0; i < SOFT; i++) signs_only[i] = static_cast<int8_t>(llr[i] < 0 ? -40 : 40);
    uint8_t hard_block[BLOCK];
    std::copy(hard.begin(), hard.end(), hard_block);
    int8_t hard_status = 0;
    plainest().correct_many(layout, hard_block, 1, &hard_status);
    for (const rs204::implementation &impl : rs204::all_implementations()) {
        if (!impl.runs_here()) continue;
        const exact_buffer packet(PACKET);
        int8_t status = 0;
        impl.decode_many_soft(layout, packet.get(), signs_only.data(), 1, &status, sets);
        FUZZ_REQUIRE(status == hard_status && std::equal(packet.get(), packet.get() + PACKET, hard_block),
                     "%s/%s: one magnitude decodes otherwise than hard (%d, hard %d)", impl.name().data(), layout_text,
                     status, hard_status);
    }
    return 0;
}
