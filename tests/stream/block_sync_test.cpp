// SPDX-License-Identifier: MIT
// The phase finder on damaged streams: slips, garbage, cut blocks, dropouts, leading and trailing
// junk, in both layouts, for random payloads and for transport streams, fed in pieces of every
// size.  It must deliver exactly the blocks that were not hit, at their true offsets, the blocks
// between a loss and the old phase found again, and a lost packet in place of each block a slip
// hit; and report each loss and regain.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "block_sync.h"

namespace {

using namespace rs204::stream;
using bytes = std::vector<std::uint8_t>;
// The dropout case damages blocks 4 to 37 and still needs clean blocks after them for the phase to
// be found again, so 40 leaves it just two, 38 and 39. Fewer blocks would change what that case
// expects.
constexpr std::size_t blocks_sent = 40;
constexpr std::size_t lost_index = SIZE_MAX;      // in the expected sequence: a lost packet
// Paired with lost_index. Both the expected list and the run record this value for a lost packet,
// so the offsets of blocks and of lost packets go through one and the same comparison.
constexpr std::uint64_t lost_offset = UINT64_MAX;

bytes random_bytes(std::size_t n, std::mt19937 &random) {
    bytes out(n);
    for (std::uint8_t &b : out) b = static_cast<std::uint8_t>(random());
    return out;
}

// How much structure the finder gets: random has no fixed bytes, transport fixes the first two
// bytes of each packet, and stuffing also makes all bytes after the fourth equal, so that
// neighbouring blocks look much alike.
enum class payload { random, transport, stuffing };

// The generator starts from the same seed in each call, so both layouts encode the same packets
// and a failure can be repeated. The blocks come back in sending order, and their index is the
// block number used throughout the tests.
std::vector<bytes> encoded_blocks(rs204_layout layout, payload kind) {
    std::mt19937 random(7);
    std::vector<bytes> out;
    for (std::size_t i = 0; i < blocks_sent; ++i) {
        bytes packet = random_bytes(packet_bytes, random);
        if (kind != payload::random) {
            // 0x47 is the sync byte that starts a transport stream packet. The 0x01 after it
            // leaves the top bit, the transport error flag, clear.
            packet[0] = 0x47;
            packet[1] = 0x01;
        }
        // The first four bytes, the packet header, stay as they are. Two of them are still random,
        // so the packets are not all identical.
        if (kind == payload::stuffing) std::fill(packet.begin() + 4, packet.end(), 0xFF);
        bytes block(block_bytes);
        rs204_encode(layout, block.data(), packet.data());
        out.push_back(block);
    }
    return out;
}

// Builds a received stream and remembers where each sent block landed whole.
struct received_stream {
    // Must be filled before a build function runs, since block() and hit() index it.
    std::vector<bytes> sent;
    bytes stream;
    // Runs in parallel with whole: each method that appends to one appends to the other, so entry
    // k of both describes the k-th packet expected out.
    std::vector<std::uint64_t> offset_of;  // of each block appended whole, in order
    std::vector<std::size_t> whole;        // indices of those blocks (lost_index: a lost packet)
    // Seeded anew with each stream, so a damage case gets the same junk whichever cases ran before
    // it.
    std::mt19937 random{11};

    // Adds an expectation and no stream bytes. Where it is called among block() and in_phase()
    // decides at which place in the output the lost packet must appear.
    void lost_packet() {
        whole.push_back(lost_index);
        offset_of.push_back(lost_offset);
    }
    // A block delivered damaged, in phase.
    void in_phase(std::size_t i, const std::function<void(bytes &)> &damage) {
        // The offset is taken before hit() appends, while stream.size() is still the block's first
        // byte. The damage must keep the block's length, or the blocks after it leave the phase.
        whole.push_back(i);
        offset_of.push_back(stream.size());
        hit(i, damage);
    }

