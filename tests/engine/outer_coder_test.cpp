// SPDX-License-Identifier: MIT
// The outer coder's other steps through the public API.  Energy dispersal: the check value, a
// plain bit-serial version of its definition over whole groups from every group position and in
// pieces, and its own inverse.  The interleaver: branch j delays by j blocks and the
// de-interleaver by 11 - j, the pair restores any stream of bytes or soft bits given in pieces of
// any size, the sync bytes keep their cadence, a 96-byte burst leaves at most 8 bytes in a block,
// streams cut together give only null packets, and refused calls change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <random>
#include <vector>

#include "raw_layout.h"
#include "rs204/rs204.hpp"

namespace {

// The tests rest on how these sizes relate: 204 is 17 * 12, so a block holds whole turns of the 12
// branches, and the latency of 2244 units is 11 blocks. Sizes count units, so for soft bits they
// must be multiplied by soft_unit.
constexpr std::size_t packet = RS204_PACKET_BYTES;
constexpr std::size_t block = RS204_BLOCK_BYTES;
constexpr std::size_t latency = rs204::interleave_latency;
constexpr std::size_t soft_unit = RS204_UNIT_SOFT_BITS;

std::vector<std::uint8_t> random_bytes(std::size_t bytes, unsigned seed) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated; each draw keeps
    // only its low 8 bits.
    std::mt19937 random(seed);
    std::vector<std::uint8_t> out(bytes);
    for (std::uint8_t &b : out) b = static_cast<std::uint8_t>(random());
    return out;
}

// Whole records of `record` bytes with the sync byte first.
std::vector<std::uint8_t> random_records(std::size_t n, std::size_t record, unsigned seed) {
    std::vector<std::uint8_t> out = random_bytes(n * record, seed);
    for (std::size_t i = 0; i < out.size(); i += record) out[i] = 0x47;
    return out;
}

// ---- Energy dispersal ----

// The definition, one bit at a time: the register reloaded at each group's first packet, whose
// sync byte is inverted; then it runs over every byte after, applied except over sync bytes.
// Packets that start later in a group follow `first_position` packets run through before them.
std::vector<std::uint8_t> disperse_bit_serial(std::vector<std::uint8_t> given, std::size_t first_position) {
    // The packets put in front only step the register to the wanted position. Their content
    // doesn't matter, because the sequence depends on the register alone. With first_position 3,
    // the first given packet is handled as p = 3.
    std::vector<std::uint8_t> packets(first_position * packet, 0x47);
    packets.insert(packets.end(), given.begin(), given.end());
    // Element 0 is unused, so that the indexes are the stage numbers.
    std::array<int, 16> stage{};  // stage[1..15]
    for (std::size_t p = 0; p < packets.size() / packet; ++p) {
        // Counted from the start of the padded run, so the register is reloaded in the middle of
        // the given packets wherever a group ends.
        const std::size_t position = p % 8;
        std::uint8_t *bytes = &packets[p * packet];
        if (position == 0) {
            const int load[15] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0};
            for (int s = 1; s <= 15; ++s) stage[static_cast<std::size_t>(s)] = load[s - 1];
            bytes[0] = static_cast<std::uint8_t>(~bytes[0]);
        }
        // At position 0 the register has just been loaded and its first output belongs to byte 1.
        // In the other seven packets the loop starts at byte 0, so that the register also advances
        // 8 steps over the sync byte. Starting at 1 there would shift the sequence for the rest of
        // the group.
        for (std::size_t i = position == 0 ? 1 : 0; i < packet; ++i) {
            int sequence = 0;
            for (int bit = 0; bit < 8; ++bit) {
                // The feedback bit is both the output and the next stage 1. After the load, the
                // first six outputs are 0, then stage 8's 1 reaches stage 14 and the next two are
                // 1: 00000011, the 0x03 of the check value.
                const int out = stage[14] ^ stage[15];
                // Runs from the top down so that each stage takes its neighbour's old value; going
                // up would copy stage 1 into all of them.
                for (int s = 15; s > 1; --s) stage[static_cast<std::size_t>(s)] = stage[static_cast<std::size_t>(s - 1)];
                stage[1] = out;
                // The first bit out ends up as the most significant bit of the byte.
                sequence = sequence << 1 | out;
            }
            // Byte 0 is left as it is although the register has run over it.
            if (i != 0) bytes[i] = static_cast<std::uint8_t>(bytes[i] ^ sequence);
        }
    }
    // Cuts off the packets put in front, leaving as many as were given.
    return {packets.begin() + static_cast<std::ptrdiff_t>(first_position * packet), packets.end()};
}

