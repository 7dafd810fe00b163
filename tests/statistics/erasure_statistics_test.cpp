// SPDX-License-Identifier: MIT
// Decoding with erasures measured against the theory of the code.  Seeded and deterministic, like
// the error statistics: native-layout blocks of random data through rs204_decode_many_erasures.
//
// With e flagged bytes the unflagged ones form the code punctured there: MDS, length n' = 204 - e,
// k = 188, distance d' = 17 - e.  The decoder claims a decoding exactly when the unflagged bytes
// lie within t = floor((16 - e) / 2) of a codeword of it, that is e + 2f <= 16 for the f unflagged
// bytes it changes.  So:
//   * erasures alone: a block fails exactly when more than 16 bytes are flagged, and it is never
//     miscorrected; with each byte flagged with probability q, P(fail) = P(Bin(204, q) > 16);
//   * erasures and errors: a block fails exactly when e + 2f > 16, P(fail) is the sum of
//     Bin(204, q)(e) Bin(204 - e, p)(f) over those (e, f);
//   * just beyond reach, f = t + 1 changed bytes: as for nine changes without erasures, a weight-f
//     error is miscorrected exactly when it agrees on f positions with a codeword of weight
//     f + t.  For e even, d' = 2t + 1 = f + t, and A_d' = C(n', d') 255 gives
//       P_E(e) = C(n' - f, t) / 255^t
//     (1 for e = 16: sixteen flags always give a codeword); for e odd, d' = 2t + 2 > f + t and no
//     such codeword exists: P_E(e) = 0.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "rs204/rs204.h"
#include "statistics_support.h"