    void block(std::size_t i) {
        whole.push_back(i);
        offset_of.push_back(stream.size());
        stream.insert(stream.end(), sent[i].begin(), sent[i].end());
    }
    // Appends bytes and records no expectation, so a caller adds lost_packet() or goes through
    // in_phase(). The damage works on a copy because sent is compared with the output later.
    void hit(std::size_t i, const std::function<void(bytes &)> &damage) {
        bytes b = sent[i];
        damage(b);
        stream.insert(stream.end(), b.begin(), b.end());
    }
    // Records nothing either: junk shifts the blocks after it, and a caller that expects lost
    // packets for it must add them.
    void junk(std::size_t n) {
        const bytes b = random_bytes(n, random);
        stream.insert(stream.end(), b.begin(), b.end());
    }
};

// What came out over a whole run. delivered and offsets are parallel, and an empty vector with
// lost_offset beside it is a lost packet.
struct sync_run {
    std::vector<bytes> delivered;
    std::vector<std::uint64_t> offsets;
    std::vector<sync_event> events;
    std::optional<partial_block> partial;
    std::uint64_t bytes_skipped = 0;  // as the phase finder counted them
};

// Plays the caller of align(): append a piece, take the blocks and lost packets in order, drop
// what is used up, and go on. chunk must not be 0, or a stream that is not empty would never be
// fed to its end.
sync_run run_sync(const bytes &stream, std::size_t chunk, const sync_options &options) {
    block_sync sync(options);
    sync_run run;
    bytes buffer;
    std::size_t fed = 0;
    for (bool end = false; !end;) {
        const std::size_t n = std::min(chunk, stream.size() - fed);
        buffer.insert(buffer.end(), stream.begin() + static_cast<std::ptrdiff_t>(fed),
                      stream.begin() + static_cast<std::ptrdiff_t>(fed + n));
        fed += n;
        // The end is announced together with the last bytes, not in an empty call after them. An
        // empty stream still gets one call, with end set.
        end = fed == stream.size();
        const aligned_blocks got = sync.align(buffer, end);
        // The offset lookup below needs a run that starts at block 0; without one, the search for
        // block 0's run would find nothing.
        EXPECT_TRUE(got.blocks == 0 || (!got.runs.empty() && got.runs.front().first == 0));
        std::size_t next_lost = 0;
        // Puts in the lost packets that belong before delivered block k. next_lost moves forward
        // only, so the entries must be sorted by their before field; one out of order stays
        // unconsumed and shows in the check after the loop.
        const auto lost_before = [&](std::size_t k) {
            for (; next_lost < got.lost.size() && got.lost[next_lost].before == k; ++next_lost)
                for (std::uint64_t i = 0; i < got.lost[next_lost].count; ++i) {
                    run.delivered.emplace_back();
                    run.offsets.push_back(lost_offset);
                }
        };
        for (std::size_t k = 0; k < got.blocks; ++k) {
            lost_before(k);
            // After align() the blocks are read back to back from the front of the buffer,
            // whatever gaps the stream had between them. Their position here therefore says
            // nothing about their stream offset, which comes from the runs.
            run.delivered.emplace_back(buffer.begin() + static_cast<std::ptrdiff_t>(k * block_bytes),
                                       buffer.begin() + static_cast<std::ptrdiff_t>((k + 1) * block_bytes));
            // Searching from the back finds the last run that starts at or before k. With runs
            // starting at blocks 0 and 6, block 7 belongs to the second and lies one block length
            // past that run's offset.
            const auto r = std::find_if(got.runs.rbegin(), got.runs.rend(), [&](const block_run &x) { return x.first <= k; });
            run.offsets.push_back(r->offset + (k - r->first) * block_bytes);
        }
        // Packets lost after the last delivered block carry before equal to the block count, which
        // the loop never reaches.
        lost_before(got.blocks);
        EXPECT_EQ(next_lost, got.lost.size()) << "lost runs out of order";
        run.events.insert(run.events.end(), got.events.begin(), got.events.end());
        // Overwritten by each call, as is bytes_skipped below, so the values after the last call
        // are the ones tested; the events are collected over all calls.
        run.partial = got.partial;
        run.bytes_skipped = sync.bytes_skipped();
        if (!end) {
            EXPECT_LE(buffer.size() - got.keep_from, sync.max_kept_bytes());
        }
        // The bytes from keep_from on move to the front, so the next piece continues them
        // directly.
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got.keep_from));
    }
    return run;
}

using kind = sync_event::kind;

struct damage_case {
    // Also steers the test: a name containing "destroyed", "uncorrectable" or "dropout" switches
    // off the comparison of block contents for that case.
    std::string name;
    payload kind_of_payload;
    std::function<void(received_stream &)> build;
    // Read as kind, stream offset, bytes skipped since the loss, and packets counted as lost. One
    // byte inserted in block 10 gives a loss at 10 B, then the phase at 11 B + 1 after B + 1
    // skipped bytes and one lost packet.
    std::vector<sync_event> events;  // expected; {} = none
};