TEST(EnergyDispersal, ScramblesAZeroGroupIntoTheCheckValue) {
    // With a payload of zeros the XOR leaves the sequence itself in the packets, so the bytes
    // after the sync byte can be compared directly with the generator's output.
    std::vector<std::uint8_t> group(8 * packet, 0);
    for (std::size_t p = 0; p < 8; ++p) group[p * packet] = 0x47;
    ASSERT_EQ(rs204_energy_dispersal(group.data(), 8, 0), 0);
    // 0xB8 is the inverted 0x47. The sequence starts at the byte after it, and the last 0xB8 in
    // the list is sequence, not a sync byte.
    const std::uint8_t check[] = {0xB8, 0x03, 0xF6, 0x08, 0x34, 0x30, 0xB8};
    EXPECT_TRUE(std::equal(std::begin(check), std::end(check), group.begin()));
    // Only the group's first sync byte is inverted; the other seven must pass unchanged.
    for (std::size_t p = 1; p < 8; ++p) EXPECT_EQ(group[p * packet], 0x47) << "packet " << p;
    std::vector<std::uint8_t> zero(8 * packet, 0);
    for (std::size_t p = 0; p < 8; ++p) zero[p * packet] = 0x47;
    // The check value covers just 7 bytes; the bit-serial version extends the comparison to all
    // 1504 bytes of the group.
    EXPECT_EQ(group, disperse_bit_serial(zero, 0));
}

TEST(EnergyDispersal, IsTheBitSerialDefinitionFromEveryGroupPositionAndInAnyPieces) {
    // 35 packets are four groups and 3 packets more, so a run from any position crosses several
    // reloads and, except from position 5, ends inside a group.
    const std::vector<std::uint8_t> packets = random_records(35, packet, 3);
    for (std::size_t position = 0; position < 8; ++position) {
        const std::vector<std::uint8_t> expected = disperse_bit_serial(packets, position);
        std::vector<std::uint8_t> whole = packets;
        ASSERT_EQ(rs204_energy_dispersal(whole.data(), 35, static_cast<unsigned>(position)), 0);
        EXPECT_EQ(whole, expected) << "from position " << position;
        // Pieces shorter than a group, exactly one group, just over one, and two groups plus a
        // packet.
        for (const std::size_t piece : {1u, 3u, 7u, 8u, 9u, 17u}) {
            std::vector<std::uint8_t> pieces = packets;
            for (std::size_t at = 0; at < 35; at += piece) {
                const std::size_t n = std::min(piece, 35 - at);
                // The call is told where each piece starts in its group, so the caller has to
                // carry the position on. From position 5 in pieces of 3, the second piece starts
                // at (5 + 3) % 8 = 0, a reload.
                ASSERT_EQ(rs204_energy_dispersal(&pieces[at * packet], n, static_cast<unsigned>((position + at) % 8)), 0);
            }
            EXPECT_EQ(pieces, expected) << "from position " << position << " in pieces of " << piece;
        }
        // Whole already holds the dispersed packets. Inverting the same sync bytes and XORing the
        // same sequence a second time cancels both.
        ASSERT_EQ(rs204_energy_dispersal(whole.data(), 35, static_cast<unsigned>(position)), 0);
        EXPECT_EQ(whole, packets) << "twice is the identity, from position " << position;
    }
}

