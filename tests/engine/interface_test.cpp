// SPDX-License-Identifier: MIT
// The C interface: the choice of implementation, RS204_IMPL, and the results through the chosen
// implementation.
//
// CTest runs this program once as it is, once with RS204_IMPL naming each implementation compiled
// in and once with a name that does not exist.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine_test_support.h"
#include "implementation_fixture.h"
#include "raw_layout.h"
#include "rs204_implementations.hpp"


namespace {

using namespace engine_test;

// all_implementations() lists them by rank: the portable one first and faster ones after it.
std::string best_running() {
    // Each runnable entry overwrites the one before it, so the loop ends on the highest-ranked
    // implementation this machine can run. If none can run, the name stays empty.
    std::string best;
    for (const rs204::implementation &i : rs204::all_implementations())
        if (i.runs_here()) best = std::string(i.name());
    return best;
}

// False covers two cases alike: a name that is not in the list, and a listed one that this machine
// cannot run. ReportsTheChoiceAndAForcedOne expects the same fallback text for both.
bool runs_here(const std::string &name) {
    for (const rs204::implementation &i : rs204::all_implementations())
        if (i.runs_here() && i.name() == name) return true;
    return false;
}

// The first by rank runs on every CPU, so that dispatch always has one; each name is one
// implementation's, so that RS204_IMPL=name chooses exactly it.
TEST(Implementation, TheFirstRunsEverywhereAndEachNameIsOnce) {
    const auto all = rs204::all_implementations();
    ASSERT_FALSE(all.empty());
    EXPECT_TRUE(all[0].runs_here());
    for (std::size_t i = 0; i < all.size(); i++) {
        EXPECT_FALSE(all[i].name().empty());
        for (std::size_t j = 0; j < i; j++) EXPECT_NE(all[i].name(), all[j].name());
    }
}

TEST(Implementation, ReportsTheChoiceAndAForcedOne) {
    const char *forced = std::getenv("RS204_IMPL");
    const std::string reported = rs204_implementation();
    // An empty RS204_IMPL counts as unset: the best runnable implementation is reported with no
    // note about the variable.
    if (forced == nullptr || *forced == '\0') {
        EXPECT_EQ(reported, best_running());
    } else if (runs_here(forced)) {
        EXPECT_EQ(reported, forced);
    } else {
        // A forced name that cannot be used does not fail the calls; the best runnable one takes
        // over and the text says so. With "portable" as the best and RS204_IMPL=none, the text is
        // "portable (RS204_IMPL=none unavailable)".
        EXPECT_EQ(reported, best_running() + " (RS204_IMPL=" + forced + " unavailable)");
    }
    EXPECT_EQ(rs204_implementation(), rs204_implementation()) << "chosen once, the same text each time";
}

// The codec helpers are the reference here: encoding, decoded data and statuses from the C calls
// are checked against them or against the known number of changed bytes.
TEST(CInterface, AgreesWithTheCodecThroughTheChosenImplementation) {
    std::mt19937 rng(12);
    for (int trial = 0; trial < 2000; trial++) {
        const Packet packet = random_packet(rng);
        Block block{};
        rs204_encode(RS204_NATIVE, block.data(), packet.data());
        ASSERT_EQ(block, codec_encode(packet));
        // The count cycles through 0 to 9, so 2000 trials give 200 of each. The 16 check bytes
        // allow up to 8 changed bytes to be corrected.
        const int changes = trial % 10;  // 9 changes: anything may happen
        corrupt_distinct(block, changes, rng);
        Packet out{};
        const int status = rs204_decode(RS204_NATIVE, out.data(), block.data());
        // Compared before the status is looked at, so the output of a failed decoding must match
        // the reference as well.
        ASSERT_EQ(out, codec_decode(block)) << trial;
        Block corrected = block;
        ASSERT_EQ(rs204_correct(RS204_NATIVE, corrected.data()), status);
        // Within reach, the status is exactly the number of changed bytes and the block returns to
        // the codeword sent.
        if (changes <= 8) {
            ASSERT_EQ(status, changes);
            ASSERT_EQ(corrected, codec_encode(packet));
        } else if (status == -1) {
            // A failed correction must leave the damaged block as it was. Nine changes can also
            // bring a block within 8 bytes of a different codeword; the status is then not -1 and
            // neither branch applies.
            ASSERT_EQ(corrected, block);
        }
    }
}

// Single calls build the expected results block by block, and the batch calls must then reproduce
// them over the whole run. Packets lie 188 bytes apart and blocks 204.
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
            // The damaged block goes back into the run, so the single call below and the later
            // batch call decode the same bytes.
            std::memcpy(&blocks[204 * i], block.data(), 204);
            Packet single{};
            expected_status[i] = rs204_decode(layout, single.data(), block.data());
            // From here on packets holds what the single call produced, not the data first
            // encoded. For an uncorrectable block the two may differ, and the batch is held to the
            // single call's output.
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
        // Guards the test itself: without at least one uncorrectable block, the failure path and
        // its count would go unchecked.
        EXPECT_GT(uncorrectable, 0u);
        // Decoding onto the same start works because packet i ends at 188(i + 1), never beyond the
        // end of block i at 204(i + 1), so writing it cannot reach a block still to be read. This
        // call comes last because it destroys the blocks; it also shows that the status array may
        // be left out.
        EXPECT_EQ(rs204_decode_many(layout, blocks.data(), blocks.data(), n, nullptr), uncorrectable);
        EXPECT_EQ(std::memcmp(blocks.data(), packets.data(), n * 188), 0) << "in place";
    }
}