std::vector<damage_case> damage_cases() {
    const std::uint64_t B = block_bytes;
    // Makes a build function that walks the blocks in order and hands the listed ones to damage,
    // the others to block(). The damage function must append both the stream bytes and the
    // expected entries for its block.
    const auto all_but = [](std::vector<std::size_t> hit, std::function<void(received_stream &, std::size_t)> damage) {
        return [hit, damage](received_stream &r) {
            for (std::size_t i = 0; i < blocks_sent; ++i)
                if (std::find(hit.begin(), hit.end(), i) != hit.end()) {
                    damage(r, i);
                } else {
                    r.block(i);
                }
        };
    };
    const auto insert_one = [](received_stream &r, std::size_t i) {
        r.hit(i, [](bytes &b) { b.insert(b.begin() + 50, 0x33); });
        r.lost_packet();
    };
    const auto delete_one = [](received_stream &r, std::size_t i) {
        r.hit(i, [](bytes &b) { b.erase(b.begin() + 50); });
        r.lost_packet();
    };
    // Keeps the first length bytes of the block, so the next one starts early: with 150, block 11
    // begins at 10 B + 150 instead of 11 B.
    const auto cut_to = [](std::size_t length) {
        return [length](received_stream &r, std::size_t i) {
            r.hit(i, [&](bytes &b) { b.resize(length); });
            r.lost_packet();
        };
    };
    // The length is unchanged, so the blocks after the zeros are still in phase, and the zeroed
    // block itself is expected out at its own offset.
    const auto zeros = [](received_stream &r, std::size_t i) { r.in_phase(i, [](bytes &b) { std::fill(b.begin(), b.end(), 0); }); };
    std::vector<damage_case> cases = {
        {"clean", payload::random, all_but({}, {}), {}},
        {"one byte inserted", payload::random, all_but({10}, insert_one),
         {{kind::lost, 10 * B}, {kind::found, 11 * B + 1, B + 1, 1}}},
        {"one byte deleted", payload::random, all_but({10}, delete_one),
         {{kind::lost, 10 * B}, {kind::found, 11 * B - 1, B - 1, 1}}},
        {"inserted then deleted", payload::random,
         all_but({10, 25}, [&](received_stream &r, std::size_t i) { i == 10 ? insert_one(r, i) : delete_one(r, i); }),
         {{kind::lost, 10 * B}, {kind::found, 11 * B + 1, B + 1, 1}, {kind::lost, 25 * B + 1}, {kind::found, 26 * B, B - 1, 1}}},
        {"byte between blocks", payload::random,
         [](received_stream &r) {
             for (std::size_t i = 0; i < blocks_sent; ++i) {
                 // The extra byte lies between two blocks and hits neither, so no lost packet is
                 // recorded and all 40 blocks must come out.
                 if (i == 10) r.junk(1);
                 r.block(i);
             }
         },
         {{kind::lost, 10 * B}, {kind::found, 10 * B + 1, 1}}},
        {"garbage run, taken for the two blocks it could hold", payload::random,
         [](received_stream &r) {
             for (std::size_t i = 0; i < blocks_sent; ++i) {
                 if (i == 10) {
                     // 500 bytes hold two blocks of 204, 408 bytes, with 92 left over, hence two
                     // lost packets before block 10 although no sent block was hit.
                     r.junk(500);
                     r.lost_packet();
                     r.lost_packet();
                 }
                 r.block(i);
             }
         },
         {{kind::lost, 10 * B}, {kind::found, 10 * B + 500, 500, 2}}},
        {"block cut to 150 bytes", payload::random, all_but({10}, cut_to(150)),
         {{kind::lost, 10 * B}, {kind::found, 10 * B + 150, 150, 1}}},
        {"leading garbage", payload::random,
         [](received_stream &r) {
             // Block 0 then starts at offset 5. The finder must report a loss at 0 and a regain at
             // 5, with no packet lost.
             r.junk(5);
             for (std::size_t i = 0; i < blocks_sent; ++i) r.block(i);
         },
         {{kind::lost, 0}, {kind::found, 5, 5}}},
        {"two blocks destroyed in phase are delivered", payload::random,
         [](received_stream &r) {
             for (std::size_t i = 0; i < blocks_sent; ++i) {
                 // Two bad blocks in a row must bring no event. The next case has three, and there
                 // a loss is expected at the first bad block and a regain that skips nothing.
                 if (i == 5 || i == 6) {
                     r.whole.push_back(i);  // delivered, damaged
                     r.offset_of.push_back(r.stream.size());
                     r.junk(block_bytes);
                 } else {
                     r.block(i);
                 }
             }
         },
         {}},
        {"three blocks destroyed in phase are delivered when the phase holds", payload::random,
         all_but({5, 6, 7}, [](received_stream &r, std::size_t i) { r.in_phase(i, [&](bytes &b) { b = random_bytes(block_bytes, r.random); }); }),
         {{kind::lost, 5 * B}, {kind::found, 8 * B, 0, 0}}},
        {"transport stream, one byte inserted", payload::transport, all_but({10}, insert_one),
         {{kind::lost, 10 * B}, {kind::found, 11 * B + 1, B + 1, 1}}},
        {"transport stream, block cut to 100 bytes", payload::transport, all_but({10}, cut_to(100)),
         {{kind::lost, 10 * B}, {kind::found, 10 * B + 100, 100, 1}}},
        {"transport stream, 150 bytes added inside a block", payload::transport,
         all_but({10},
                 [](received_stream &r, std::size_t i) {
                     // The block grows to B + 150 bytes, more than one block length, yet a single
                     // block was sent there and a single packet may be counted as lost.
                     r.hit(i, [&](bytes &b) {
                         const bytes more = random_bytes(150, r.random);
                         b.insert(b.begin() + 30, more.begin(), more.end());
                     });
                     r.lost_packet();
                 }),
         {{kind::lost, 10 * B}, {kind::found, 11 * B + 150, B + 150, 1}}},
        {"transport stream, a dropout of 6 blocks filled with zeros is delivered", payload::transport,
         all_but({10, 11, 12, 13, 14, 15}, zeros), {{kind::lost, 10 * B}, {kind::found, 16 * B, 0, 0}}},
        {"transport stream, a dropout of 34 blocks: the search keeps the last 32", payload::transport,
         [&](received_stream &r) {
             for (std::size_t i = 0; i < blocks_sent; ++i) {
                 // Blocks 4 to 37 are 34 blocks. The first two are expected as lost packets, 2 B
                 // bytes skipped, and the other 32 are delivered as zeros at their offsets.
                 if (i >= 4 && i < 38) {
                     if (i < 6) {
                         r.hit(i, [](bytes &b) { std::fill(b.begin(), b.end(), 0); });
                         r.lost_packet();
                     } else {
                         zeros(r, i);
                     }
                 } else {
                     r.block(i);
                 }
             }
         },
         {{kind::lost, 4 * B}, {kind::found, 38 * B, 2 * B, 2}}},
        {"stuffing, one byte inserted and one deleted", payload::stuffing,
         all_but({10, 25}, [&](received_stream &r, std::size_t i) { i == 10 ? insert_one(r, i) : delete_one(r, i); }),
         {{kind::lost, 10 * B}, {kind::found, 11 * B + 1, B + 1, 1}, {kind::lost, 25 * B + 1}, {kind::found, 26 * B, B - 1, 1}}},
        {"transport stream, a byte deleted, then the next block beyond reach with its sync byte hit: two lost",
         payload::transport,
         all_but({10, 11},
                 [&](received_stream &r, std::size_t i) {
                     if (i == 10) return delete_one(r, i);
                     // The block keeps its length, so block 12 starts at 12 B - 1. With the first
                     // byte not 0x47 and the rest random, nothing in block 11 marks the shifted
                     // phase, and the regain comes one block later.
                     r.hit(i, [&](bytes &b) { b = random_bytes(block_bytes, r.random); b[0] = 0x00; });
                     r.lost_packet();
                 }),
         {{kind::lost, 10 * B}, {kind::found, 12 * B - 1, 2 * B - 1, 2}}},
        {"transport stream, 50 bytes deleted across the end of a block: both blocks lost", payload::transport,
         all_but({10, 11},
                 [&](received_stream &r, std::size_t i) {
                     // Block 10 loses its last 24 bytes and block 11 its first 26, together 50.
                     // The cast to void is needed because both arms of the conditional must have
                     // one type, and erase returns an iterator.
                     r.hit(i, [&](bytes &b) { i == 10 ? b.resize(180) : void(b.erase(b.begin(), b.begin() + 26)); });
                     r.lost_packet();
                 }),
         {{kind::lost, 10 * B}, {kind::found, 12 * B - 50, 2 * B - 50, 2}}},
        {"transport stream, uncorrectable blocks keep the phase", payload::transport,
         [](received_stream &r) {
             for (std::size_t i = 0; i < blocks_sent; ++i) {
                 if (i >= 5 && i < 12) {
                     r.whole.push_back(i);
                     r.offset_of.push_back(r.stream.size());
                     // Only the first byte, the sync byte, survives in seven blocks in a row. That
                     // must be enough to hold the phase: no event is expected, unlike for three
                     // destroyed blocks of random payload.
                     r.hit(i, [&](bytes &b) { std::fill(b.begin() + 1, b.end(), i == 9 ? 0x11 : 0x22); });
                 } else {
                     r.block(i);
                 }
             }
         },
         {}},
    };
    return cases;
}