namespace {

using namespace statistics_test;

constexpr std::size_t PACKET = RS204_PACKET_BYTES;
constexpr std::size_t BLOCK = RS204_BLOCK_BYTES;
constexpr std::size_t CHUNK = 5'000;
constexpr uint64_t SEED = 0xE7A5ED204ULL;

// The channel of one set: each byte flagged with probability erasure_rate (and given a random
// value, which may be the right one), each other byte changed with probability error_rate; or,
// when fixed, exactly `erased` flagged and `changed` changed bytes at random distinct positions.
struct channel {
    double erasure_rate = 0, error_rate = 0;
    bool fixed = false;
    int erased = 0, changed = 0;
};

enum class counter {
    blocks,
    within_reach,  // e + 2f <= 16
    restored,      // the packet sent, with the count of bytes that differ
    uncorrectable,
    miscorrected,        // a claim with other data
    wrong_status,        // the packet sent, but another count
    not_in_reach_claim,  // a claim that is no codeword within reach of the block
    within_not_restored,
    beyond_restored,
    COUNTERS
};
using tally = statistics_test::tally<counter>;
uint64_t failed(const tally &t) { return t[counter::uncorrectable] + t[counter::miscorrected]; }

struct chunk_buffers {
    std::vector<uint8_t> packets = std::vector<uint8_t>(CHUNK * PACKET);
    std::vector<uint8_t> sent = std::vector<uint8_t>(CHUNK * BLOCK);
    std::vector<uint8_t> received = std::vector<uint8_t>(CHUNK * BLOCK);
    std::vector<uint8_t> flags = std::vector<uint8_t>(CHUNK * BLOCK);
    std::vector<uint8_t> decoded = std::vector<uint8_t>(CHUNK * PACKET);
    std::vector<int8_t> status = std::vector<int8_t>(CHUNK);
    std::vector<uint16_t> reach = std::vector<uint16_t>(CHUNK);  // e + 2f
    std::array<uint8_t, BLOCK> shuffle{};
    std::array<uint8_t, BLOCK> reencoded{};
};

// A uniform double in [0, 1) from 53 bits.
double uniform(splitmix64 &random) { return static_cast<double>(random.next() >> 11) * 0x1.0p-53; }

void damage(const channel &ch, splitmix64 &random, uint8_t *block, uint8_t *flags, chunk_buffers &buf, uint16_t &reach) {
    int e = 0, f = 0;
    std::memset(flags, 0, BLOCK);
    if (ch.fixed) {
        for (std::size_t b = 0; b < BLOCK; b++) buf.shuffle[b] = static_cast<uint8_t>(b);
        for (int c = 0; c < ch.erased + ch.changed; c++) {  // partial Fisher-Yates: distinct bytes
            const uint32_t pick = static_cast<uint32_t>(c) + random.below(static_cast<uint32_t>(BLOCK) - static_cast<uint32_t>(c));
            std::swap(buf.shuffle[static_cast<std::size_t>(c)], buf.shuffle[pick]);
            const uint8_t b = buf.shuffle[static_cast<std::size_t>(c)];
            if (c < ch.erased) {
                flags[b] = 1;
                block[b] = static_cast<uint8_t>(random.next());
            } else {
                block[b] ^= static_cast<uint8_t>(1 + random.below(255));
            }
        }
        e = ch.erased;
        f = ch.changed;
    } else {
        for (std::size_t b = 0; b < BLOCK; b++) {
            if (uniform(random) < ch.erasure_rate) {
                flags[b] = 1;
                block[b] = static_cast<uint8_t>(random.next());
                e++;
            } else if (ch.error_rate > 0 && uniform(random) < ch.error_rate) {
                block[b] ^= static_cast<uint8_t>(1 + random.below(255));
                f++;
            }
        }
    }
    reach = static_cast<uint16_t>(e + 2 * f);
}

void run_chunk(uint64_t set_seed, std::size_t chunk, const channel &ch, chunk_buffers &buf, tally &t) {
    splitmix64 random{set_seed ^ (0xC0FFEEULL * (chunk + 1))};
    fill_random(random, buf.packets.data(), CHUNK * PACKET);
    rs204_encode_many(RS204_NATIVE, buf.sent.data(), buf.packets.data(), CHUNK);
    buf.received = buf.sent;
    for (std::size_t i = 0; i < CHUNK; i++)
        damage(ch, random, &buf.received[i * BLOCK], &buf.flags[i * BLOCK], buf, buf.reach[i]);
    rs204_decode_many_erasures(RS204_NATIVE, buf.decoded.data(), buf.received.data(), buf.flags.data(), CHUNK,
                               buf.status.data());

    for (std::size_t i = 0; i < CHUNK; i++) {
        const int status = buf.status[i];
        const uint8_t *received = &buf.received[i * BLOCK];
        const uint8_t *flags = &buf.flags[i * BLOCK];
        const bool within = buf.reach[i] <= 16;
        const bool same_data = std::memcmp(&buf.decoded[i * PACKET], &buf.packets[i * PACKET], PACKET) == 0;
        int differing = 0, flagged = 0;
        for (std::size_t b = 0; b < BLOCK; b++) {
            differing += received[b] != buf.sent[i * BLOCK + b];
            flagged += flags[b] != 0;
        }
        t[counter::blocks]++;
        t[counter::within_reach] += within;
        if (status < 0) {
            t[counter::uncorrectable]++;
        } else {
            if (same_data && status == differing)
                t[counter::restored]++;
            else if (same_data)
                t[counter::wrong_status]++;
            else
                t[counter::miscorrected]++;
            rs204_encode(RS204_NATIVE, buf.reencoded.data(), &buf.decoded[i * PACKET]);
            int distance = 0, unflagged = 0;
            for (std::size_t b = 0; b < BLOCK; b++) {
                distance += buf.reencoded[b] != received[b];
                unflagged += buf.reencoded[b] != received[b] && flags[b] == 0;
            }
            if (distance != status || flagged + 2 * unflagged > 16) t[counter::not_in_reach_claim]++;
        }
        const bool restored = status >= 0 && same_data;
        t[counter::within_not_restored] += within && !restored;
        t[counter::beyond_restored] += !within && restored;
    }
}

tally run_set(uint64_t set_id, const channel &ch, std::size_t blocks) {
    const uint64_t set_seed = splitmix64{SEED + set_id}.next();
    return run_chunks<tally, chunk_buffers>(blocks / CHUNK, [&](std::size_t c, chunk_buffers &buf, tally &t) {
        run_chunk(set_seed, c, ch, buf, t);
    });
}

void print_tally(const char *title, const tally &t) {
    std::printf("%s  [engine: %s]\n", title, rs204_implementation());
    std::printf(
        "  blocks %llu (%llu within reach): restored %llu, uncorrectable %llu, miscorrected %llu, "
        "wrong status %llu, claims out of reach %llu\n",
        static_cast<unsigned long long>(t[counter::blocks]), static_cast<unsigned long long>(t[counter::within_reach]),
        static_cast<unsigned long long>(t[counter::restored]),
        static_cast<unsigned long long>(t[counter::uncorrectable]),
        static_cast<unsigned long long>(t[counter::miscorrected]),
        static_cast<unsigned long long>(t[counter::wrong_status]),
        static_cast<unsigned long long>(t[counter::not_in_reach_claim]));
}

// What holds in every set: within reach the block comes back, beyond it never; every claim is a
// codeword within reach; the status counts the bytes changed.
void expect_the_decoder_does_what_the_code_allows(const tally &t) {
    EXPECT_EQ(t[counter::within_not_restored], 0u);
    EXPECT_EQ(t[counter::beyond_restored], 0u);
    EXPECT_EQ(t[counter::not_in_reach_claim], 0u);
    EXPECT_EQ(t[counter::wrong_status], 0u);
    EXPECT_EQ(t[counter::restored], t[counter::within_reach]);
    EXPECT_EQ(failed(t), t[counter::blocks] - t[counter::within_reach]);
}

// ---- theory ----------------------------------------------------------------------------------
double binomial_pmf(int n, int k, double p) {
    return std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) + k * std::log(p) +
                    (n - k) * std::log1p(-p));
}