TEST(EnergyDispersal, RefusesAPositionPast7AndNullPackets) {
    std::vector<std::uint8_t> packets = random_records(2, packet, 5);
    const std::vector<std::uint8_t> before = packets;
    EXPECT_EQ(rs204_energy_dispersal(packets.data(), 2, 8), RS204_INVALID_ARGUMENT);
    EXPECT_EQ(rs204_energy_dispersal(nullptr, 1, 0), RS204_INVALID_ARGUMENT);
    // 188 times this count is just past SIZE_MAX and wraps to a small number, so a check on the
    // product alone would let it through.
    EXPECT_EQ(rs204_energy_dispersal(packets.data(), SIZE_MAX / 188 + 1, 0), RS204_INVALID_ARGUMENT)
        << "a size that wraps";
    // No packets is valid even with a null pointer, unlike the null pointer with one packet above.
    EXPECT_EQ(rs204_energy_dispersal(nullptr, 0, 0), 0);
    EXPECT_EQ(rs204_energy_dispersal(packets.data(), 0, 7), 0);
    EXPECT_EQ(packets, before);
    // The C++ wrapper reports by exception: a bad position is an invalid_argument, while 187
    // bytes, not a whole packet, are a length_error.
    EXPECT_THROW(rs204::energy_dispersal(packets, 8), std::invalid_argument);
    EXPECT_THROW(rs204::energy_dispersal(std::span(packets).first(187)), std::length_error);
    EXPECT_EQ(packets, before);
    // From position 7 the second packet opens a new group, so even two packets cross a reload.
    rs204::energy_dispersal(packets, 7);
    EXPECT_EQ(packets, disperse_bit_serial(before, 7));
}

// ---- The interleaver ----

// The definition: out[k] = in[k - delay(k mod 12)], zero before the start.
template <typename T>
std::vector<T> delay_line(const std::vector<T> &in, bool deinterleave, std::size_t unit) {
    // Starts as zeros, so units whose delay reaches back before the start keep the fill value.
    std::vector<T> out(in.size(), 0);
    for (std::size_t k = 0; k < in.size() / unit; ++k) {
        const std::size_t branch = k % 12;
        // In units, not bytes. A delay is a whole number of blocks and so a multiple of 12, which
        // keeps k - delay on the same branch. Branch 3 waits 3 * 204 = 612 units here and 8 * 204
        // = 1632 in the other direction: 2244 together, as for every branch.
        const std::size_t delay = (deinterleave ? 11 - branch : branch) * block;
        if (k >= delay) std::copy_n(&in[(k - delay) * unit], unit, &out[k * unit]);
    }
    return out;
}

// Interleaves in pieces of `piece` units, in place, then the flush.
template <typename T>
std::vector<T> interleave_in_pieces(const std::vector<T> &stream, std::size_t unit, std::size_t piece) {
    rs204::interleaver interleave(unit == 1 ? rs204::interleave_unit::bytes : rs204::interleave_unit::soft);
    std::vector<T> out = stream;
    for (std::size_t at = 0; at < out.size(); at += piece * unit) {
        // The last piece may be shorter. Input and output are the same span, so this helper covers
        // the in-place path, and the state in the object joins the pieces.
        const std::span<T> part(out.data() + at, std::min(piece * unit, out.size() - at));
        interleave.process(part, part);
    }
    // Makes room for the units still held in the branches; the flush below writes only this tail.
    out.resize(out.size() + latency * unit);
    // The flush takes a span of fixed length, which differs by element type: latency bytes, or
    // latency * 8 soft bits. The choice must therefore be made at compile time.
    if constexpr (std::is_same_v<T, std::int8_t>)
        interleave.flush(std::span(out).template last<latency * soft_unit>(), rs204::layout::native);
    else
        interleave.flush(std::span(out).template last<latency>(), rs204::layout::native);
    // The position counts units, not elements, and includes those written by the flush.
    EXPECT_EQ(interleave.position(), out.size() / unit);
    return out;
}