TEST(BlockSync, DeliversExactlyTheBlocksNotHitAndReportsEachSlip) {
    for (const rs204_layout layout : {RS204_NATIVE, RS204_CONVENTIONAL}) {
        for (const damage_case &c : damage_cases()) {
            received_stream r;
            r.sent = encoded_blocks(layout, c.kind_of_payload);
            c.build(r);
            // The result must not depend on how the input is cut: the whole stream at once,
            // several blocks a piece, one byte more than a block so that the cuts wander through
            // the blocks, and far less than a block.
            for (const std::size_t chunk : {std::size_t{1} << 20, std::size_t{1000}, std::size_t{205}, std::size_t{7}}) {
                SCOPED_TRACE(c.name + ", layout " + std::to_string(layout) + ", pieces of " + std::to_string(chunk));
                const sync_run run = run_sync(r.stream, chunk, {layout, 3, true});
                // Fatal, since the loop below indexes both lists by k.
                ASSERT_EQ(run.delivered.size(), r.whole.size());
                for (std::size_t k = 0; k < r.whole.size(); ++k) {
                    EXPECT_EQ(run.offsets[k], r.offset_of[k]) << "block " << r.whole[k];
                    if (r.whole[k] == lost_index) continue;
                    // Blocks damaged in phase are delivered as received and cannot equal what was
                    // sent. The whole case is left out, its intact blocks too; their offsets are
                    // still compared above.
                    if (c.name.find("destroyed") == std::string::npos && c.name.find("uncorrectable") == std::string::npos &&
                        c.name.find("dropout") == std::string::npos) {
                        EXPECT_EQ(run.delivered[k], r.sent[r.whole[k]]) << "block " << r.whole[k];
                    }
                }
                EXPECT_EQ(run.events, c.events);
                EXPECT_FALSE(run.partial);
                // The totals are built from the events alone and must agree with the expected
                // events and with the finder's own count of skipped bytes, so the two ways of
                // counting cannot drift apart.
                sync_counts counted;
                counted.count(run.events);
                EXPECT_EQ(counted.losses, static_cast<std::uint64_t>(std::count_if(
                                              c.events.begin(), c.events.end(), [](const sync_event &e) { return e.what == kind::lost; })));
                EXPECT_EQ(counted.bytes_skipped, run.bytes_skipped);
            }
        }
    }
}

