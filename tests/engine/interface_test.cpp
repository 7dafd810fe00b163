// The C interface: the choice of implementation, RS204_IMPL, and the results through the chosen
// implementation.
//
// CTest runs this program once as it is and once each with RS204_IMPL=portable, avx2, avx512,
// gfni and a name that does not exist.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine_test_support.h"
#include "rs204_implementations.hpp"

namespace {

using namespace engine_test;

// all_implementations() lists them by rank: the portable one first and faster ones after it.
std::string best_running() {
    std::string best;
    for (const rs204::implementation &i : rs204::all_implementations())
        if (i.runs_here()) best = std::string(i.name());
    return best;
}

bool runs_here(const std::string &name) {
    for (const rs204::implementation &i : rs204::all_implementations())
        if (i.runs_here() && i.name() == name) return true;
    return false;
}

TEST(Implementation, ListIsInRankOrderFromPortable) {
    const auto all = rs204::all_implementations();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0].name(), "portable");
    EXPECT_TRUE(all[0].runs_here());
    const std::vector<std::string> ranked{"portable", "avx2", "avx512", "gfni"};
    size_t next = 0;  // each name appears once, after the ones below it
    for (const rs204::implementation &i : all) {
        while (next < ranked.size() && ranked[next] != i.name()) next++;
        ASSERT_LT(next, ranked.size()) << i.name() << " is unknown or out of rank order";
        next++;
    }
}

TEST(Implementation, ReportsTheChoiceAndAForcedOne) {
    const char *forced = std::getenv("RS204_IMPL");
    const std::string reported = rs204_implementation();
    if (forced == nullptr || *forced == '\0') {
        EXPECT_EQ(reported, best_running());
    } else if (runs_here(forced)) {
        EXPECT_EQ(reported, forced);
    } else {
        EXPECT_EQ(reported, best_running() + " (RS204_IMPL=" + forced + " unavailable)");
    }
    EXPECT_EQ(rs204_implementation(), rs204_implementation()) << "chosen once, the same text each time";
}

TEST(CInterface, AgreesWithTheCodecThroughTheChosenImplementation) {
    std::mt19937 rng(12);
    for (int trial = 0; trial < 2000; trial++) {
        const Packet packet = random_packet(rng);
        Block block{};
        rs204_encode(RS204_NATIVE, block.data(), packet.data());
        ASSERT_EQ(block, codec_encode(packet));
        const int changes = trial % 10;  // 9 changes: anything may happen
        corrupt_distinct(block, changes, rng);
        Packet out{};
        const int status = rs204_decode(RS204_NATIVE, out.data(), block.data());
        ASSERT_EQ(out, codec_decode(block)) << trial;
        Block corrected = block;
        ASSERT_EQ(rs204_correct(RS204_NATIVE, corrected.data()), status);
        if (changes <= 8) {
            ASSERT_EQ(status, changes);
            ASSERT_EQ(corrected, codec_encode(packet));
        } else if (status == -1) {
            ASSERT_EQ(corrected, block);
        }
    }
}

TEST(CInterface, BatchesAgreeWithSingleCallsInBothLayouts) {
    std::mt19937 rng(13);
    constexpr size_t n = 500;
    for (rs204_layout layout : {RS204_NATIVE, RS204_CONVENTIONAL}) {
        std::vector<uint8_t> packets(n * 188);
        for (auto &b : packets) b = static_cast<uint8_t>(rng());
        std::vector<uint8_t> blocks(n * 204);
        rs204_encode_many(layout, blocks.data(), packets.data(), n);
        std::vector<int> expected_status(n);
        for (size_t i = 0; i < n; i++) {
            Block block{};
            rs204_encode(layout, block.data(), &packets[188 * i]);
            ASSERT_EQ(std::memcmp(block.data(), &blocks[204 * i], 204), 0);
            corrupt_like_driver(block, rng);
            std::memcpy(&blocks[204 * i], block.data(), 204);
            Packet single{};
            expected_status[i] = rs204_decode(layout, single.data(), block.data());
            std::memcpy(&packets[188 * i], single.data(), 188);
        }
        std::vector<uint8_t> out(n * 188);
        std::vector<int8_t> status(n);
        const size_t uncorrectable = rs204_decode_many(layout, out.data(), blocks.data(), n, status.data());
        EXPECT_TRUE(out == packets);
        size_t expected_uncorrectable = 0;
        for (size_t i = 0; i < n; i++) {
            EXPECT_EQ(status[i], expected_status[i]) << i;
            expected_uncorrectable += expected_status[i] == -1;
        }
        EXPECT_EQ(uncorrectable, expected_uncorrectable);
        EXPECT_GT(uncorrectable, 0u);
        EXPECT_EQ(rs204_decode_many(layout, blocks.data(), blocks.data(), n, nullptr), uncorrectable);
        EXPECT_EQ(std::memcmp(blocks.data(), packets.data(), n * 188), 0) << "in place";
    }
}

// The first calls of a process, from several threads at once, find the same implementation.
TEST(CInterface, FirstCallsFromSeveralThreadsAtOnce) {
    const Packet packet{};
    const Block expected = codec_encode(packet);
    std::vector<std::thread> threads;
    std::vector<Block> blocks(8);
    std::vector<std::string> names(8);
    for (size_t t = 0; t < blocks.size(); t++)
        threads.emplace_back([&, t] {
            rs204_encode(RS204_NATIVE, blocks[t].data(), packet.data());
            names[t] = rs204_implementation();
        });
    for (auto &th : threads) th.join();
    for (size_t t = 0; t < blocks.size(); t++) {
        EXPECT_EQ(blocks[t], expected);
        EXPECT_EQ(names[t], rs204_implementation());
    }
}

}  // namespace
