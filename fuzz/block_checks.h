// SPDX-License-Identifier: MIT
// What the engine's fuzz targets check about one decoding, shared by them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "ReedSolomon.h"
#include "fuzz_check.h"
#include "rs204/rs204.h"
#include "rs204_implementations.hpp"

namespace rs204::fuzz {

constexpr std::size_t PACKET = RS204_PACKET_BYTES;
constexpr std::size_t BLOCK = RS204_BLOCK_BYTES;
constexpr rs204_layout LAYOUTS[] = {RS204_NATIVE, RS204_CONVENTIONAL};

inline const char *layout_name(rs204_layout layout) { return layout == RS204_NATIVE ? "native" : "conventional"; }

// A heap buffer of exactly `size` bytes, so that any access past its end faults under ASan.
struct exact_buffer {
    explicit exact_buffer(std::size_t size, const uint8_t *from = nullptr)
        : bytes(std::make_unique<uint8_t[]>(size)) {
        if (from) std::memcpy(bytes.get(), from, size);
    }
    uint8_t *get() const { return bytes.get(); }
    std::unique_ptr<uint8_t[]> bytes;
};

inline int differing_bytes(const uint8_t *a, const uint8_t *b, std::size_t n) {
    int count = 0;
    for (std::size_t i = 0; i < n; i++) count += a[i] != b[i];
    return count;
}

// The number of nonzero flags in a map of one block (0 without a map).
inline int flag_count(const uint8_t *flags) {
    int count = 0;
    for (std::size_t b = 0; flags && b < BLOCK; b++) count += flags[b] != 0;
    return count;
}

// Decodes `received` with one implementation in every way the engine offers (out of place, in
// place, whole-block correction), with the erasure map `flags` or without (null), and checks that
// the ways agree and that the status describes the data: -1 leaves the data as received;
// otherwise the output is a codeword at exactly `status` changed bytes from the block, f' of them
// unflagged with e + 2f' <= 16 for e flags.  Returns the status; the decoded packet goes to
// `packet`.
inline int decode_and_check(const rs204::implementation &impl, rs204_layout layout, const uint8_t *received,
                            uint8_t *packet, const uint8_t *flags = nullptr) {
    const char *name = impl.name().data();
    const auto decode = [&](uint8_t *out, const uint8_t *in, int8_t *status) {
        return flags ? impl.decode_many_erasures(layout, out, in, flags, 1, status)
                     : impl.decode_many(layout, out, in, 1, status);
    };
    const auto correct = [&](uint8_t *block, int8_t *status) {
        return flags ? impl.correct_many_erasures(layout, block, flags, 1, status)
                     : impl.correct_many(layout, block, 1, status);
    };
    const int most = flags ? RS204_MAX_ERASURES : RS204_MAX_CORRECTIONS;
    int8_t status = 0;
    const exact_buffer block(BLOCK, received);
    const std::size_t failed = decode(packet, block.get(), &status);
    FUZZ_REQUIRE(std::memcmp(block.get(), received, BLOCK) == 0, "%s/%s: decode wrote its input", name,
                 layout_name(layout));
    FUZZ_REQUIRE(status >= RS204_UNCORRECTABLE && status <= most, "%s/%s: status %d", name, layout_name(layout),
                 status);
    FUZZ_REQUIRE(failed == (status < 0 ? 1u : 0u), "%s/%s: returned %zu for status %d", name, layout_name(layout),
                 failed, status);

    const exact_buffer corrected(BLOCK, received);
    int8_t correct_status = 0;
    correct(corrected.get(), &correct_status);
    FUZZ_REQUIRE(correct_status == status, "%s/%s: correct says %d, decode %d", name, layout_name(layout),
                 correct_status, status);
    FUZZ_REQUIRE(std::memcmp(corrected.get(), packet, PACKET) == 0, "%s/%s: correct and decode differ in data",
                 name, layout_name(layout));

    const exact_buffer in_place(BLOCK, received);
    int8_t in_place_status = 0;
    decode(in_place.get(), in_place.get(), &in_place_status);
    FUZZ_REQUIRE(in_place_status == status && std::memcmp(in_place.get(), packet, PACKET) == 0,
                 "%s/%s: in-place decoding differs", name, layout_name(layout));

    if (status < 0) {
        FUZZ_REQUIRE(std::memcmp(packet, received, PACKET) == 0, "%s/%s: uncorrectable but data changed", name,
                     layout_name(layout));
        FUZZ_REQUIRE(std::memcmp(corrected.get(), received, BLOCK) == 0, "%s/%s: uncorrectable but block changed",
                     name, layout_name(layout));
    } else {
        const exact_buffer reencoded(BLOCK);
        impl.encode_many(layout, reencoded.get(), packet, 1);
        FUZZ_REQUIRE(std::memcmp(reencoded.get(), corrected.get(), BLOCK) == 0,
                     "%s/%s: corrected block is not the codeword of the decoded data", name, layout_name(layout));
        FUZZ_REQUIRE(differing_bytes(reencoded.get(), received, BLOCK) == status,
                     "%s/%s: status %d but the codeword is %d bytes away", name, layout_name(layout), status,
                     differing_bytes(reencoded.get(), received, BLOCK));
        int unflagged = 0;
        for (std::size_t b = 0; b < BLOCK; b++)
            unflagged += reencoded.get()[b] != received[b] && !(flags && flags[b] != 0);
        FUZZ_REQUIRE(flag_count(flags) + 2 * unflagged <= 16, "%s/%s: %d flags and %d unflagged bytes changed",
                     name, layout_name(layout), flag_count(flags), unflagged);
    }
    return status;
}

// For damage within reach: decode_and_check, and the decoder must restore `packet` and report as
// many changed bytes as `received` differs from `sent`.  Returns that count.
inline int require_restored(const rs204::implementation &impl, rs204_layout layout, const uint8_t *received,
                            const uint8_t *sent, const uint8_t *packet, const uint8_t *flags = nullptr) {
    const char *name = impl.name().data();
    const int changed = differing_bytes(received, sent, BLOCK);
    const exact_buffer decoded(PACKET);
    const int status = decode_and_check(impl, layout, received, decoded.get(), flags);
    FUZZ_REQUIRE(status == changed, "%s/%s: status %d for %d changed bytes", name, layout_name(layout), status,
                 changed);
    FUZZ_REQUIRE(std::memcmp(decoded.get(), packet, PACKET) == 0, "%s/%s: packet not restored", name,
                 layout_name(layout));
    return changed;
}

// decode_and_check with every implementation that runs here, which must all agree with the
// first (the portable one); each(impl, status, packet) sees every result.
template <class Each>
void decode_with_every_implementation(rs204_layout layout, const uint8_t *received, const uint8_t *flags, Each each) {
    const exact_buffer first_packet(PACKET);
    int first_status = 0;
    bool first = true;
    for (const rs204::implementation &impl : rs204::all_implementations()) {
        if (!impl.runs_here()) continue;
        const exact_buffer packet(PACKET);
        const int status = decode_and_check(impl, layout, received, packet.get(), flags);
        each(impl, status, packet.get());
        if (first) {
            std::memcpy(first_packet.get(), packet.get(), PACKET);
            first_status = status;
            first = false;
        }
        FUZZ_REQUIRE(status == first_status && std::memcmp(packet.get(), first_packet.get(), PACKET) == 0,
                     "%s/%s: differs from the portable implementation", impl.name().data(), layout_name(layout));
    }
}

}  // namespace rs204::fuzz