// De-interleaves in pieces of `piece` units, apart from the input, and gathers the data.
template <typename T>
std::vector<T> deinterleave_in_pieces(const std::vector<T> &stream, std::size_t unit, std::size_t piece) {
    rs204::deinterleaver deinterleave(unit == 1 ? rs204::interleave_unit::bytes : rs204::interleave_unit::soft);
    // Out is scratch space reused for each piece, so what process returns must be copied out
    // before the next call.
    std::vector<T> data, out(piece * unit);
    for (std::size_t at = 0; at < stream.size(); at += piece * unit) {
        const std::size_t n = std::min(piece * unit, stream.size() - at);
        // The span returned holds data only. It is shorter than the input while the fill is being
        // dropped, and empty for a piece that is all fill.
        const std::span<T> got = deinterleave.process(std::span(out).first(n), std::span(stream.data() + at, n));
        data.insert(data.end(), got.begin(), got.end());
    }
    // A stream shorter than the latency drops only as many units as it had.
    EXPECT_EQ(deinterleave.fill_dropped(), std::min(latency, stream.size() / unit));
    return data;
}

TEST(Interleaver, IsTheDelayLineOfItsDefinitionInBothDirections) {
    // 6125 units: the 5 extra end the stream partway through both a block and a turn of the
    // branches.
    const std::vector<std::uint8_t> stream = random_bytes(30 * block + 5, 1);
    for (const bool deinterleave : {false, true}) {
        const std::vector<std::uint8_t> expected = delay_line(stream, deinterleave, 1);
        // Sizes on both sides of the 12 branches and of the 2244 units of latency, and 7000, which
        // is more than the stream and so a single call.
        for (const std::size_t piece : {1u, 11u, 12u, 13u, 204u, 2243u, 2244u, 2245u, 7000u}) {
            std::vector<std::uint8_t> out(stream.size());
            rs204_interleaver *object = rs204_interleaver_create(deinterleave ? RS204_DEINTERLEAVER : RS204_INTERLEAVER, 1);
            ASSERT_NE(object, nullptr);
            if (deinterleave) {
                // The fill, dropped, is the first 2244 units of the definition's output.
                std::vector<std::uint8_t> data;
                for (std::size_t at = 0; at < stream.size(); at += piece) {
                    const std::size_t n = std::min(piece, stream.size() - at);
                    // Each call writes its data from the start of out and returns how many units
                    // that is. The first call returns 0 for a piece of 2243 and 1 for a piece of
                    // 2245.
                    const std::size_t got = rs204_deinterleave(object, out.data(), &stream[at], n);
                    data.insert(data.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got));
                }
                EXPECT_TRUE(std::equal(data.begin(), data.end(), expected.begin() + latency, expected.end()))
                    << "pieces of " << piece;
                EXPECT_EQ(data.size(), stream.size() - latency);
            } else {
                for (std::size_t at = 0; at < stream.size(); at += piece)
                    ASSERT_EQ(rs204_interleave(object, &out[at], &stream[at], std::min(piece, stream.size() - at)),
                              std::min(piece, stream.size() - at));
                EXPECT_EQ(out, expected) << "pieces of " << piece;
            }
            // In both directions the position counts units taken in, so the dropped fill is part
            // of it.
            EXPECT_EQ(rs204_interleaver_position(object), stream.size());
            rs204_interleaver_destroy(object);
        }
    }
}

TEST(Interleaver, BytesAndSoftBitsComeBackExactlyThroughBothInPiecesOfEverySize) {
    const std::vector<std::uint8_t> blocks = random_records(30, block, 2);
    std::vector<std::int8_t> soft(blocks.size() * soft_unit);
    std::mt19937 random(4);
    // Covers the whole int8_t range, -128 included, since the values have to be moved and not
    // recomputed.
    for (std::int8_t &s : soft) s = static_cast<std::int8_t>(random());
    // Steps by 1 up to 260, then by 97; the last two sizes, 2200 and 2297, lie on either side of
    // the latency.
    for (std::size_t piece = 1; piece <= 2300; piece += piece < 260 ? 1 : 97) {
        const std::vector<std::uint8_t> sent = interleave_in_pieces(blocks, 1, piece);
        // The two sides are mostly cut at different places, 13 against 16 for example. The flush
        // adds as many units as the de-interleaver drops, so the result has exactly the length of
        // blocks.
        ASSERT_EQ(deinterleave_in_pieces(sent, 1, piece + piece % 5), blocks) << "bytes in pieces of " << piece;
        if (piece % 7 != 1 && piece > 30) continue;  // soft bits: every size to 30, then a sample
        const std::vector<std::int8_t> sent_soft = interleave_in_pieces(soft, soft_unit, piece);
        ASSERT_EQ(deinterleave_in_pieces(sent_soft, soft_unit, piece + 1), soft) << "soft bits in pieces of " << piece;
    }
}