// The first calls of a process, from several threads at once, find the same implementation.
TEST(CInterface, FirstCallsFromSeveralThreadsAtOnce) {
    const Packet packet{};
    // Computed through the reference codec, so the expected block does not come from the calls
    // that the threads race on.
    const Block expected = codec_encode(packet);
    std::vector<std::thread> threads;
    // Both result vectors get their full size before a thread starts. Each thread writes only its
    // own element, so no lock is needed and nothing is reallocated under a running thread.
    std::vector<Block> blocks(8);
    std::vector<std::string> names(8);
    // The index is captured by value because the loop goes on changing its own while the threads
    // run; the rest is captured by reference and outlives them through the joins below.
    for (size_t t = 0; t < blocks.size(); t++)
        threads.emplace_back([&, t] {
            rs204_encode(RS204_NATIVE, blocks[t].data(), packet.data());
            names[t] = rs204_implementation();
        });
    // All threads are joined before any result is read, which makes their writes visible here.
    for (auto &th : threads) th.join();
    for (size_t t = 0; t < blocks.size(); t++) {
        EXPECT_EQ(blocks[t], expected);
        EXPECT_EQ(names[t], rs204_implementation());
    }
}

}  // namespace

// correct_many is correct() on each block: corrected blocks become codewords, uncorrectable ones
// stay as they were, and the count and statuses agree with single calls.
TEST(CInterface, CorrectManyAgreesWithSingleCorrections) {
    std::mt19937 rng(14);
    constexpr size_t n = 300;
    for (rs204_layout layout : {RS204_NATIVE, RS204_CONVENTIONAL}) {
        std::vector<uint8_t> blocks(n * 204), expected(n * 204);
        std::vector<int8_t> expected_status(n);
        size_t expected_uncorrectable = 0;
        for (size_t i = 0; i < n; i++) {
            Block block{};
            rs204_encode(layout, block.data(), random_packet(rng).data());
            corrupt_like_driver(block, rng);
            // Saved before the single correction, which works in place; the batch must start from
            // the damaged bytes, while expected receives the corrected ones.
            std::memcpy(&blocks[204 * i], block.data(), 204);
            expected_status[i] = static_cast<int8_t>(rs204_correct(layout, block.data()));
            std::memcpy(&expected[204 * i], block.data(), 204);
            expected_uncorrectable += expected_status[i] == RS204_UNCORRECTABLE;
        }
        std::vector<int8_t> status(n);
        EXPECT_EQ(rs204_correct_many(layout, blocks.data(), n, status.data()), expected_uncorrectable);
        // One comparison covers both outcomes, since expected holds the codeword for a corrected
        // block and the damaged bytes for an uncorrectable one.
        EXPECT_TRUE(blocks == expected);
        EXPECT_TRUE(status == expected_status);
        EXPECT_GT(expected_uncorrectable, 0u);
    }
}