// Every slip shorter than a block in a transport stream, at offsets all through block 10 and
// across its end into block 11: the packets out (delivered blocks and lost packets) are exactly
// the blocks sent, the blocks not hit come out whole in order, and a lost packet stands in for
// each block hit.  A deletion from a block's first byte and an insertion between two blocks leave
// the same bytes; up to 101 bytes both are counted right (beyond, the picture is taken for the
// smaller slip); inserted bytes where a block should start that hold 0x47 there look like a block
// hit (1 in 256 of random ones), and an insertion
// inside a block's 4-byte header like a deletion across the block's start (one packet more).
struct slip_case {
    bool deletion;
    std::size_t length, offset;  // bytes, at this offset of block 10 (deletions run on into 11)
};

// Two sweeps for each kind of slip: each length from 1 to 203 at nine offsets, and each offset at
// five lengths. That is 1827 + 1020 cases a kind, a few of them twice, instead of the full grid of
// over 40,000.
std::vector<slip_case> slips_shorter_than_a_block() {
    std::vector<slip_case> cases;
    const std::size_t some_offsets[] = {0, 1, 2, 50, 101, 150, 180, 202, 203};
    const std::size_t some_lengths[] = {1, 50, 101, 150, 203};
    for (const bool deletion : {true, false}) {
        for (std::size_t length = 1; length < block_bytes; ++length)
            for (const std::size_t offset : some_offsets) cases.push_back({deletion, length, offset});
        for (const std::size_t length : some_lengths)
            for (std::size_t offset = 0; offset < block_bytes; ++offset) cases.push_back({deletion, length, offset});
    }
    return cases;
}

