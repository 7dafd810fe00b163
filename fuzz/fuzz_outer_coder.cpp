// SPDX-License-Identifier: MIT
// Fuzz target: the outer coder's stateful calls.  Byte 0 chooses the unit (bit 0: soft bits), the
// flush's layout (bit 1) and whether the passes are in place (bit 2); the bytes after it are both
// the stream (bytes, or soft bits, 8 per unit) and the script of piece sizes (each byte, cyclically,
// 1 to 256 units).  The stream is interleaved in those pieces and flushed, compared with the
// definition (unit k leaves 204 (k mod 12) units later), then de-interleaved in other pieces, which
// must give it back exactly; energy dispersal of its whole packets in pieces from a group position
// must equal one call, and undo itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "rs204/rs204.h"

namespace {

constexpr std::size_t latency = RS204_INTERLEAVE_LATENCY;

struct pieces {
    const uint8_t *script;
    std::size_t length, at = 0;
    std::size_t next() {
        const std::size_t n = std::size_t{script[at % length]} + 1;
        ++at;
        return n;
    }
};

// Passes `units` units of `in` through `object` in pieces, in place or apart; returns what came out.
std::vector<uint8_t> pass(rs204_interleaver *object, bool deinterleave, const std::vector<uint8_t> &in,
                          std::size_t unit, pieces &sizes, bool in_place) {
    std::vector<uint8_t> out, work;
    const std::size_t units = in.size() / unit;
    for (std::size_t at = 0; at < units;) {
        const std::size_t n = std::min(sizes.next(), units - at);
        work.assign(in.begin() + static_cast<std::ptrdiff_t>(at * unit),
                    in.begin() + static_cast<std::ptrdiff_t>((at + n) * unit));
        std::vector<uint8_t> apart(n * unit);
        uint8_t *to = in_place ? work.data() : apart.data();
        const std::size_t got = deinterleave ? rs204_deinterleave(object, to, work.data(), n)
                                             : rs204_interleave(object, to, work.data(), n);
        FUZZ_REQUIRE(got != RS204_INVALID_COUNT && got <= n, "a pass of %zu units refused or too long", n);
        FUZZ_REQUIRE(deinterleave || got == n, "interleaving gave %zu of %zu units", got, n);
        out.insert(out.end(), to, to + got * unit);
        at += n;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const bool soft = data[0] & 1, in_place = data[0] & 4;
    const rs204_layout layout = (data[0] & 2) ? RS204_CONVENTIONAL : RS204_NATIVE;
    const std::size_t unit = soft ? RS204_UNIT_SOFT_BITS : RS204_UNIT_BYTES;
    const std::vector<uint8_t> stream(data + 1, data + 1 + (size - 1) / unit * unit);
    pieces sizes{data + 1, size - 1};

    rs204_interleaver *interleaver = rs204_interleaver_create(RS204_INTERLEAVER, unit);
    rs204_interleaver *deinterleaver = rs204_interleaver_create(RS204_DEINTERLEAVER, unit);
    FUZZ_REQUIRE(interleaver && deinterleaver, "no object made");
    std::vector<uint8_t> sent = pass(interleaver, false, stream, unit, sizes, in_place);
    const std::size_t units = stream.size() / unit;
    for (std::size_t k = 0; k < units; ++k) {
        const std::size_t delay = (k % 12) * RS204_BLOCK_BYTES;
        for (std::size_t b = 0; b < unit; ++b)
            FUZZ_REQUIRE(sent[k * unit + b] == (k >= delay ? stream[(k - delay) * unit + b] : 0),
                         "unit %zu is not the definition's", k);
    }
    std::vector<uint8_t> tail(latency * unit);
    FUZZ_REQUIRE(rs204_interleaver_flush(interleaver, tail.data(), layout) == 0, "the flush was refused");
    FUZZ_REQUIRE(rs204_interleaver_position(interleaver) == units + latency, "position after the flush");
    sent.insert(sent.end(), tail.begin(), tail.end());
    const std::vector<uint8_t> received = pass(deinterleaver, true, sent, unit, sizes, !in_place);
    FUZZ_REQUIRE(received == stream, "the stream did not come back through both (%zu units)", units);
    FUZZ_REQUIRE(rs204_interleave(deinterleaver, tail.data(), tail.data(), 1) == RS204_INVALID_COUNT,
                 "a de-interleaver interleaved");
    rs204_interleaver_destroy(interleaver);
    rs204_interleaver_destroy(deinterleaver);

    // Energy dispersal of the whole packets, in the script's pieces from a group position.
    const std::size_t packets = stream.size() / RS204_PACKET_BYTES;
    const unsigned position = data[0] >> 5;
    std::vector<uint8_t> whole(stream.begin(),
                               stream.begin() + static_cast<std::ptrdiff_t>(packets * RS204_PACKET_BYTES));
    const std::vector<uint8_t> original = whole;
    std::vector<uint8_t> in_pieces = whole;
    FUZZ_REQUIRE(rs204_energy_dispersal(whole.data(), packets, position) == 0, "dispersal refused");
    for (std::size_t at = 0; at < packets;) {
        const std::size_t n = std::min(sizes.next() % 9 + 1, packets - at);
        FUZZ_REQUIRE(rs204_energy_dispersal(in_pieces.data() + at * RS204_PACKET_BYTES, n,
                                            static_cast<unsigned>((position + at) % RS204_DISPERSAL_GROUP)) == 0,
                     "dispersal of a piece refused");
        at += n;
    }
    FUZZ_REQUIRE(in_pieces == whole, "dispersal in pieces differs from one call");
    rs204_energy_dispersal(whole.data(), packets, position);
    FUZZ_REQUIRE(whole == original, "dispersal twice is not the identity");
    return 0;
}
