// SPDX-License-Identifier: MIT
// Every implementation compiled into the engine, against the codec and against the layouts'
// definitions: one typed suite, skipped for implementations this build or this CPU lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine_test_support.h"
#include "implementation_fixture.h"

namespace {

using namespace engine_test;

// Random blocks of one layout as sent and as received, with the codec's data bytes for the
// native layout.
struct corpus {
    std::vector<Packet> packets;
    std::vector<Block> sent;
    std::vector<Block> received;
    std::vector<int> changes;  // distinct bytes changed; -1 for the driver's damage
    std::vector<Packet> codec_data;
};

constexpr size_t random_blocks = 100'000;

enum class damage { up_to_eight, driver };

// Native blocks are the codec's, and so are their decoded data bytes; conventional blocks are
// encoded by the portable implementation (whose blocks the tests check from the definition).
// Built once per process: the codec spends most of the time.
const corpus &random_corpus(rs204_layout layout, damage kind) {
    static std::map<std::pair<rs204_layout, damage>, corpus> built;
    auto [entry, fresh] = built.try_emplace({layout, kind});
    corpus &c = entry->second;
    if (!fresh) return c;
    std::mt19937 rng((kind == damage::up_to_eight ? 8u : 127u) + static_cast<unsigned>(layout));
    c.packets.resize(random_blocks);
    for (Packet &p : c.packets) p = random_packet(rng);
    c.sent.resize(random_blocks);
    if (layout == RS204_NATIVE) {
        for (size_t i = 0; i < random_blocks; i++) c.sent[i] = codec_encode(c.packets[i]);
    } else {
        std::vector<uint8_t> blocks(random_blocks * 204);
        rs204::all_implementations()[0].encode_many(layout, blocks.data(), c.packets.data()->data(), random_blocks);
        for (size_t i = 0; i < random_blocks; i++) std::memcpy(c.sent[i].data(), &blocks[204 * i], 204);
    }
    c.received = c.sent;
    c.changes.resize(random_blocks, -1);
    for (size_t i = 0; i < random_blocks; i++) {
        if (kind == damage::up_to_eight) {
            c.changes[i] = static_cast<int>(i % 9);
            corrupt_distinct(c.received[i], c.changes[i], rng);
        } else {
            corrupt_like_driver(c.received[i], rng);
        }
    }
    if (layout == RS204_NATIVE)
        for (const Block &b : c.received) c.codec_data.push_back(codec_decode(b));
    return c;
}

template <class Tag>
class EngineImplementation : public ImplementationTest<Tag> {
  protected:
    using ImplementationTest<Tag>::impl;

    std::vector<Block> encode_all(rs204_layout layout, const std::vector<Packet> &packets) const {
        std::vector<uint8_t> bytes(packets.size() * 204);
        impl().encode_many(layout, bytes.data(), packets.data()->data(), packets.size());
        std::vector<Block> blocks(packets.size());
        for (size_t i = 0; i < blocks.size(); i++) std::memcpy(blocks[i].data(), &bytes[204 * i], 204);
        return blocks;
    }