TEST(BlockSync, EverySlipShorterThanABlockKeepsOnePacketPerBlockSent) {
    constexpr std::size_t at = 10;
    for (const rs204_layout layout : {RS204_NATIVE, RS204_CONVENTIONAL}) {
        const std::vector<bytes> sent = encoded_blocks(layout, payload::transport);
        bytes clean;
        for (const bytes &b : sent) clean.insert(clean.end(), b.begin(), b.end());
        // One generator serves all cases of a layout, so the bytes an insertion gets depend on the
        // insertions run before it. Adding or skipping cases changes the later ones.
        std::mt19937 random(13);
        for (const slip_case &c : slips_shorter_than_a_block()) {
            // The pictures of the other kind, taken for it: see above.  A slip in the last 8 bytes
            // of block 10 (which then decodes, corrected) is one at block 11's first byte.
            const bool from_a_first_byte = c.offset == 0 || c.offset + 8 >= block_bytes;
            // Deleting 150 bytes from a block's start leaves 54 before the next block, just as 54
            // bytes inserted between two blocks would. At 102 both readings are equally long; that
            // length is tested as a deletion and skipped as an insertion.
            if (from_a_first_byte && c.length > (c.deletion ? 102u : 101u)) continue;
            // Offset 0 stays in, because there the bytes fall between two blocks and hit none.
            if (!c.deletion && c.offset > 0 && c.offset < 4) continue;
            bytes stream = clean;
            const auto from = stream.begin() + static_cast<std::ptrdiff_t>(at * block_bytes + c.offset);
            std::vector<std::size_t> hit;
            if (c.deletion) {
                stream.erase(from, from + static_cast<std::ptrdiff_t>(c.length));
                hit = {at};
                // Deleting 50 bytes at offset 180 reaches 230, so 26 bytes of block 11 go too. A
                // deletion that ends exactly at 204 leaves block 11 whole.
                if (c.offset + c.length > block_bytes) hit.push_back(at + 1);
            } else {
                bytes more = random_bytes(c.length, random);
                std::replace(more.begin(), more.end(), std::uint8_t{0x47}, std::uint8_t{0x33});  // see above
                stream.insert(from, more.begin(), more.end());
                hit = {at};  // (when at a block's start, none: nothing may be lost)
                if (c.offset == 0) hit.clear();
            }
            SCOPED_TRACE(std::string(c.deletion ? "deleted " : "inserted ") + std::to_string(c.length) +
                         " bytes at offset " + std::to_string(c.offset) + ", layout " + std::to_string(layout));
            const sync_run run = run_sync(stream, 1000, {layout, 3, true});
            // With as many packets out as blocks sent, output position k stands for sent block k,
            // which the checks below rely on.
            ASSERT_EQ(run.delivered.size(), blocks_sent);
            std::size_t lost = 0;
            for (std::size_t k = 0; k < blocks_sent; ++k) {
                if (run.offsets[k] == lost_offset) {
                    ++lost;
                    // (a block the slip grazed may decode, corrected, and the next go instead)
                    EXPECT_TRUE(!hit.empty() && k >= hit.front() && k <= hit.back() + 1) << "block " << k;
                } else {  // whole, or grazed and corrected by the caller's decoder
                    bytes packet(packet_bytes);
                    EXPECT_GE(rs204_decode(layout, packet.data(), run.delivered[k].data()), 0) << "block " << k;
                    // Compares the decoded packet with the first packet_bytes of the sent block,
                    // which hold the packet itself in both layouts.
                    EXPECT_TRUE(std::equal(packet.begin(), packet.end(), sent[k].begin())) << "block " << k;
                }
            }
            // An upper bound, not an equality: a grazed block may still be corrected. For bytes
            // inserted between blocks hit is empty, so no loss at all is allowed.
            EXPECT_LE(lost, hit.size());
        }
    }
}

