// SPDX-License-Identifier: MIT
// Every input source the tool can open gives the same records of the same file, the same partial
// tail with its bytes, and counts every input byte once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "aligned_source.h"
#include "mapped_source.h"
#include "rs204/rs204.h"

namespace {

using namespace rs204::cli;

constexpr std::size_t block = RS204_BLOCK_BYTES, packet = RS204_PACKET_BYTES;

// A temporary file holding `bytes`, open for reading.
class temporary_file {
  public:
    // The sources read the descriptor directly, past stdio: the flush moves the buffered bytes
    // into the file, and the rewind puts the shared offset back to 0, where read() starts.
    explicit temporary_file(const std::vector<std::uint8_t> &bytes) : file_(std::tmpfile()) {
        std::fwrite(bytes.data(), 1, bytes.size(), file_);
        std::fflush(file_);
        std::rewind(file_);
    }
    // Closing also deletes the file and ends the descriptor given out by fd(), so the object has
    // to outlive any source reading from it.
    ~temporary_file() { std::fclose(file_); }
    int fd() const { return ::fileno(file_); }

  private:
    std::FILE *file_;
};

// Whole-file reads at the descriptor's offset, in pieces of at most 1000 bytes.
read_function reads_of(int fd) {
    // Gives the number of bytes read, 0 at the end of the file, or the negated errno. The cap of
    // 1000 is no multiple of 204 (four blocks and 184 bytes), so blocks are split across reads and
    // the source has to join them.
    return [fd](std::uint8_t *buffer, std::size_t capacity) -> std::ptrdiff_t {
        const ssize_t got = ::read(fd, buffer, std::min<std::size_t>(capacity, 1000));
        return got < 0 ? -errno : got;
    };
}

// A way to open a source, under one signature for all of them: each entry of the table ignores the
// arguments it has no use for. The name only labels failures.
struct opened {
    const char *name;
    std::function<std::unique_ptr<input_source>(int fd, std::uint64_t size, interleaving &)> open;
};

const rs204::stream::sync_options sync{RS204_NATIVE, 3, true};
const opened sources[] = {
    {"mapped", [](int fd, std::uint64_t size, interleaving &) { return std::make_unique<mapped_source>(fd, size, block, std::nullopt); }},
    {"mapped, phase kept", [](int fd, std::uint64_t size, interleaving &) { return std::make_unique<mapped_source>(fd, size, block, sync); }},
    {"mapped, phase kept, scouted",
     [](int fd, std::uint64_t size, interleaving &) { return std::make_unique<mapped_source>(fd, size, block, sync, rs204::stream::erasure_lookup{}, 2); }},
    {"aligned", [](int fd, std::uint64_t, interleaving &) { return std::make_unique<aligned_source>(sync, reads_of(fd)); }},
    {"plain", [](int fd, std::uint64_t, interleaving &i) { return std::make_unique<plain_source>(block, reads_of(fd), i); }},
};

TEST(InputSource, EverySourceGivesTheSameBlocksPartialTailAndByteCount) {
    // At 40 records per batch, 300 blocks make seven full batches and one of 20, and the 77 bytes
    // after them are too few for a block.
    const std::size_t blocks = 300, tail = 77;
    std::vector<std::uint8_t> packets(blocks * packet, 0x21), input(blocks * block + tail);
    for (std::size_t i = 0; i < blocks; ++i) {
        packets[i * packet] = 0x47;
        packets[i * packet + 1] = static_cast<std::uint8_t>(i);
    }
    rs204_encode_many(RS204_NATIVE, input.data(), packets.data(), blocks);
    // The tail repeats the start of block 0, sync byte included, so it looks like a further block
    // in phase that was cut short.
    std::memcpy(input.data() + blocks * block, input.data(), tail);

    for (const opened &o : sources) {
        temporary_file file(input);
        // Passed to the plain source by reference, so it is declared before the source and
        // destroyed after it. The same order holds for the file.
        interleaving none(command::check, false, RS204_NATIVE);
        const std::unique_ptr<input_source> source = o.open(file.fd(), input.size(), none);
        std::vector<std::uint8_t> got;
        // The pipeline takes three steps: fill a batch from the source, work on it (nothing to do
        // here), and consume it. Two workers run, yet the comparison below needs the batches to be
        // consumed in input order.
        const pipeline_result result = run_pipeline(
            {.input_record_bytes = block, .output_record_bytes = 0, .records_per_batch = 40, .workers = 2},
            [&](batch &b) { return source->fill(b); }, [](batch &) {},
            [&](batch &b) {
                // The records are copied out before the batch is released, as its bytes are the
                // source's to take back from then on.
                got.insert(got.end(), b.data, b.data + b.records * block);
                source->release(b);
                return 0;
            });
        EXPECT_EQ(result.totals.records, blocks) << o.name;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), input.begin()) && got.size() == blocks * block) << o.name;
        // Has to hold before the optional is dereferenced, hence an assertion that ends the test.
        ASSERT_TRUE(source->partial()) << o.name;
        // The offset and length of the cut record: 300 * 204 = 61200 and 77.
        EXPECT_EQ(*source->partial(), (partial_record{blocks * block, tail})) << o.name;
        const std::span<const std::uint8_t> leftover = source->leftover();
        EXPECT_TRUE(std::equal(leftover.begin(), leftover.end(), input.begin(), input.begin() + tail) &&
                    leftover.size() == tail)
            << o.name;
        // The tail counts as read, not as skipped: 61277 bytes in all.
        EXPECT_EQ(source->bytes_read(), input.size()) << o.name;
        EXPECT_EQ(source->bytes_skipped(), 0u) << o.name;
        EXPECT_EQ(source->error_code(), 0) << o.name;
    }
}

