// SPDX-License-Identifier: MIT
// The decoder: its worked example step by step, corrections anywhere, buffers, and every
// uncorrectable exit reached by a constructed block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "reference_test_support.h"

namespace {

using namespace reference_test;
namespace rc = rs204::reference;
using rc::decode_outcome;

Packet ramp() {
    Packet p{};
    for (size_t k = 0; k < p.size(); k++) p[k] = static_cast<uint8_t>(k);
    return p;
}

const rc::decoder_work &trace() { return rc::last_decode.work; }

TEST(Decoder, WorkedExampleStepByStep) {
    Block block = encode(ramp());
    block[0] ^= 1;
    block[188] ^= 1;
    const Packet out = decode(block);
    EXPECT_EQ(out, ramp());
    EXPECT_EQ(rc::last_decode.outcome, decode_outcome::corrected);

    const auto &w = trace();
    const int32_t syndromes[16] = {216, 177, 154, 99, 168, 53, 116, 198, 158, 81, 165, 106, 39, 232, 18, 141};
    for (int k = 1; k <= 16; k++) EXPECT_EQ(w.syndrome[k], syndromes[k - 1]) << "S_" << k;
    const int32_t discrepancies[17] = {0, 216, -1, 28, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    for (int r = 0; r <= 16; r++) EXPECT_EQ(w.discrepancy[r], discrepancies[r]) << "row " << r;
    const int32_t degrees[18] = {0, 0, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    for (int r = 0; r <= 17; r++) EXPECT_EQ(w.degree[r], degrees[r]) << "row " << r;
    EXPECT_EQ(rc::last_decode.final_row, 17);
    EXPECT_EQ(w.root_count, 2);
    EXPECT_EQ(w.root_exp[0], 188);
    EXPECT_EQ(w.root_exp[1], 255);
    EXPECT_EQ(w.location[0], 67);
    EXPECT_EQ(w.location[1], 0);
    EXPECT_EQ(w.evaluator[1], -1);
    EXPECT_EQ(w.evaluator[2], 67);
    EXPECT_EQ(w.err_value[67], 1);
    EXPECT_EQ(w.err_value[0], 1);
}

TEST(Decoder, CleanBlocksComeBackUnchanged) {
    EXPECT_EQ(decode(Block{}), Packet{});
    EXPECT_EQ(rc::last_decode.outcome, decode_outcome::no_error);
    Packet ones{};
    ones.fill(0xFF);
    EXPECT_EQ(decode(encode(ones)), ones);
    EXPECT_EQ(rc::last_decode.outcome, decode_outcome::no_error);
}

// Up to 8 changed bytes anywhere, with any values, always give back the encoded data, and the
// locator degree equals the number of changed bytes.
TEST(Decoder, CorrectsUpToEightChangedBytesAnywhere) {
    std::mt19937 rng(2024);
    for (int trial = 0; trial < 9000; trial++) {
        const int changes = trial % 9;
        const Packet packet = random_packet(rng);
        Block block = encode(packet);
        corrupt_distinct(block, changes, rng);
        ASSERT_EQ(decode(block), packet) << "trial " << trial << " with " << changes << " changes";
        if (changes == 0) {
            ASSERT_EQ(rc::last_decode.outcome, decode_outcome::no_error);
        } else {
            ASSERT_EQ(rc::last_decode.outcome, decode_outcome::corrected);
            ASSERT_EQ(trace().degree[17], changes);
            ASSERT_EQ(trace().root_count, changes);
        }
    }
}

TEST(Decoder, ChosenErrorPlacements) {
    struct Case {
        std::vector<int> bytes;          // block bytes XORed with 0x5C
        std::vector<int32_t> locations;  // codeword positions in the order found
    };
    const std::vector<Case> cases = {
        {{187, 188}, {254, 0}},                               // both ends of the search range
        {{5, 100, 190}, {167, 72, 2}},                        // found from the highest position down
        {{188, 189, 190, 191, 192, 193, 194, 195}, {7, 6, 5, 4, 3, 2, 1, 0}},  // parity only
        {{0, 23, 57, 99, 131, 160, 186, 203}, {253, 227, 198, 166, 124, 90, 67, 15}},
    };
    for (const Case &c : cases) {
        const Block clean = encode(ramp());
        Block block = clean;
        for (int b : c.bytes) block[static_cast<size_t>(b)] ^= 0x5C;
        EXPECT_EQ(decode(block), ramp());
        ASSERT_EQ(rc::last_decode.outcome, decode_outcome::corrected);
        ASSERT_EQ(trace().root_count, static_cast<int32_t>(c.locations.size()));
        for (size_t n = 0; n < c.locations.size(); n++) EXPECT_EQ(trace().location[n], c.locations[n]);
        // Parity corrections happen inside the received word only.
        for (int p = 0; p < 16; p++) EXPECT_EQ(rc::recd[p], clean[static_cast<size_t>(188 + p)]) << p;
    }
}

TEST(Decoder, SingleChangedByteEndsWithDegreeOne) {
    for (uint8_t value : {uint8_t{1}, uint8_t{0x80}}) {
        Block block = encode(ramp());
        block[40] ^= value;
        EXPECT_EQ(decode(block), ramp());
        EXPECT_EQ(rc::last_decode.final_row, 17);
        EXPECT_EQ(trace().degree[2], 1);
        EXPECT_EQ(trace().degree[17], 1);
        if (value == 1) {
            for (int r = 2; r <= 16; r++) EXPECT_EQ(trace().discrepancy[r], -1) << r;
        } else {
            EXPECT_NE(trace().discrepancy[2], -1);
        }
    }
}

TEST(Decoder, BuffersInPlaceOverlappingAndUntouched) {
    std::mt19937 rng(77);
    const Packet packet = random_packet(rng);
    Block received = encode(packet);
    corrupt_distinct(received, 6, rng);

    Block in_place = received;
    rsdec_204(in_place.data(), in_place.data());
    EXPECT_EQ(data_of(in_place), packet);
    EXPECT_TRUE(std::equal(in_place.begin() + 188, in_place.end(), received.begin() + 188));

    for (int shift : {-16, -1, 1, 16}) {
        std::vector<uint8_t> buffer(204 + 32, 0xCC);
        std::copy(received.begin(), received.end(), buffer.begin() + 16);
        uint8_t *out = buffer.data() + 16 + shift;
        rsdec_204(out, buffer.data() + 16);
        EXPECT_TRUE(std::equal(packet.begin(), packet.end(), out)) << "shift " << shift;
    }

    std::vector<uint8_t> dest(204, 0x3E);
    const Block source = received;
    rsdec_204(dest.data(), received.data());
    rsdec_204(dest.data(), received.data());
    EXPECT_EQ(received, source) << "the source is only read";
    EXPECT_TRUE(std::equal(packet.begin(), packet.end(), dest.begin()));
    for (size_t k = 188; k < 204; k++) EXPECT_EQ(dest[k], 0x3E) << "byte " << k;
}

// A block of zeros with (x + alpha^1)...(x + alpha^m) in its parity bytes has S_1..S_m zero and
// S_(m+1) not: the iteration jumps to degree m + 1 and stops there.
TEST(Decoder, DegreeTestRefusesLocatorsAboveEight) {
    for (int m = 8; m <= 15; m++) {
        const auto poly = product_of_roots(1, m);
        Block block{};
        for (int i = 0; i <= m; i++) block[static_cast<size_t>(188 + i)] = poly[static_cast<size_t>(i)];
        EXPECT_EQ(decode(block), Packet{}) << m;
        EXPECT_EQ(rc::last_decode.outcome, decode_outcome::uncorrectable_degree) << m;
        EXPECT_EQ(rc::last_decode.final_row, m + 2) << m;
        EXPECT_EQ(trace().degree[m + 2], m + 1) << m;
        for (int k = 1; k <= m; k++) EXPECT_EQ(trace().syndrome[k], -1) << m << " S_" << k;
    }
}

// Heavily corrupted blocks: nearly all fail the root count; whatever fails passes through.
TEST(Decoder, RootCountTestAndPassThroughOfHeavyDamage) {
    std::mt19937 rng(99);
    int root_count_failures = 0, degree_failures = 0;
    for (int trial = 0; trial < 300; trial++) {
        Block block = encode(random_packet(rng));
        corrupt_distinct(block, 9 + trial % 40, rng);
        const Packet out = decode(block);
        const auto outcome = rc::last_decode.outcome;
        root_count_failures += outcome == decode_outcome::uncorrectable_root_count;
        degree_failures += outcome == decode_outcome::uncorrectable_degree;
        if (outcome != decode_outcome::corrected) {
            ASSERT_EQ(out, data_of(block));
        }
        if (outcome == decode_outcome::uncorrectable_root_count) {
            ASSERT_EQ(trace().degree[17], 8);
            ASSERT_LT(trace().root_count, 8);
        }
    }
    EXPECT_GT(root_count_failures, 250);
    EXPECT_LT(degree_failures, 50);
}

// The zero positions 16..66 are never sent, so a root there means the word found is not the one
// sent: the decoder refuses it and passes the data through.
TEST(Decoder, RootInAZeroPositionIsUncorrectable) {
    const auto g = generator();
    // g_0..g_8 in the parity bytes: 8 changes from g(x), whose x^16 term is a zero position.
    Block parity_case{};
    for (int i = 0; i <= 8; i++) parity_case[static_cast<size_t>(188 + i)] = g[static_cast<size_t>(i)];
    EXPECT_EQ(decode(parity_case), Packet{});
    EXPECT_EQ(rc::last_decode.outcome, decode_outcome::uncorrectable_zero_position);
    for (int p = 0; p < 255; p++)
        EXPECT_EQ(rc::recd[p], word_of(parity_case)[static_cast<size_t>(p)]) << "recd[" << p << "] changed";

    // x^60 g(x) covers zero positions 60..66 and data bytes 0..9; received without its zero-position
    // terms and with data byte 9 cleared, it lies 8 changes away, so accepting it would set byte 9.
    Block data_case{};
    for (int i = 7; i <= 15; i++) data_case[static_cast<size_t>(i - 7)] = g[static_cast<size_t>(i)];
    EXPECT_EQ(decode(data_case), data_of(data_case));
    EXPECT_EQ(rc::last_decode.outcome, decode_outcome::uncorrectable_zero_position);
    ASSERT_EQ(trace().root_count, 8);
    std::vector<int32_t> found(trace().location, trace().location + 8);
    EXPECT_EQ(found, (std::vector<int32_t>{76, 66, 65, 64, 63, 62, 61, 60})) << "data byte 9 and 60..66";
    EXPECT_EQ(data_of(data_case)[9], 0) << "byte 9 stays as received";
}

// With 9 changes a block can lie 8 changes from another codeword of the shortened code; the
// decoder then goes there with no sign.
TEST(Decoder, NineChangesCanDecodeToAnotherBlock) {
    const auto g = generator();
    Block block{};
    for (int i = 0; i <= 8; i++) block[static_cast<size_t>(i)] = g[static_cast<size_t>(i)];
    const Packet out = decode(block);
    EXPECT_EQ(rc::last_decode.outcome, decode_outcome::corrected);
    for (size_t k = 0; k <= 16; k++) EXPECT_EQ(out[k], g[k]) << k;
    for (size_t k = 17; k < 188; k++) EXPECT_EQ(out[k], 0) << k;
}

}  // namespace