TEST(Interleaver, SoftBitsMoveAsTheBytesTheyStandForAndFlushAsConfidentBits) {
    const std::vector<std::uint8_t> blocks = random_records(20, block, 6);
    std::vector<std::int8_t> soft(blocks.size() * soft_unit);
    // A negative value stands for a 1 bit, most significant bit first. Magnitude 100 tells the
    // data apart from the fill at 0 and the padding at 127.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        for (std::size_t bit = 0; bit < 8; ++bit) soft[i * 8 + bit] = (blocks[i] >> (7 - bit)) & 1 ? -100 : 100;
    const std::vector<std::uint8_t> sent = interleave_in_pieces(blocks, 1, 1000);
    const std::vector<std::int8_t> sent_soft = interleave_in_pieces(soft, soft_unit, 1000);
    // The fill is zeros (no information), the data keep their magnitude, the padding is sure.
    std::size_t padding = 0, fill = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // Rebuilds the byte from the signs. A zero counts as a 0 bit, so the soft fill matches the
        // zero bytes of the byte interleaver's fill.
        std::uint8_t hard = 0;
        const int magnitude = std::abs(sent_soft[i * 8]);
        for (std::size_t bit = 0; bit < 8; ++bit) {
            const std::int8_t value = sent_soft[i * 8 + bit];
            hard = static_cast<std::uint8_t>(hard << 1 | (value < 0));
            ASSERT_EQ(std::abs(value), magnitude) << "unit " << i;
        }
        ASSERT_EQ(hard, sent[i]) << "unit " << i;
        // Fill may appear only before the flush and padding only in it. 20 blocks are longer than
        // the longest delay of 11, so the start-up fill has left the branches by then.
        ASSERT_EQ(magnitude, i < blocks.size() ? (magnitude == 0 ? 0 : 100) : (magnitude == 127 ? 127 : 100)) << "unit " << i;
        padding += magnitude == 127;
        fill += magnitude == 0;
    }
    // Both are what the interleaver's memories hold: 17 * (0 + 1 + ... + 11) units.
    EXPECT_EQ(padding, 1122u);
    EXPECT_EQ(fill, 1122u);
}

TEST(Interleaver, KeepsTheSyncByteCadenceAndSpreadsA96ByteBurstToAtMost8BytesABlock) {
    const std::vector<std::uint8_t> sent = interleave_in_pieces(random_records(50, block, 7), 1, 4096);
    // A block is 17 turns of the branches, so each sync byte falls on branch 0, which has no
    // delay. The loop runs on through the flushed tail, so the padding must keep the cadence too.
    for (std::size_t i = 0; i < sent.size(); i += block) ASSERT_EQ(sent[i], 0x47) << "sync byte cadence at " << i;
    for (const std::size_t length : {96u, 97u}) {
        std::size_t worst = 0;
        // Each of the 204 offsets in a block is tried, because a burst that crosses a block
        // boundary divides differently among the output blocks.
        for (std::size_t start = 20 * block; start < 21 * block; ++start) {
            // The ones mark the damaged places in a stream of zeros, so counting ones afterwards
            // counts damaged bytes. With the fill dropped, 60 blocks come out, and a burst
            // starting in block 20 lands well inside them.
            std::vector<std::uint8_t> burst(60 * block + latency, 0);
            std::fill_n(burst.begin() + static_cast<std::ptrdiff_t>(start), length, 1);
            const std::vector<std::uint8_t> received = deinterleave_in_pieces(burst, 1, 4096);
            for (std::size_t b = 0; b < received.size() / block; ++b)
                worst = std::max<std::size_t>(worst, static_cast<std::size_t>(std::count(
                                                         received.begin() + static_cast<std::ptrdiff_t>(b * block),
                                                         received.begin() + static_cast<std::ptrdiff_t>((b + 1) * block), 1)));
        }
        // 96 bytes are 8 turns of the branches, 8 bytes on each. One more byte gives some branch a
        // ninth, which shows that 96 is the exact limit.
        EXPECT_EQ(worst, length == 96 ? 8u : 9u) << "burst of " << length;
    }
}