    // decode_many into a separate buffer and in place (without status), correct_many, and one
    // block per call to both: all must agree, and the counts must match the statuses.
    decoded decode_every_way(rs204_layout layout, const std::vector<Block> &received) const {
        const size_t n = received.size();
        const std::vector<uint8_t> input = concatenate(received);
        decoded d;
        d.data.resize(n);
        d.status.assign(n, 99);
        d.uncorrectable = impl().decode_many(layout, d.data.data()->data(), input.data(), n, d.status.data());
        EXPECT_EQ(d.uncorrectable, static_cast<size_t>(std::count(d.status.begin(), d.status.end(), -1)));

        std::vector<uint8_t> in_place = input;
        EXPECT_EQ(impl().decode_many(layout, in_place.data(), in_place.data(), n, nullptr), d.uncorrectable);
        EXPECT_EQ(std::memcmp(in_place.data(), d.data.data(), n * 188), 0) << "in place differs";

        std::vector<uint8_t> corrected = input;
        std::vector<int8_t> correct_status(n, 99);
        EXPECT_EQ(impl().correct_many(layout, corrected.data(), n, correct_status.data()), d.uncorrectable);
        d.corrected.resize(n);
        for (size_t i = 0; i < n; i++) {
            std::memcpy(d.corrected[i].data(), &corrected[204 * i], 204);
            EXPECT_EQ(correct_status[i], d.status[i]) << "correct_many, block " << i;
            EXPECT_EQ(data_of(d.corrected[i]), d.data[i]) << "correct_many, block " << i;
        }

        for (size_t i = 0; i < n; i += 7) {  // a seventh of them, one per call, suffices
            Packet single{};
            int8_t single_status = 99;
            impl().decode_many(layout, single.data(), received[i].data(), 1, &single_status);
            Block block = received[i];
            int8_t correct_single = 99;
            impl().correct_many(layout, block.data(), 1, &correct_single);
            if (single != d.data[i] || single_status != d.status[i] || block != d.corrected[i] ||
                correct_single != d.status[i]) {
                ADD_FAILURE() << "one block per call differs from the batch, block " << i;
                break;
            }
        }
        return d;
    }