// What every call does with an unknown layout, NULL buffers, n = 0 and a partial overlap: a
// distinct error and nothing written, never another layout.
TEST(CInterface, InvalidArgumentsAreErrorsThatWriteNothing) {
    // Four blocks and four statuses are what call_with_raw_layout needs for the plain calls. The
    // fill patterns make a stray write visible.
    std::vector<uint8_t> buffer(4 * 204, 0xA5);
    const std::vector<uint8_t> before = buffer;
    std::vector<int8_t> status(4, 7);
    for (int value : {2, -1, 1000}) {
        // A null map selects the plain calls in the helper, so the erasure fields of r stay zero
        // and are not checked here.
        raw_layout_results r{};
        call_with_raw_layout(value, buffer.data(), status.data(), nullptr, &r);
        EXPECT_EQ(r.encode, RS204_INVALID_ARGUMENT) << value;
        EXPECT_EQ(r.decode, RS204_INVALID_ARGUMENT) << value;
        EXPECT_EQ(r.correct, RS204_INVALID_ARGUMENT) << value;
        EXPECT_EQ(r.encode_many, RS204_INVALID_ARGUMENT) << value;
        // This call passes NULL and n = 0, which succeeds with a known layout. The error shows
        // that the layout is checked even for an empty run.
        EXPECT_EQ(r.encode_none, RS204_INVALID_ARGUMENT) << value;
        // Batch decoding and correction return a size_t count of uncorrectable blocks, so they
        // signal bad arguments with a special count instead of a negative status.
        EXPECT_EQ(r.decode_many, RS204_INVALID_COUNT) << value;
        EXPECT_EQ(r.correct_many, RS204_INVALID_COUNT) << value;
        EXPECT_TRUE(buffer == before);
        // Statuses are the exception to writing nothing: each entry receives the error. They come
        // from decode_many, as the helper gives correct_many no status array.
        EXPECT_EQ(status, std::vector<int8_t>(4, RS204_INVALID_ARGUMENT));
        // Put back to 7 so that the next layout value has to write the statuses itself.
        status.assign(4, 7);
    }
    // NULL buffers: an error for single blocks and for n > 0; nothing at all for n = 0.
    EXPECT_EQ(rs204_encode(RS204_NATIVE, nullptr, buffer.data()), RS204_INVALID_ARGUMENT);
    EXPECT_EQ(rs204_decode(RS204_NATIVE, buffer.data(), nullptr), RS204_INVALID_ARGUMENT);
    EXPECT_EQ(rs204_correct(RS204_CONVENTIONAL, nullptr), RS204_INVALID_ARGUMENT);
    EXPECT_EQ(rs204_encode_many(RS204_NATIVE, nullptr, buffer.data(), 1), RS204_INVALID_ARGUMENT);
    EXPECT_EQ(rs204_decode_many(RS204_NATIVE, buffer.data(), nullptr, 1, nullptr), RS204_INVALID_COUNT);
    EXPECT_EQ(rs204_correct_many(RS204_NATIVE, nullptr, 1, nullptr), RS204_INVALID_COUNT);
    // With no blocks there is nothing to read or write, so NULL is accepted and the result is
    // plain success.
    EXPECT_EQ(rs204_encode_many(RS204_NATIVE, nullptr, nullptr, 0), 0);
    EXPECT_EQ(rs204_decode_many(RS204_NATIVE, nullptr, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(rs204_correct_many(RS204_CONVENTIONAL, nullptr, 0, nullptr), 0u);
    // Runs overlap only as the same start: one byte apart either way is refused.
    for (std::ptrdiff_t shift : {-1, 1, 16}) {
        // Starting 20 bytes in keeps a shift of -1 inside the buffer. Three blocks read from there
        // end at byte 632, and three written with a shift of 16 end at 648, both within the 816
        // bytes.
        uint8_t *const out = buffer.data() + 20 + shift;
        const uint8_t *const in = buffer.data() + 20;
        EXPECT_EQ(rs204_encode_many(RS204_NATIVE, out, in, 3), RS204_INVALID_ARGUMENT) << shift;
        EXPECT_EQ(rs204_decode_many(RS204_NATIVE, out, in, 3, nullptr), RS204_INVALID_COUNT) << shift;
    }
    // Checked once after all the refused calls, so it also covers the NULL cases that were given
    // this buffer on the other side.
    EXPECT_TRUE(buffer == before);
}

// Counts whose byte size wraps a size_t (n * 204 or n * 1632 past SIZE_MAX: SIZE_MAX / 32 + 1 soft
// blocks, 2^59 in a 64-bit size_t and 2^27 in a 32-bit one, are 0 bytes, 1632 being 51 * 32) with buffers that partly overlap: each call is refused and writes nothing,
// statuses included, instead of judging the wrapped size and overrunning the buffers.
TEST(CInterface, CountsWhoseByteSizeWrapsAreRefused) {
    std::vector<uint8_t> buffer(4 * 1632, 0xA5);
    const std::vector<uint8_t> before = buffer;
    std::vector<int8_t> status(4, 7);
    uint8_t *const out = buffer.data() + 1;
    const uint8_t *const in = buffer.data();
    const auto *const llrs = reinterpret_cast<const int8_t *>(in);
    for (const size_t n : {SIZE_MAX / 32 + 1, SIZE_MAX / 204 + 1, SIZE_MAX / 1632 + 1, SIZE_MAX}) {
        const bool wraps_blocks = n > SIZE_MAX / 204;
        if (wraps_blocks) {
            EXPECT_EQ(rs204_encode_many(RS204_NATIVE, out, in, n), RS204_INVALID_ARGUMENT) << n;
            EXPECT_EQ(rs204_decode_many(RS204_NATIVE, out, in, n, status.data()), RS204_INVALID_COUNT) << n;
            EXPECT_EQ(rs204_correct_many(RS204_NATIVE, out, n, status.data()), RS204_INVALID_COUNT) << n;
            EXPECT_EQ(rs204_decode_many_erasures_margin(RS204_NATIVE, out, in, in + 2, n, 2, status.data()),
                      RS204_INVALID_COUNT)
                << n;
            EXPECT_EQ(rs204_correct_many_erasures(RS204_NATIVE, out, in, n, status.data()), RS204_INVALID_COUNT) << n;
        }
        EXPECT_EQ(rs204_decode_many_soft(RS204_NATIVE, out, llrs, n, status.data()), RS204_INVALID_COUNT) << n;
        EXPECT_TRUE(buffer == before) << n;
        EXPECT_EQ(status, std::vector<int8_t>(4, 7)) << n;
    }
}

// The library's version, as it reports it, is the version its headers give an application, as
// text and as the numbers compared at compile time.
TEST(CInterface, ReportsTheVersionOfItsHeaders) {
    EXPECT_STREQ(rs204_version(), RS204_VERSION_STRING);
    unsigned major = 0, minor = 0, patch = 0;
    ASSERT_EQ(std::sscanf(rs204_version(), "%u.%u.%u", &major, &minor, &patch), 3) << rs204_version();
    EXPECT_EQ(major, unsigned{RS204_VERSION_MAJOR});
    EXPECT_EQ(minor, unsigned{RS204_VERSION_MINOR});
    EXPECT_EQ(patch, unsigned{RS204_VERSION_PATCH});
}

// The erasure calls through the chosen implementation: 16 flagged bytes, or 8 flagged and 4
// changed, come back in both layouts, single and batched; no map and an empty map are the plain
// calls; more than 16 flags, bad arguments and a map under the output are refused.
TEST(CInterface, ErasureCallsCorrectWithinReachAndCheckTheirArguments) {
    std::mt19937 rng(15);
    constexpr size_t n = 200;
    for (rs204_layout layout : {RS204_NATIVE, RS204_CONVENTIONAL}) {
        std::vector<uint8_t> packets(n * 188), blocks(n * 204), flags(n * 204, 0);
        for (auto &b : packets) b = static_cast<uint8_t>(rng());
        rs204_encode_many(layout, blocks.data(), packets.data(), n);
        const std::vector<uint8_t> sent = blocks;
        for (size_t i = 0; i < n; i++) {
            Block block{};
            std::memcpy(block.data(), &blocks[204 * i], 204);
            // Both cases use the full correcting power. A flagged byte costs one of the 16 check
            // bytes and an unflagged change costs two: odd blocks spend 16, even ones 8 + 2 * 4 =
            // 16.
            const int erased = i % 2 ? 16 : 8;
            const auto at = corrupt_distinct(block, erased + (i % 2 ? 0 : 4), rng);
            // Only the first erased positions returned are flagged. On even blocks the other four
            // changes stay unmarked and the decoder has to locate them itself.
            for (int k = 0; k < erased; k++) flags[204 * i + static_cast<size_t>(at[static_cast<size_t>(k)])] = 1;
            std::memcpy(&blocks[204 * i], block.data(), 204);
            Packet single{};
            // The status counts flagged and unflagged corrections together: 16 for odd blocks and
            // 8 + 4 = 12 for even ones.
            ASSERT_EQ(rs204_decode_erasures(layout, single.data(), block.data(), &flags[204 * i]), erased + (i % 2 ? 0 : 4));
            ASSERT_EQ(std::memcmp(single.data(), &packets[188 * i], 188), 0) << i;
            // Corrects the local copy only; the damaged version was already stored in blocks for
            // the batch calls below.
            ASSERT_EQ(rs204_correct_erasures(layout, block.data(), &flags[204 * i]), erased + (i % 2 ? 0 : 4));
            ASSERT_EQ(std::memcmp(block.data(), &sent[204 * i], 204), 0) << i;
        }
        std::vector<uint8_t> out(n * 188);
        std::vector<int8_t> status(n);
        EXPECT_EQ(rs204_decode_many_erasures(layout, out.data(), blocks.data(), flags.data(), n, status.data()), 0u);
        EXPECT_TRUE(out == packets);
        // A copy, because correction works in place and the damaged blocks are needed again for
        // the calls without flags.
        std::vector<uint8_t> corrected = blocks;
        EXPECT_EQ(rs204_correct_many_erasures(layout, corrected.data(), flags.data(), n, nullptr), 0u);
        EXPECT_TRUE(corrected == sent);

        // Without flags the same blocks are beyond reach: no map is the plain call.
        std::vector<int8_t> plain(n), unflagged(n);
        const size_t failed = rs204_decode_many(layout, out.data(), blocks.data(), n, plain.data());
        // Each block has 16 or 12 changes, well past the 8 that can be corrected without flags.
        // The bound is looser than n because a damaged block may happen to lie near another
        // codeword and decode to that.
        EXPECT_GT(failed, n / 2);
        EXPECT_EQ(rs204_decode_many_erasures(layout, out.data(), blocks.data(), nullptr, n, unflagged.data()), failed);
        EXPECT_TRUE(plain == unflagged);
        Block first{};
        std::memcpy(first.data(), blocks.data(), 204);
        Packet a{}, b{};
        EXPECT_EQ(rs204_decode_erasures(layout, a.data(), first.data(), nullptr), rs204_decode(layout, b.data(), first.data()));
        EXPECT_EQ(a, b);

        // 17 flags: uncorrectable even on a clean block, which stays as it is.
        Block clean{};
        std::memcpy(clean.data(), sent.data(), 204);
        Flags seventeen{};
        // One flag more than the 16 check bytes can fill in. The flags alone decide the result,
        // even though no byte has changed.
        std::fill(seventeen.begin(), seventeen.begin() + 17, uint8_t{1});
        EXPECT_EQ(rs204_correct_erasures(layout, clean.data(), seventeen.data()), RS204_UNCORRECTABLE);
        EXPECT_EQ(std::memcmp(clean.data(), sent.data(), 204), 0);
    }

    std::vector<uint8_t> buffer(3 * 204, 0x5A), map(3 * 204, 1);
    const std::vector<uint8_t> before = buffer;
    std::vector<int8_t> status(3, 7);
    raw_layout_results r{};
    // A non-null map makes the helper run only the three erasure calls, over three blocks, which
    // is why buffer, map and status are sized for three.
    call_with_raw_layout(5, buffer.data(), status.data(), map.data(), &r);
    EXPECT_EQ(r.decode_erasures, RS204_INVALID_ARGUMENT);
    EXPECT_EQ(r.correct_erasures, RS204_INVALID_ARGUMENT);
    EXPECT_EQ(r.decode_many_erasures, RS204_INVALID_COUNT);
    EXPECT_EQ(status, std::vector<int8_t>(3, RS204_INVALID_ARGUMENT));
    status.assign(3, 7);
    EXPECT_EQ(rs204_decode_erasures(RS204_NATIVE, nullptr, buffer.data(), map.data()), RS204_INVALID_ARGUMENT);
    EXPECT_EQ(rs204_correct_erasures(RS204_NATIVE, nullptr, map.data()), RS204_INVALID_ARGUMENT);
    EXPECT_EQ(rs204_correct_many_erasures(RS204_NATIVE, nullptr, map.data(), 1, nullptr), RS204_INVALID_COUNT);
    EXPECT_EQ(rs204_decode_many_erasures(RS204_NATIVE, nullptr, nullptr, nullptr, 0, nullptr), 0u);
    // A map under the packets written, or under the blocks corrected, is refused.
    EXPECT_EQ(rs204_decode_many_erasures(RS204_NATIVE, buffer.data(), buffer.data(), buffer.data() + 100, 2, nullptr),
              RS204_INVALID_COUNT);
    // The map covers bytes 204 to 611 and the two blocks bytes 0 to 407, so they share the second
    // block.
    EXPECT_EQ(rs204_correct_many_erasures(RS204_NATIVE, buffer.data(), buffer.data() + 204, 2, nullptr),
              RS204_INVALID_COUNT);
    // A margin outside 0..16, even with n = 0; a margin in range with the other errors.
    std::vector<uint8_t> out(3 * 188, 0x33);
    for (int margin : {-1, 17, 1000}) {
        // The empty run is included to show that the margin is checked before n = 0 can return
        // success.
        for (size_t count : {size_t{0}, size_t{3}}) {
            EXPECT_EQ(rs204_decode_many_erasures_margin(RS204_NATIVE, out.data(), buffer.data(), map.data(), count,
                                                        margin, status.data()),
                      RS204_INVALID_COUNT);
            EXPECT_EQ(rs204_correct_many_erasures_margin(RS204_NATIVE, buffer.data(), map.data(), count, margin,
                                                         status.data()),
                      RS204_INVALID_COUNT);
        }
        // The run of three blocks fills the statuses; the empty run has no entry to fill.
        EXPECT_EQ(status, std::vector<int8_t>(3, RS204_INVALID_ARGUMENT));
        status.assign(3, 7);
    }
    // The packets have their own buffer in the margin calls, so the final check of buffer would
    // not notice a write here.
    EXPECT_TRUE(out == std::vector<uint8_t>(3 * 188, 0x33));
    // With a margin in range, an empty run succeeds again even with every pointer NULL.
    EXPECT_EQ(rs204_decode_many_erasures_margin(RS204_NATIVE, nullptr, nullptr, nullptr, 0, 2, nullptr), 0u);
    EXPECT_EQ(rs204_correct_many_erasures_margin(RS204_NATIVE, nullptr, map.data(), 1, 2, nullptr), RS204_INVALID_COUNT);
    EXPECT_EQ(rs204_correct_many_erasures_margin(RS204_NATIVE, buffer.data(), buffer.data() + 204, 2, 2, nullptr),
              RS204_INVALID_COUNT);
    EXPECT_TRUE(buffer == before);
}
