// SPDX-License-Identifier: MIT
// Side information kept per byte of an interleaved stream comes back beside the de-interleaved
// bytes it belongs to.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "interleaved_position.h"
#include "rs204/rs204.hpp"

namespace {

constexpr std::size_t block = RS204_BLOCK_BYTES;

TEST(InterleavedPosition, NamesWhereEachDataByteWasSent) {
    std::vector<std::uint8_t> blocks(40 * block);
    std::mt19937 random(11);
    for (std::uint8_t &b : blocks) b = static_cast<std::uint8_t>(random());
    // The interleaver delays bytes, so the sent stream is longer than the data by its latency;
    // process fills the first part and flush the tail.
    std::vector<std::uint8_t> sent(blocks.size() + rs204::interleave_latency);
    rs204::interleaver interleave;
    interleave.process(std::span(sent).first(blocks.size()), blocks);
    interleave.flush(std::span(sent).last<rs204::interleave_latency>(), rs204::layout::native);
    // With random data a wrong position matches only by chance, about once in 256 bytes, so a
    // wrong mapping shows up quickly over 40 blocks.
    for (std::size_t k = 0; k < blocks.size(); ++k)
        ASSERT_EQ(sent[static_cast<std::size_t>(rs204::stream::interleaved_position(k))], blocks[k]) << "data byte " << k;

    // Offsets need not fall on block boundaries: 5000 is 24 * 204 + 104, so that gather spans two
    // blocks.
    for (const std::size_t offset : {0u, 1u, 204u, 2243u, 5000u, 38u * 204u}) {
        std::vector<std::uint8_t> gathered(block);
        rs204::stream::gather_deinterleaved(sent, offset, gathered);
        EXPECT_TRUE(std::equal(gathered.begin(), gathered.end(), blocks.begin() + static_cast<std::ptrdiff_t>(offset)))
            << "from " << offset;
    }
    std::vector<std::uint8_t> untouched(block, 0xAA);
    // Block 38's bytes all lie below 39 * block + latency, so it just fits, while block 39's most
    // delayed bytes fall past the end.
    const std::span<const std::uint8_t> cut(sent.data(), 39 * block + rs204::interleave_latency);  // the last block's bytes not all there
    EXPECT_THROW(rs204::stream::gather_deinterleaved(cut, 39 * block, untouched), std::out_of_range);
    // The range must be checked before anything is written: a throw leaves the output as it was.
    EXPECT_EQ(std::count(untouched.begin(), untouched.end(), 0xAA), static_cast<std::ptrdiff_t>(block));
    EXPECT_NO_THROW(rs204::stream::gather_deinterleaved(cut, 38 * block, untouched));
}

}  // namespace