// Two flushed streams cut together: between the first's blocks and the second's, the
// de-interleaver gives 11 blocks of the first's padding mixed with the second's start-up fill.
// None of them may decode to anything but a null packet (PID 0x1FFF), in either layout.
TEST(Interleaver, ACutBetweenTwoFlushedStreamsGivesNoPacketButNullPackets) {
    for (const rs204::layout layout : {rs204::layout::native, rs204::layout::conventional}) {
        std::vector<std::uint8_t> sent, first;
        for (unsigned seed : {1u, 2u}) {
            std::vector<std::uint8_t> blocks = random_records(40, block, seed);
            for (std::size_t i = 0; i < blocks.size(); i += block)
                rs204_encode(static_cast<rs204_layout>(layout), &blocks[i], &blocks[i]);
            if (seed == 1) first = blocks;
            // Each stream has its own interleaver and its own flush, so the second starts again
            // with zero fill right after the first's padding.
            std::vector<std::uint8_t> part(blocks.size() + latency);
            rs204::interleaver interleave;
            interleave.process(std::span(part).first(blocks.size()), blocks);
            interleave.flush(std::span(part).last<latency>(), layout);
            sent.insert(sent.end(), part.begin(), part.end());
        }
        // One de-interleaver runs across the cut without a reset. The result lies in sent, which
        // must outlive received; the object itself is gone after this statement.
        const std::span<std::uint8_t> received = rs204::deinterleaver().process(sent);
        ASSERT_TRUE(std::equal(first.begin(), first.end(), received.begin()));
        // The first stream takes 40 + 11 blocks in sent, and 11 are dropped as fill, so its data
        // are blocks 0 to 39 and the mixed ones are 40 to 50.
        for (std::size_t b = 40; b < 40 + 11; ++b) {
            std::array<std::uint8_t, packet> decoded;
            // A block reported as uncorrectable is an acceptable outcome; only one that decodes
            // must be a null packet.
            if (rs204_decode(static_cast<rs204_layout>(layout), decoded.data(), &received[b * block]) < 0) continue;
            EXPECT_EQ(decoded[0], 0x47) << "block " << b;
            // The PID is the low 5 bits of byte 1 followed by byte 2; the mask removes the three
            // flag bits above it.
            EXPECT_EQ((decoded[1] & 0x1F) << 8 | decoded[2], 0x1FFF) << "block " << b;
        }
    }
}