    // What any decoding must satisfy: -1 leaves the block as received; otherwise the block is
    // corrected into a codeword exactly `status` bytes away and its data bytes are the output.
    // `sent`, when the correction lands there, spares the evaluation.
    void expect_consistent(rs204_layout layout, const Block &received, const Block &sent, const decoded &d,
                           size_t i) const {
        ASSERT_NO_FATAL_FAILURE(expect_status_describes(received, d, i, 8));
        if (d.status[i] >= 0 && d.corrected[i] != sent) {
            ASSERT_TRUE(is_codeword(layout, d.corrected[i])) << "block " << i;
        }
    }
};

TYPED_TEST_SUITE(EngineImplementation, Implementations, tag_names);

// The codec's own vectors: data k = k, all zero, a single 1 at either end, all 0xFF.
std::vector<Packet> known_packets() {
    std::vector<Packet> packets(5);
    for (size_t k = 0; k < 188; k++) packets[0][k] = static_cast<uint8_t>(k);
    packets[2][0] = 1;
    packets[3][187] = 1;
    packets[4].fill(0xFF);
    return packets;
}

TYPED_TEST(EngineImplementation, KnownVectorsGiveTheCodecsBlocksAndTheConventionalCodewords) {
    const std::vector<Packet> packets = known_packets();
    for (rs204_layout layout : both_layouts) {
        const std::vector<Block> blocks = this->encode_all(layout, packets);
        const decoded d = this->decode_every_way(layout, blocks);
        for (size_t i = 0; i < packets.size(); i++) {
            SCOPED_TRACE(std::string(layout_name(layout)) + " vector " + std::to_string(i));
            if (layout == RS204_NATIVE) {
                EXPECT_EQ(blocks[i], codec_encode(packets[i]));
                EXPECT_EQ(d.data[i], codec_decode(blocks[i]));
            }
            // Both from the definition; for the native layout this also checks the definition.
            EXPECT_EQ(data_of(blocks[i]), packets[i]);
            EXPECT_TRUE(is_codeword(layout, blocks[i]));
            EXPECT_EQ(d.data[i], packets[i]);
            EXPECT_EQ(d.status[i], 0);
            EXPECT_EQ(d.corrected[i], blocks[i]);
        }
    }
    // The two layouts are different codes: the ramp's parity differs.
    EXPECT_NE(this->encode_all(RS204_NATIVE, packets)[0], this->encode_all(RS204_CONVENTIONAL, packets)[0]);
}

TYPED_TEST(EngineImplementation, NativeMatchesTheCodecWithUpToEightChangedBytes) {
    const corpus &c = random_corpus(RS204_NATIVE, damage::up_to_eight);
    ASSERT_TRUE(this->encode_all(RS204_NATIVE, c.packets) == c.sent) << "encode differs from rsenc_204";
    const decoded d = this->decode_every_way(RS204_NATIVE, c.received);
    EXPECT_EQ(d.uncorrectable, 0u);
    for (size_t i = 0; i < c.received.size(); i++) {
        ASSERT_EQ(d.data[i], c.codec_data[i]) << "block " << i << " with " << c.changes[i] << " changes";
        ASSERT_EQ(d.status[i], c.changes[i]) << "block " << i;
        ASSERT_EQ(d.corrected[i], c.sent[i]) << "block " << i;
    }
}

TYPED_TEST(EngineImplementation, NativeMatchesTheCodecUnderTheDriversDamage) {
    const corpus &c = random_corpus(RS204_NATIVE, damage::driver);
    const decoded d = this->decode_every_way(RS204_NATIVE, c.received);
    size_t corrected = 0;
    for (size_t i = 0; i < c.received.size(); i++) {
        ASSERT_EQ(d.data[i], c.codec_data[i]) << "block " << i;
        ASSERT_NO_FATAL_FAILURE(this->expect_consistent(RS204_NATIVE, c.received[i], c.sent[i], d, i));
        corrected += d.status[i] > 0;
    }
    // 0..127 overwrites: about 7 in 100 blocks keep 8 changes or fewer.
    EXPECT_GT(corrected, random_blocks / 25);
    EXPECT_GT(d.uncorrectable, random_blocks * 8 / 10);
}

TYPED_TEST(EngineImplementation, ConventionalBlocksAreCodewordsAndRoundTripWithUpToEightChanges) {
    const corpus &c = random_corpus(RS204_CONVENTIONAL, damage::up_to_eight);
    const std::vector<Block> blocks = this->encode_all(RS204_CONVENTIONAL, c.packets);
    ASSERT_TRUE(blocks == c.sent) << "implementations encode differently";
    for (size_t i = 0; i < blocks.size(); i++) {
        ASSERT_EQ(data_of(blocks[i]), c.packets[i]) << "block " << i;
        if (i < 2000) {
            ASSERT_TRUE(is_codeword(RS204_CONVENTIONAL, blocks[i])) << "block " << i;
        }
    }
    const decoded d = this->decode_every_way(RS204_CONVENTIONAL, c.received);
    for (size_t i = 0; i < c.received.size(); i++) {
        ASSERT_EQ(d.data[i], c.packets[i]) << "block " << i << " with " << c.changes[i] << " changes";
        ASSERT_EQ(d.status[i], c.changes[i]) << "block " << i;
        ASSERT_EQ(d.corrected[i], c.sent[i]) << "block " << i;
    }
}

// Runs of every kind of length: short ones on the four-chain path, those on a kernel padded with
// zero blocks, whole groups of 32 or 64, and groups with tails of either kind, in both layouts.
TYPED_TEST(EngineImplementation, RunsOfEveryLengthMatchTheCodecsBlocksAndData) {
    for (rs204_layout layout : {RS204_NATIVE, RS204_CONVENTIONAL}) {
        const corpus &c = random_corpus(layout, damage::up_to_eight);
        for (size_t n : std::initializer_list<size_t>{1, 2, 3, 5, 11, 12, 13, 17, 19, 20, 27, 28, 31, 32, 33, 45, 63,
                                                     64, 65, 76, 95, 96, 127, 128, 129, 150}) {
            SCOPED_TRACE(testing::Message() << "layout " << layout << ", " << n << " blocks");
            const std::vector<Packet> packets(c.packets.begin(), c.packets.begin() + static_cast<ptrdiff_t>(n));
            const std::vector<Block> sent(c.sent.begin(), c.sent.begin() + static_cast<ptrdiff_t>(n));
            ASSERT_TRUE(this->encode_all(layout, packets) == sent);
            const decoded d = this->decode_every_way(
                layout, std::vector<Block>(c.received.begin(), c.received.begin() + static_cast<ptrdiff_t>(n)));
            for (size_t i = 0; i < n; i++) {
                ASSERT_EQ(d.data[i], packets[i]) << "block " << i;
                ASSERT_EQ(d.status[i], c.changes[i]) << "block " << i;
            }
        }
    }
}

TYPED_TEST(EngineImplementation, ConventionalStaysConsistentUnderTheDriversDamage) {
    const corpus &c = random_corpus(RS204_CONVENTIONAL, damage::driver);
    const decoded d = this->decode_every_way(RS204_CONVENTIONAL, c.received);
    for (size_t i = 0; i < c.received.size(); i++)
        ASSERT_NO_FATAL_FAILURE(this->expect_consistent(RS204_CONVENTIONAL, c.received[i], c.sent[i], d, i));
    EXPECT_GT(d.uncorrectable, random_blocks * 8 / 10);
}

// Blocks built from chosen syndromes or codewords, each reaching one way a decoding ends.
struct constructed_case {
    std::string what;
    Block received;
    int status;
    Block corrected;  // as received when uncorrectable
};

std::vector<constructed_case> constructed_cases(rs204_layout layout) {
    std::vector<constructed_case> cases;
    const auto uncorrectable = [&](std::string what, const Block &b) { cases.push_back({std::move(what), b, -1, b}); };
    const Packet zeros{};
    const std::vector<int> zero = zero_positions(layout);

    // m zero syndromes and then one that is not: no word of 8 or fewer errors has them.
    for (size_t m = 8; m < 16; m++) {
        Syndromes s{};
        s[m] = 1;
        uncorrectable("first " + std::to_string(m) + " syndromes zero", block_with_syndromes(layout, zeros, s));
    }
    // Syndromes that follow a locator of degree 2 with no root, or with a double root.
    {
        uint8_t c = 1;
        const auto has_root = [](uint8_t c2) {
            for (unsigned x = 1; x < 256; x++)
                if ((1 ^ static_cast<uint8_t>(x) ^ gf_mul(c2, gf_mul(static_cast<uint8_t>(x), static_cast<uint8_t>(x)))) == 0)
                    return true;
            return false;
        };
        while (has_root(c)) c++;
        Syndromes s{};
        s[0] = 1;  // s_j = s_(j-1) + c s_(j-2): locator 1 + x + c x^2
        for (size_t j = 2; j < 16; j++) s[j] = static_cast<uint8_t>(s[j - 1] ^ gf_mul(c, s[j - 2]));
        uncorrectable("locator without roots", block_with_syndromes(layout, zeros, s));

        const uint8_t x2 = alpha_power(2 * 77);
        Syndromes d{};
        d[1] = 1;  // s_j = X^2 s_(j-2): locator (1 + X x)^2
        for (size_t j = 2; j < 16; j++) d[j] = gf_mul(x2, d[j - 2]);
        uncorrectable("locator with a double root", block_with_syndromes(layout, zeros, d));
    }
    // A nonzero first syndrome alone, and one error's syndromes s_i = X^i but for the last: not the
    // syndromes of one error, and those of no word of 8 or fewer errors.
    {
        Syndromes s{};
        s[0] = 1;
        uncorrectable("only the first syndrome nonzero", block_with_syndromes(layout, zeros, s));
        const uint8_t x = alpha_power(77);
        Syndromes g{};
        g[0] = 1;
        for (size_t j = 1; j < 16; j++) g[j] = gf_mul(x, g[j - 1]);
        g[15] ^= 1;
        uncorrectable("one error's syndromes but the last", block_with_syndromes(layout, zeros, g));
    }
    // One error, or eight of which one, in the zero positions.
    for (int p : {zero.front(), zero[25], zero.back()})
        uncorrectable("one error in zero position " + std::to_string(p),
                      block_with_syndromes(layout, zeros, syndromes_of_errors(layout, {p}, {0x35})));
    {
        std::mt19937 rng(5);
        const Packet data = random_packet(rng);
        std::vector<int> positions{zero[10]};
        for (int b : {0, 41, 100, 187, 188, 195, 203}) positions.push_back(position_of(layout, b));
        const std::vector<uint8_t> values{7, 1, 2, 3, 4, 5, 6, 0x80};
        uncorrectable("seven errors and one in a zero position",
                      block_with_syndromes(layout, data, syndromes_of_errors(layout, positions, values)));
    }

    // The generator as a codeword spread over transmitted positions and the lowest zero position
    // above them, received with only g_0..g_8: 8 changes from g's multiple, one in a zero position.
    const auto g = generator(layout);
    const int shift = layout == RS204_NATIVE ? 0 : 188;  // the codeword x^shift g(x) reaches x^16 or x^204
    Block spread{};
    for (int i = 0; i <= 8; i++) {
        for (int b = 0; b < 204; b++)
            if (position_of(layout, b) == shift + i) spread[static_cast<size_t>(b)] = g[static_cast<size_t>(i)];
    }
    uncorrectable("g_0..g_8 below a zero position", spread);

    // 9 changes from the zero block, 8 from x^s g(x) wholly inside the block: decodes to it.
    const int inside = layout == RS204_NATIVE ? 67 : 0;
    constructed_case wrong{"nine changes reach another codeword", {}, 8, {}};
    for (int i = 0; i <= 16; i++) {
        for (int b = 0; b < 204; b++) {
            if (position_of(layout, b) != inside + i) continue;
            wrong.corrected[static_cast<size_t>(b)] = g[static_cast<size_t>(i)];
            if (i <= 8) wrong.received[static_cast<size_t>(b)] = g[static_cast<size_t>(i)];
        }
    }
    cases.push_back(wrong);
    return cases;
}

TYPED_TEST(EngineImplementation, ConstructedBlocksReachEveryOutcome) {
    for (rs204_layout layout : both_layouts) {
        const std::vector<constructed_case> cases = constructed_cases(layout);
        std::vector<Block> received;
        for (const auto &c : cases) received.push_back(c.received);
        const decoded d = this->decode_every_way(layout, received);
        for (size_t i = 0; i < cases.size(); i++) {
            SCOPED_TRACE(std::string(layout_name(layout)) + ": " + cases[i].what);
            EXPECT_EQ(d.status[i], cases[i].status);
            EXPECT_EQ(d.corrected[i], cases[i].corrected);
            EXPECT_EQ(d.data[i], data_of(cases[i].corrected));
            if (layout == RS204_NATIVE) {
                EXPECT_EQ(d.data[i], codec_decode(cases[i].received));
            }
        }
    }
}

// The example the codec's layout explains: g_0..g_8 in parity bytes 188..196 of a zero block.
TYPED_TEST(EngineImplementation, NativeRefusesTheGeneratorsLowHalfInTheParity) {
    const auto g = generator(RS204_NATIVE);
    EXPECT_EQ(g[16], 1);
    Block block{};
    for (size_t i = 0; i <= 8; i++) block[188 + i] = g[i];
    const decoded d = this->decode_every_way(RS204_NATIVE, {block});
    EXPECT_EQ(d.status[0], -1);
    EXPECT_EQ(d.corrected[0], block);
    EXPECT_EQ(d.data[0], codec_decode(block));
}

TYPED_TEST(EngineImplementation, BatchesInPlaceAndOverlappingSingleBlocks) {
    std::mt19937 rng(31);
    constexpr size_t n = 300;
    for (rs204_layout layout : both_layouts) {
        SCOPED_TRACE(layout_name(layout));
        std::vector<Packet> packets(n);
        for (auto &p : packets) p = random_packet(rng);
        const std::vector<Block> blocks = this->encode_all(layout, packets);

        // Packets packed at the front of the blocks' own buffer.
        std::vector<uint8_t> buffer(n * 204, 0xA5);
        std::memcpy(buffer.data(), packets.data(), n * 188);
        this->impl().encode_many(layout, buffer.data(), buffer.data(), n);
        EXPECT_TRUE(buffer == concatenate(blocks)) << "encode_many in place";

        std::vector<Block> received = blocks;
        for (size_t i = 0; i < n; i++) corrupt_distinct(received[i], static_cast<int>(i % 9), rng);
        buffer = concatenate(received);
        EXPECT_EQ(this->impl().decode_many(layout, buffer.data(), buffer.data(), n, nullptr), 0u);
        EXPECT_EQ(std::memcmp(buffer.data(), packets.data(), n * 188), 0) << "decode_many in place";

        // One block decoded into a buffer that overlaps it, shifted either way.
        for (int shift : {-16, -1, 1, 16}) {
            std::vector<uint8_t> bytes(204 + 32, 0xCC);
            std::copy(received[8].begin(), received[8].end(), bytes.begin() + 16);
            int8_t status = 99;
            uint8_t *out = bytes.data() + 16 + shift;
            this->impl().decode_many(layout, out, bytes.data() + 16, 1, &status);
            EXPECT_EQ(status, 8) << "shift " << shift;
            EXPECT_TRUE(std::equal(packets[8].begin(), packets[8].end(), out)) << "shift " << shift;
        }

        // Nothing to do touches nothing.
        Block untouched = received[0];
        int8_t status = 99;
        EXPECT_EQ(this->impl().decode_many(layout, untouched.data(), untouched.data(), 0, &status), 0u);
        EXPECT_EQ(this->impl().correct_many(layout, untouched.data(), 0, &status), 0u);
        this->impl().encode_many(layout, untouched.data(), packets[0].data(), 0);
        EXPECT_EQ(untouched, received[0]);
        EXPECT_EQ(status, 99);
    }
}

// Runs long enough to be written past the caches (several MB of output), with the last group cut
// short, at several offsets of the output in a cache line, in place and not, with and without
// erasure flags (here the changed bytes), all against the codec.
TYPED_TEST(EngineImplementation, LongRunsAtAnyOffsetInACacheLineAndInPlace) {
    const corpus &c = random_corpus(RS204_NATIVE, damage::up_to_eight);
    constexpr size_t n = 25'013;  // 4.7 MB of packets
    ASSERT_LE(n, c.packets.size());
    std::vector<uint8_t> packets(n * 188), sent(n * 204), received(n * 204), data(n * 188), flags(n * 204);
    for (size_t i = 0; i < n; i++) {
        std::memcpy(&packets[188 * i], c.packets[i].data(), 188);
        std::memcpy(&sent[204 * i], c.sent[i].data(), 204);
        std::memcpy(&received[204 * i], c.received[i].data(), 204);
        std::memcpy(&data[188 * i], c.codec_data[i].data(), 188);
        for (size_t k = 0; k < 204; k++) flags[204 * i + k] = c.received[i][k] != c.sent[i][k];
    }
    std::vector<int8_t> changes(n);
    for (size_t i = 0; i < n; i++) changes[i] = static_cast<int8_t>(c.changes[i]);

    std::vector<uint8_t> buffer(n * 204 + 128);
    for (size_t offset : {size_t{0}, size_t{1}, size_t{16}, size_t{63}}) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        const auto line = reinterpret_cast<std::uintptr_t>(buffer.data()) % 64;
        uint8_t *at = buffer.data() + (64 - line) % 64 + offset;
        const auto equals = [&](const std::vector<uint8_t> &expected) {
            return std::memcmp(at, expected.data(), expected.size()) == 0;
        };

        this->impl().encode_many(RS204_NATIVE, at, packets.data(), n);
        EXPECT_TRUE(equals(sent)) << "encode_many";
        std::memcpy(at, packets.data(), n * 188);
        this->impl().encode_many(RS204_NATIVE, at, at, n);
        EXPECT_TRUE(equals(sent)) << "encode_many in place";

        std::vector<int8_t> status(n, 99);
        EXPECT_EQ(this->impl().decode_many(RS204_NATIVE, at, received.data(), n, status.data()), 0u);
        EXPECT_TRUE(equals(data)) << "decode_many";
        EXPECT_TRUE(status == changes) << "decode_many";
        std::memcpy(at, received.data(), n * 204);
        EXPECT_EQ(this->impl().decode_many(RS204_NATIVE, at, at, n, nullptr), 0u);
        EXPECT_TRUE(equals(data)) << "decode_many in place";

        status.assign(n, 99);
        EXPECT_EQ(this->impl().decode_many_erasures(RS204_NATIVE, at, received.data(), flags.data(), n, status.data()),
                  0u);
        EXPECT_TRUE(equals(data)) << "decode_many_erasures";
        EXPECT_TRUE(status == changes) << "decode_many_erasures";
        std::memcpy(at, received.data(), n * 204);
        EXPECT_EQ(this->impl().correct_many(RS204_NATIVE, at, n, nullptr), 0u);
        EXPECT_TRUE(equals(sent)) << "correct_many";
    }
}

