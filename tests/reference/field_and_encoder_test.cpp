// SPDX-License-Identifier: MIT
// The field tables, the generator polynomial, the encoder and the codec state's initialisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "reference_test_support.h"

namespace {

using namespace reference_test;
namespace rc = rs204::reference;

// Checks the codec's global tables, its generator polynomial and the parity it writes against
// fixed vectors and against field arithmetic that does not use those tables. Tests that read the
// tables directly rely on the fixture, which runs one encode when nothing has built them yet. The
// tables and flags are process-wide, so the tests share them, and the last test clears them to
// watch them being built. Expected parity comes from literal bytes or from long division by the
// generator, with data byte k as the coefficient of x^(67 + k).
class CodecState : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!rc::inited) rsenc_204(block_.data(), Packet{}.data());
    }
    Block block_{};
};

TEST_F(CodecState, FieldTablesHoldTheKnownValues) {
    // Doubling gives the next power, reduced by 0x11D once it passes 255: alpha^8 is 256 ^ 285 =
    // 29. The last pair closes the cycle, since 142 * 2 = 284 and 284 ^ 285 = 1.
    const std::vector<std::pair<int, int>> powers = {
        {0, 1},    {1, 2},    {2, 4},    {3, 8},   {4, 16},  {5, 32},  {6, 64},  {7, 128},
        {8, 29},   {9, 58},   {10, 116}, {11, 232}, {12, 205}, {13, 135}, {14, 19}, {15, 38},
        {25, 3},   {175, 255}, {254, 142}};
    for (auto [e, v] : powers) EXPECT_EQ(rc::alpha_to[e], v) << "alpha^" << e;
    // Zero is no power of alpha, so its entry holds the marker -1 rather than an exponent.
    const std::vector<std::pair<int, int>> logs = {{0, -1}, {1, 0},  {2, 1},   {3, 25},
                                                   {29, 8}, {128, 7}, {142, 254}, {255, 175}};
    for (auto [v, e] : logs) EXPECT_EQ(rc::index_of[v], e) << "log " << v;
    EXPECT_EQ(rc::alpha_to[255], 0) << "entry 255 is never written";
}

TEST_F(CodecState, FieldTablesAreInverseBijections) {
    std::vector<bool> seen(256, false);
    // The loop stops at 254 because alpha^255 is 1 again. 255 exponents giving 255 different
    // values in 1..255 cover every non-zero byte once.
    for (int e = 0; e < 255; e++) {
        const int v = rc::alpha_to[e];
        // These are assertions that end the test, because v is used as an index just below.
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 255);
        EXPECT_FALSE(seen[static_cast<size_t>(v)]) << "value " << v << " twice";
        seen[static_cast<size_t>(v)] = true;
        EXPECT_EQ(rc::index_of[v], e);
        EXPECT_EQ(v, alpha_power(e)) << "alpha^" << e << " against shift-and-add";
    }
}

TEST_F(CodecState, ProductsThroughTheTables) {
    struct Case { int a, b, product; };
    for (const Case c : {Case{2, 128, 29}, Case{3, 7, 9}, Case{0x53, 0xCA, gf_mul(0x53, 0xCA)}}) {
        // Exponents add modulo 255, the order of alpha. For 2 * 128 they are 1 + 7 = 8, and
        // alpha^8 is 29.
        const int sum = (rc::index_of[c.a] + rc::index_of[c.b]) % 255;
        EXPECT_EQ(rc::alpha_to[sum], c.product) << c.a << " * " << c.b;
    }
    EXPECT_EQ(rc::index_of[3] + rc::index_of[7], 223);
}

TEST_F(CodecState, GeneratorPolynomialInIndexForm) {
    // Coefficients are stored as logarithms, so 0 here means a leading coefficient of 1.
    EXPECT_EQ(rc::gg[16], 0);
    // The constant term is the product of the roots alpha^1 to alpha^16, whose exponents sum to 16
    // * 17 / 2 = 136.
    EXPECT_EQ(rc::gg[0], 136);
    const auto g = generator();
    for (int j = 0; j <= 16; j++) {
        EXPECT_NE(rc::gg[j], -1) << "coefficient " << j << " is zero";
        EXPECT_EQ(rc::alpha_to[rc::gg[j]], g[static_cast<size_t>(j)]) << "coefficient " << j;
    }
}

// A name that matches no branch, such as "zeros", leaves the packet all zero.
Packet packet_from(const std::string &kind) {
    Packet p{};
    if (kind == "ramp")
        for (size_t k = 0; k < p.size(); k++) p[k] = static_cast<uint8_t>(k);
    else if (kind == "first") p[0] = 1;
    else if (kind == "last") p[187] = 1;
    else if (kind == "ones") p.fill(0xFF);
    return p;
}