TEST(Interleaver, RefusedCallsWriteNothingAndKeepTheState) {
    for (const int kind : {-1, 2}) EXPECT_EQ(interleaver_created_with_raw_kind(kind), 0) << kind;
    // A valid kind through the same helper, so that the zeros above mean refusal and not a helper
    // that can't succeed.
    EXPECT_EQ(interleaver_created_with_raw_kind(RS204_DEINTERLEAVER), 1);
    for (const std::size_t unit : {0u, 2u, 16u}) EXPECT_EQ(rs204_interleaver_create(RS204_INTERLEAVER, unit), nullptr);
    rs204_interleaver_destroy(nullptr);
    EXPECT_EQ(rs204_interleaver_position(nullptr), 0u);

    rs204_interleaver *interleaver = rs204_interleaver_create(RS204_INTERLEAVER, 1);
    // One object of each direction with different units, so that a wrong direction and a wrong
    // byte size show up separately.
    rs204_interleaver *deinterleaver = rs204_interleaver_create(RS204_DEINTERLEAVER, 8);
    ASSERT_TRUE(interleaver && deinterleaver);
    std::vector<std::uint8_t> memory(4 * latency * 8, 0x5A);
    const std::vector<std::uint8_t> before = memory;
    std::uint8_t *in = memory.data();
    EXPECT_EQ(rs204_interleave(nullptr, in, in, 1), RS204_INVALID_COUNT);
    EXPECT_EQ(rs204_interleave(deinterleaver, in, in, 1), RS204_INVALID_COUNT) << "a de-interleaver";
    EXPECT_EQ(rs204_deinterleave(interleaver, in, in, 1), RS204_INVALID_COUNT) << "an interleaver";
    EXPECT_EQ(rs204_interleave(interleaver, nullptr, in, 1), RS204_INVALID_COUNT);
    EXPECT_EQ(rs204_interleave(interleaver, in, nullptr, 1), RS204_INVALID_COUNT);
    EXPECT_EQ(rs204_interleave(interleaver, in + 1, in, 2), RS204_INVALID_COUNT) << "a partial overlap";
    // Two soft units are 16 bytes, so the runs share 8. A check that compared the 8-byte distance
    // with the count of 2 would miss this.
    EXPECT_EQ(rs204_deinterleave(deinterleaver, in + 8, in, 2), RS204_INVALID_COUNT) << "a partial overlap of soft units";
    // Input and output start at the same place, so overlap can't be the cause; the count times 8
    // bytes is what exceeds a size_t.
    EXPECT_EQ(rs204_deinterleave(deinterleaver, in, in, SIZE_MAX / 4), RS204_INVALID_COUNT) << "a size that wraps";
    EXPECT_EQ(flush_with_raw_layout(interleaver, in, 2), RS204_INVALID_ARGUMENT);
    EXPECT_EQ(rs204_interleaver_flush(interleaver, nullptr, RS204_NATIVE), RS204_INVALID_ARGUMENT);
    EXPECT_EQ(rs204_interleaver_flush(deinterleaver, in, RS204_NATIVE), RS204_INVALID_ARGUMENT);
    EXPECT_EQ(rs204_interleaver_flush(nullptr, in, RS204_NATIVE), RS204_INVALID_ARGUMENT);
    // Zero units is a valid call even with null pointers: it returns 0, not RS204_INVALID_COUNT.
    EXPECT_EQ(rs204_interleave(interleaver, nullptr, nullptr, 0), 0u);
    EXPECT_EQ(rs204_deinterleave(deinterleaver, nullptr, nullptr, 0), 0u);
    EXPECT_EQ(memory, before);
    // Still 0, so none of the refused calls advanced the state.
    EXPECT_EQ(rs204_interleaver_position(interleaver), 0u);
    EXPECT_EQ(rs204_interleaver_position(deinterleaver), 0u);
    // Apart by exactly the size is apart.
    EXPECT_EQ(rs204_interleave(interleaver, in + 3, in, 3), 3u);
    // 0 is success here: both units are accepted, but they fall within the 2244 dropped at the
    // start.
    EXPECT_EQ(rs204_deinterleave(deinterleaver, in + 16, in, 2), 0u) << "fill";
    rs204_interleaver_destroy(interleaver);
    rs204_interleaver_destroy(deinterleaver);

    rs204::interleaver bytes;
    std::vector<std::int8_t> soft(16);
    // The element type of the span says which unit is meant, and it has to match the unit the
    // object was made with.
    EXPECT_THROW(bytes.process(soft, soft), std::invalid_argument) << "soft bits into a byte interleaver";
    rs204::deinterleaver soft_bits(rs204::interleave_unit::soft);
    std::vector<std::uint8_t> bytes_in(16);
    EXPECT_THROW(soft_bits.process(bytes_in), std::invalid_argument) << "bytes into a soft de-interleaver";
    EXPECT_THROW(soft_bits.process(std::span(soft).first(12)), std::length_error) << "part of a soft unit";
    // Output and input must have the same length; here they are 3 and 4 bytes.
    EXPECT_THROW(bytes.process(std::span(bytes_in).first(3), std::span(bytes_in).last(4)), std::length_error);
    EXPECT_EQ(bytes.position(), 0u);
    EXPECT_EQ(soft_bits.position(), 0u);
}

}  // namespace