// The scouts spare the phase finder its reading, never its decisions: over chunks, slips, a
// broken sync byte and garbage, the same blocks at the same offsets and the same events.
TEST(InputSource, ScoutedMappedSourceDecidesAsTheUnscoutedOne) {
    const std::size_t blocks = 12000;
    std::vector<std::uint8_t> packets(blocks * packet, 0x21), clean(blocks * block);
    for (std::size_t i = 0; i < blocks; ++i) {
        packets[i * packet] = 0x47;
        // The block number in two bytes: one would repeat after 256 blocks, and a block taken from
        // the wrong place could then pass for the right one.
        packets[i * packet + 1] = static_cast<std::uint8_t>(i);
        packets[i * packet + 2] = static_cast<std::uint8_t>(i >> 8);
    }
    rs204_encode_many(RS204_NATIVE, clean.data(), packets.data(), blocks);
    // 100 bytes of a cut block and 1000 of garbage move the following blocks by 1100 bytes, which
    // is five blocks and 80 bytes: the new phase is 80.
    std::vector<std::uint8_t> input(clean.begin(), clean.begin() + 5000 * block + 100);      // cut inside a block,
    input.insert(input.end(), 1000, 0x00);                                                   // garbage,
    input.insert(input.end(), clean.begin() + 5100 * block, clean.begin() + 9000 * block);  // then in phase again
    input[7000 * block] = 0x46;                                                              // a sync byte broken
    // Dropping the first 5 bytes of block 9000 leaves 199 of it, so the blocks from 9001 on lie at
    // phase 75 instead of 80.
    input.insert(input.end(), clean.begin() + 9000 * block + 5, clean.end());                // and a second slip

    // Everything the two readings are compared by: the blocks, where they came from, and the
    // losses and regains of the phase.
    struct taken {
        std::vector<std::uint8_t> bytes;
        std::vector<rs204::stream::block_run> runs;
        std::vector<rs204::stream::sync_event> events;
    };
    // Each call has its own file and source, so the number of scouts is the only difference
    // between two readings.
    const auto take = [&](std::size_t scouts) {
        temporary_file file(input);
        mapped_source source(file.fd(), input.size(), block, sync, {}, scouts);
        taken got;
        run_pipeline(
            {.input_record_bytes = block, .output_record_bytes = 0, .records_per_batch = 1000, .workers = 2},
            [&](batch &b) { return source.fill(b); }, [](batch &) {},
            [&](batch &b) {
                // A run's first block is counted from the start of its batch. Adding the blocks
                // taken so far numbers it over the whole stream: after 1000 blocks, a run starting
                // at 0 becomes 1000. This has to come before the batch's own bytes are appended,
                // or the numbers would be too high by b.records.
                for (const rs204::stream::block_run &r : b.runs)
                    got.runs.push_back({r.first + got.bytes.size() / block, r.offset});
                got.bytes.insert(got.bytes.end(), b.data, b.data + b.records * block);
                got.events.insert(got.events.end(), b.events.begin(), b.events.end());
                source.release(b);
                return 0;
            });
        return got;
    };
    const taken plain = take(0), scouted = take(3);
    // Makes sure that the input does upset the phase; without any events the comparisons below
    // would prove little.
    EXPECT_EQ(plain.events.size(), 4u);  // two losses, two regains
    EXPECT_EQ(scouted.events, plain.events);
    EXPECT_EQ(scouted.runs, plain.runs);
    EXPECT_TRUE(scouted.bytes == plain.bytes);
}

}  // namespace