TYPED_TEST(EngineImplementation, ThreadsDecodingAtOnceAgreeWithOne) {
    constexpr size_t n = 20'000;
    std::mt19937 rng(404);
    for (rs204_layout layout : both_layouts) {
        SCOPED_TRACE(layout_name(layout));
        std::vector<Packet> packets(n);
        for (auto &p : packets) p = random_packet(rng);
        std::vector<Block> received = this->encode_all(layout, packets);
        for (size_t i = 0; i < n; i++) {
            if (i % 2)
                corrupt_like_driver(received[i], rng);
            else
                corrupt_distinct(received[i], static_cast<int>(i % 9), rng);
        }
        const std::vector<uint8_t> input = concatenate(received);
        std::vector<uint8_t> expected(n * 188);
        std::vector<int8_t> expected_status(n);
        this->impl().decode_many(layout, expected.data(), input.data(), n, expected_status.data());

        const unsigned thread_count = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
        std::vector<std::vector<uint8_t>> outputs(thread_count, std::vector<uint8_t>(n * 188));
        std::vector<std::vector<int8_t>> statuses(thread_count, std::vector<int8_t>(n));
        std::vector<std::vector<uint8_t>> corrected(thread_count, input);
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < thread_count; t++) {
            threads.emplace_back([&, t] {
                // Each thread cuts the batch differently; with several layouts in flight at once.
                const size_t chunk = 1 + 37 * t;
                for (size_t at = 0; at < n; at += chunk) {
                    const size_t count = std::min(chunk, n - at);
                    this->impl().decode_many(layout, &outputs[t][188 * at], &input[204 * at], count,
                                             &statuses[t][at]);
                    this->impl().correct_many(layout, &corrected[t][204 * at], count, nullptr);
                }
            });
        }
        for (auto &th : threads) th.join();
        for (unsigned t = 0; t < thread_count; t++) {
            EXPECT_TRUE(outputs[t] == expected) << "thread " << t;
            EXPECT_TRUE(statuses[t] == expected_status) << "thread " << t;
            std::vector<uint8_t> data_of_corrected(n * 188);
            for (size_t i = 0; i < n; i++) std::memcpy(&data_of_corrected[188 * i], &corrected[t][204 * i], 188);
            EXPECT_TRUE(data_of_corrected == expected) << "thread " << t;
        }
    }
}

}  // namespace
