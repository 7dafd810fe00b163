// SPDX-License-Identifier: MIT
// The test channel of `rs204 corrupt` and `rs204 curve`: byte errors in 204-byte blocks.
//
// Every block draws from its own generator, seeded from (seed, block number), so the result
// depends only on the seed and the input, never on threads or batch boundaries.  An injected error
// replaces a byte with a different value (the original XOR a random non-zero byte), so a byte
// error rate p changes each byte with probability exactly p.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "rs204/rs204.h"

namespace rs204::channel {

// splitmix64: small, fast, and good enough for test channels.
class random_bits {
  public:
    explicit random_bits(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    std::uint64_t below(std::uint64_t bound);  // uniform in 0 .. bound - 1, bound > 0
    double unit();                             // uniform in [0, 1)

  private:
    std::uint64_t state_;
};

// The generator of block number `block` under `seed`.
random_bits block_random(std::uint64_t seed, std::uint64_t block);

struct channel_config {
    // mode::awgn: the blocks' soft bits (awgn_channel.h) at ebn0_db instead of changed bytes.
    enum class mode { rate, per_block, awgn } kind = mode::rate;
    double rate = 0;            // mode::rate: the byte error rate, 0 .. 1
    std::size_t per_block = 0;  // mode::per_block: bytes changed in each block, 0 .. 204
    std::size_t burst = 1;      // errors come in runs of this many consecutive bytes
    std::uint64_t seed = 0;
    double erasure_rate = 0;    // each byte erased (given a random value and flagged) with this
                                // probability, 0 .. 1, after the errors and with its own draws
    double ebn0_db = 0;         // mode::awgn: Eb/N0 per information bit, in dB
};

struct injection {
    std::uint64_t bytes = 0;   // bytes changed
    std::uint64_t runs = 0;    // runs of consecutive changed bytes started
    std::uint64_t blocks = 0;  // blocks with at least one changed byte
    std::uint64_t erased = 0;  // bytes erased (flagged; some keep their value by chance)
    void add(const injection &other) {
        bytes += other.bytes;
        erased += other.erased;
        runs += other.runs;
        blocks += other.blocks;
    }
};

// Changes bytes of one 204-byte block, number `index` in the stream.
//   rate:      each byte starts a run with probability rate / burst; a run covers burst bytes and
//              goes on into the next block (block index + 1 redraws this block's run starts to
//              know it, so any batching gives the same stream); overlapping runs merge (so the
//              realised rate is slightly below rate for long bursts, and is reported).  A run is
//              counted in `runs` of the block where it starts.
//   per_block: exactly per_block bytes change, in ceil(per_block / burst) runs that do not overlap
//              (the last one shorter), placed uniformly at random.
injection corrupt_block(const channel_config &config, std::uint64_t index, std::span<std::uint8_t, RS204_BLOCK_BYTES> block);

// The erasure channel on the same block: each byte erased with probability erasure_rate, given a
// uniformly random value and flagged (flags[i] = 1, else 0).  Its draws are its own, so adding
// erasures leaves the errors of a seed as they were; an erased byte replaces whatever the error
// channel left there.  Returns the bytes erased.
std::uint64_t erase_block(const channel_config &config, std::uint64_t index, std::span<std::uint8_t, RS204_BLOCK_BYTES> block,
                          std::span<std::uint8_t, RS204_BLOCK_BYTES> flags);

}  // namespace rs204::channel