// P(e + 2f > 16) with e ~ Bin(204, q) and f ~ Bin(204 - e, p).
double failure_probability(double q, double p) {
    double within = 0;
    for (int e = 0; e <= 16; e++) {
        double errors = 0;
        for (int f = 0; e + 2 * f <= 16; f++) errors += p > 0 ? binomial_pmf(204 - e, f, p) : (f == 0 ? 1.0 : 0.0);
        within += binomial_pmf(204, e, q) * errors;
    }
    return 1 - within;
}

double just_beyond_miscorrection(int e) {
    if (e % 2 != 0) return 0;
    const int t = (16 - e) / 2, f = t + 1;
    return binomial(204 - e - f, t) / std::pow(255.0, t);
}

TEST(DecoderErasureStatistics, TheoryMatchesTheFiguresOfTheCode) {
    EXPECT_NEAR(failure_probability(0.05, 0), 2.81114e-2, 0.00001e-2);
    EXPECT_NEAR(failure_probability(0.03, 0.01), 5.02449e-2, 0.00001e-2);
    EXPECT_NEAR(just_beyond_miscorrection(0), 2.5076e-6, 0.0001e-6);  // nine changes, no erasures
    EXPECT_NEAR(just_beyond_miscorrection(14), 188.0 / 255, 1e-12);
    EXPECT_EQ(just_beyond_miscorrection(16), 1.0);
    EXPECT_EQ(just_beyond_miscorrection(7), 0.0);
}

TEST(DecoderErasureStatistics, ErasuresAloneFailExactlyBeyondSixteenAtTheBinomialRate) {
    constexpr std::size_t blocks = 4'000'000;
    const channel ch{0.05, 0, false, 0, 0};
    const tally t = run_set(1, ch, blocks);
    print_tally("each byte erased with probability 0.05", t);
    expect_poisson("failed (more than 16 erased)", failed(t), failure_probability(ch.erasure_rate, 0), blocks);
    expect_the_decoder_does_what_the_code_allows(t);
    EXPECT_EQ(t[counter::miscorrected], 0u);
}

TEST(DecoderErasureStatistics, ErasuresAndErrorsFailExactlyBeyondReachAtTheBinomialRate) {
    constexpr std::size_t blocks = 4'000'000;
    const channel ch{0.03, 0.01, false, 0, 0};
    const tally t = run_set(2, ch, blocks);
    print_tally("each byte erased with probability 0.03, each other one changed with probability 0.01", t);
    expect_poisson("failed (e + 2f > 16)", failed(t), failure_probability(ch.erasure_rate, ch.error_rate), blocks);
    std::printf("  of the failures, miscorrected %llu\n", static_cast<unsigned long long>(t[counter::miscorrected]));
    expect_the_decoder_does_what_the_code_allows(t);
}

TEST(DecoderErasureStatistics, JustBeyondReachMiscorrectAtTheRateOfThePuncturedCode) {
    constexpr std::size_t blocks = 500'000;
    for (int e = 1; e <= 16; e++) {
        const int f = (16 - e) / 2 + 1;
        const tally t = run_set(100 + static_cast<uint64_t>(e), channel{0, 0, true, e, f}, blocks);
        char title[96];
        std::snprintf(title, sizeof title, "%d erased and %d changed bytes", e, f);
        print_tally(title, t);
        expect_poisson("miscorrected", t[counter::miscorrected], just_beyond_miscorrection(e), blocks);
        expect_the_decoder_does_what_the_code_allows(t);
    }
}

}  // namespace