TEST(BlockSync, TheEndOfTheInput) {
    const std::vector<bytes> sent = encoded_blocks(RS204_NATIVE, payload::random);
    std::mt19937 random(3);
    bytes whole;
    for (const bytes &b : sent) whole.insert(whole.end(), b.begin(), b.end());
    const std::uint64_t end_of_blocks = whole.size();

    // An in-phase tail shorter than a block is reported, and left at keep_from.
    bytes tail = whole;
    tail.insert(tail.end(), sent[0].begin(), sent[0].begin() + 100);
    // In pieces of 4096 the last call brings 68 bytes, and the other 32 of the tail were kept from
    // the call before. The partial block must count all 100.
    sync_run run = run_sync(tail, 4096, {});
    EXPECT_EQ(run.delivered.size(), blocks_sent);
    EXPECT_EQ(run.partial, (partial_block{end_of_blocks, 100}));

    // Junk of three blocks and more at the end: lost, never found, every byte counted, and taken
    // for the packets it could hold.
    bytes junk = whole;
    const bytes noise = random_bytes(700, random);
    junk.insert(junk.end(), noise.begin(), noise.end());
    run = run_sync(junk, 4096, {});
    // 700 bytes hold three blocks of 204, 612 bytes, with 88 left over. The three extra entries
    // are lost packets, not data.
    EXPECT_EQ(run.delivered.size(), blocks_sent + 3);
    EXPECT_EQ(run.events, (std::vector<sync_event>{{kind::lost, end_of_blocks},
                                                   {kind::ended_unsynced, end_of_blocks, 700, 3}}));
    EXPECT_EQ(run.bytes_skipped, 700u);
    EXPECT_FALSE(run.partial);

    // Empty buffers, with and without resync, and the end given with nothing new.
    for (const bool resync : {true, false}) {
        block_sync sync({RS204_NATIVE, 3, resync});
        bytes nothing;
        EXPECT_EQ(sync.align(nothing, false).blocks, 0u);
        const aligned_blocks got = sync.align(nothing, true);
        EXPECT_EQ(got.blocks, 0u);
        EXPECT_TRUE(got.events.empty());
        EXPECT_FALSE(got.partial);
        // Giving the end is final: a further call must throw even when it brings no bytes.
        EXPECT_THROW(sync.align(nothing, true), std::logic_error);
    }
}

TEST(BlockSync, WithoutResyncEveryBlockAtPhaseZeroIsDelivered) {
    received_stream r;
    r.sent = encoded_blocks(RS204_NATIVE, payload::random);
    for (std::size_t i = 0; i < blocks_sent; ++i)
        i == 10 ? r.hit(i, [](bytes &b) { b.insert(b.begin(), 0x00); }) : r.block(i);
    // The stream is 40 blocks and one byte long. Without resync it is cut at multiples of the
    // block length, so 40 blocks come out, those from block 10 on shifted by a byte, and the last
    // byte is left as the partial block.
    const sync_run run = run_sync(r.stream, 999, {RS204_NATIVE, 3, false});
    EXPECT_EQ(run.delivered.size(), blocks_sent);
    EXPECT_TRUE(run.events.empty());
    EXPECT_EQ(run.partial, (partial_block{blocks_sent * block_bytes, 1}));
}

TEST(BlockSync, TellsPacketsFromBlocks) {
    std::mt19937 random(5);
    bytes packets = random_bytes(10 * packet_bytes, random);
    for (std::size_t i = 0; i < packets.size(); i += packet_bytes) packets[i] = 0x47;
    EXPECT_TRUE(looks_like_packets(packets));
    // Each of the three packets has its 0x47 in place, so it is the short length alone that must
    // make the answer no.
    EXPECT_FALSE(looks_like_packets(std::span(packets).first(3 * packet_bytes)));  // too few to tell
    bytes blocks;
    for (const bytes &b : encoded_blocks(RS204_NATIVE, payload::transport)) blocks.insert(blocks.end(), b.begin(), b.end());
    // Here the 0x47 bytes stand a block length apart, not a packet length, so the data must not
    // pass for bare packets.
    EXPECT_FALSE(looks_like_packets(blocks));
    EXPECT_FALSE(looks_like_packets(random_bytes(4000, random)));
}

}  // namespace