std::array<uint8_t, 16> hex16(const char *text) {
    std::array<uint8_t, 16> out{};
    // Each byte takes three characters, two digits and a space, so byte 1 is read at offset 3 and
    // byte 15 at offset 45.
    for (size_t i = 0; i < 16; i++) out[i] = static_cast<uint8_t>(std::stoul(std::string(text + 3 * i, 2), nullptr, 16));
    return out;
}

TEST_F(CodecState, KnownParityVectors) {
    const std::vector<std::pair<std::string, const char *>> vectors = {
        {"ramp", "79 25 a8 82 d9 6c 2b 58 0d 39 7f 6a a9 c3 22 47"},
        {"zeros", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"first", "45 a8 b3 33 39 f9 82 fa 60 fa e3 26 0a 06 91 d1"},
        {"last", "0d 65 d2 c1 ea be 56 2e 70 c0 48 f7 7a 24 2c 93"},
        {"ones", "3b 10 40 2d f7 e9 20 d5 57 41 1a 0c 65 f4 7e 03"}};
    for (const auto &[kind, parity] : vectors) {
        const Packet packet = packet_from(kind);
        const Block block = encode(packet);
        // The code is systematic: the packet must come through unchanged ahead of the 16 parity
        // bytes.
        EXPECT_TRUE(std::equal(packet.begin(), packet.end(), block.begin())) << kind;
        EXPECT_TRUE(std::equal(block.begin() + 188, block.end(), hex16(parity).begin())) << kind;
    }
}

// Parity of a single data byte k = 1 is x^(67 + k) mod g(x), found by long division.
TEST_F(CodecState, SingleDataByteGivesPowerOfXModuloGenerator) {
    const auto g = generator();
    for (int k : {0, 1, 93, 186, 187}) {
        std::array<uint8_t, 255> rem{};
        rem[static_cast<size_t>(67 + k)] = 1;
        // Each step cancels the highest remaining term by adding lead * x^(d - 16) * g(x). As g is
        // monic, rem[d] becomes zero, and what is left below x^16 is the remainder.
        for (int d = 254; d >= 16; d--) {
            // This must be a copy, since the j = 16 step overwrites rem[d].
            const uint8_t lead = rem[static_cast<size_t>(d)];
            if (lead == 0) continue;
            for (int j = 0; j <= 16; j++)
                rem[static_cast<size_t>(d - 16 + j)] ^= gf_mul(lead, g[static_cast<size_t>(j)]);
        }
        Packet packet{};
        packet[static_cast<size_t>(k)] = 1;
        const Block block = encode(packet);
        for (int j = 0; j < 16; j++)
            EXPECT_EQ(block[static_cast<size_t>(188 + j)], rem[static_cast<size_t>(j)]) << "byte " << k << " x^" << j;
    }
}

TEST_F(CodecState, CodewordVanishesAtTheGeneratorRootsOnlyInTheRightLayout) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 20; trial++) {
        const Block block = encode(random_packet(rng));
        const Word word = word_of(block);
        for (int k = 1; k <= 16; k++) EXPECT_EQ(evaluate(word.data(), 255, alpha_power(k)), 0) << k;
        // A random word can vanish at alpha^0 by chance, about once in 256, so the negative checks
        // look at a single block from the fixed seed.
        if (trial > 0) continue;
        EXPECT_NE(evaluate(word.data(), 255, alpha_power(0)), 0) << "alpha^0 is not a root";

        Word data_reversed{}, parity_reversed = word;
        for (int p = 0; p < 16; p++) data_reversed[static_cast<size_t>(p)] = word[static_cast<size_t>(p)];
        for (int k = 0; k < 188; k++) data_reversed[static_cast<size_t>(254 - k)] = block[static_cast<size_t>(k)];
        // Only the parity order changes here: x^0 takes byte 203 and x^15 takes byte 188, while
        // the data stays as copied from word.
        for (int p = 0; p < 16; p++) parity_reversed[static_cast<size_t>(p)] = block[static_cast<size_t>(203 - p)];
        int reversed_roots = 0, parity_roots = 0;
        for (int k = 1; k <= 16; k++) {
            reversed_roots += evaluate(data_reversed.data(), 255, alpha_power(k)) == 0;
            parity_roots += evaluate(parity_reversed.data(), 255, alpha_power(k)) == 0;
        }
        // A wrong layout may still hit some roots by accident, so the test asks only that not all
        // 16 hold.
        EXPECT_LT(reversed_roots, 16) << "byte 0 as the coefficient of x^254";
        EXPECT_LT(parity_roots, 16) << "parity bytes in the opposite order";
    }
}

// Zeros above the data (data byte 0 at x^16) or the roots alpha^0..alpha^15 give other parity.
TEST_F(CodecState, OtherLayoutsGiveOtherParity) {
    const Block block = encode(packet_from("first"));
    const auto divide = [](int degree, const std::array<uint8_t, 17> &g) {
        std::array<uint8_t, 255> rem{};
        rem[static_cast<size_t>(degree)] = 1;
        for (int d = 254; d >= 16; d--) {
            const uint8_t lead = rem[static_cast<size_t>(d)];
            if (lead != 0)
                for (int j = 0; j <= 16; j++) rem[static_cast<size_t>(d - 16 + j)] ^= gf_mul(lead, g[static_cast<size_t>(j)]);
        }
        return std::vector<uint8_t>(rem.begin(), rem.begin() + 16);
    };
    const std::vector<uint8_t> ours(block.begin() + 188, block.end());
    EXPECT_EQ(ours, divide(67, generator()));
    // x^16 takes one division step and leaves the low 16 coefficients of g itself.
    EXPECT_NE(ours, divide(16, generator())) << "zeros above the data";
    EXPECT_NE(ours, divide(67, product_of_roots(0, 16))) << "roots alpha^0..alpha^15";
}

TEST_F(CodecState, ParityIsLinear) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 10; trial++) {
        const Packet a = random_packet(rng), b = random_packet(rng);
        Packet sum{};
        // Addition in the field is XOR, so the parity of a sum must be the XOR of the parities.
        for (size_t k = 0; k < sum.size(); k++) sum[k] = a[k] ^ b[k];
        const Block ea = encode(a), eb = encode(b), es = encode(sum);
        for (size_t j = 188; j < 204; j++) EXPECT_EQ(es[j], ea[j] ^ eb[j]);
    }
}

TEST_F(CodecState, EncodingInPlaceAndRepeatedGivesTheSameBlock) {
    std::mt19937 rng(3);
    const Packet packet = random_packet(rng);
    const Block expected = encode(packet);
    Block in_place{};
    std::copy(packet.begin(), packet.end(), in_place.begin());
    // Stale non-zero bytes in the parity area show whether the encoder overwrites them or mixes
    // them in.
    std::fill(in_place.begin() + 188, in_place.end(), 0xEE);
    rsenc_204(in_place.data(), in_place.data());
    EXPECT_EQ(in_place, expected);
    // An unrelated encode and a decode run in between, so anything they leave in the codec's
    // globals would show up in the repeat.
    encode(random_packet(rng));
    rsdec_204(Packet{}.data(), expected.data());
    EXPECT_EQ(encode(packet), expected);
}

TEST_F(CodecState, EncoderTouchesOnlyItsBytes) {
    // Both buffers carry 16 extra guard bytes with different patterns, to expose writes past byte
    // 203 and reads past byte 187.
    std::vector<uint8_t> source(188 + 16, 0xA5), dest(204 + 16, 0x5A);
    std::mt19937 rng(9);
    for (size_t k = 0; k < 188; k++) source[k] = static_cast<uint8_t>(rng());
    const std::vector<uint8_t> source_before = source;
    rsenc_204(dest.data(), source.data());
    EXPECT_EQ(source, source_before);
    for (size_t k = 204; k < dest.size(); k++) EXPECT_EQ(dest[k], 0x5A);
    // The bytes after the packet do not change the parity.
    std::fill(source.begin() + 188, source.end(), 0x00);
    std::vector<uint8_t> again(204);
    rsenc_204(again.data(), source.data());
    EXPECT_TRUE(std::equal(again.begin(), again.end(), dest.begin()));
}

// Whichever entry point comes first builds the same tables, once.
TEST(CodecInitialisation, EitherEntryPointBuildsTheSameStateOnce) {
    // The snapshot holds only the tables; work buffers are left out, as they may differ between an
    // encode and a decode.
    struct Snapshot {
        std::vector<int32_t> alpha, index, gen;
        bool operator==(const Snapshot &) const = default;
    };
    const auto snapshot = [] {
        return Snapshot{{rc::alpha_to, rc::alpha_to + 256}, {rc::index_of, rc::index_of + 256}, {rc::gg, rc::gg + 17}};
    };
    Packet packet{};
    Block block{};
    // This test does without the fixture, and earlier tests may have built the tables, so it must
    // clear them before the first call.
    reset_codec_state();
    EXPECT_EQ(rc::inited, 0);
    rsdec_204(packet.data(), block.data());
    EXPECT_EQ(rc::inited, 1);
    const Snapshot from_decoder = snapshot();
    // This tells a built table from a cleared one, where the entry would be 0.
    EXPECT_EQ(rc::index_of[0], -1);
    EXPECT_EQ(rc::gg[16], 0);
    EXPECT_EQ(rc::alpha_to[255], 0);

    reset_codec_state();
    for (size_t k = 0; k < 188; k++) packet[k] = static_cast<uint8_t>(k);
    rsenc_204(block.data(), packet.data());
    EXPECT_EQ(from_decoder, snapshot());
    EXPECT_EQ(block[188], 0x79);
    for (int i = 0; i < 5; i++) {
        rsenc_204(block.data(), packet.data());
        rsdec_204(packet.data(), block.data());
    }
    // The second reset zeroed the count, so it covers the 11 calls since then: one encode and five
    // encode-decode pairs.
    EXPECT_EQ(rc::initialisation_count, 1);
}

}  // namespace
