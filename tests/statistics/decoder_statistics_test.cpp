// SPDX-License-Identifier: MIT
// The decoder measured against the theory of the code.  Seeded and deterministic: the same counts
// on every machine and for any number of threads (work is cut into fixed chunks, each with its
// own seed).  Each set is 10^7 native-layout blocks of random data through rs204_decode_many.
//
// The code is MDS with n = 204, k = 188, d = 17, q = 256; the decoder corrects up to t = 8 changed
// bytes and refuses any decoding with a root in the zero positions, so it decodes a word exactly
// when the word lies within distance 8 of a codeword of the shortened code.
//
// Nine changed bytes.  A weight-9 error e is miscorrected exactly when e lies within distance 8
// of a non-zero codeword c.  Then wt(c) <= 9 + 8 = 17 = d, so wt(c) = 17 and e agrees with c on 9
// of c's 17 non-zero positions and is zero on the other 8.  Conversely each such (c, 9 positions)
// gives one e.  An MDS code has A_17 = C(204,17)(q-1) codewords of weight d, so
//   P_E(9) = A_17 C(17,9) / (C(204,9) (q-1)^9) = C(195,8) / 255^8 ~= 2.5076e-6
// using C(204,17) C(17,9) = C(204,9) C(195,8).
// Without the zero-position rule the decoder works in the full length-255 code, whose weight-17
// codewords may put up to 8 of their positions among the 51 zero positions: by the same count,
// sum over m of C(195, m-9) C(51, 17-m) = C(246, 8) (Vandermonde), so it would miscorrect
// C(246,8) / 255^8 ~= 1.658e-5 of these blocks.  The difference, (C(246,8) - C(195,8)) / 255^8,
// is the fraction refused only because a root fell in a zero position.
//
// Twenty or more changed bytes.  A uniformly random word is decoded with probability
//   Q = 256^-16 sum_{s=0}^{8} C(204,s) 255^s ~= 3.4019e-6
// (the disjoint radius-8 balls around the 256^188 codewords cover that fraction of the space).
// Summing the MDS weight enumerator A_w = C(n,w) sum_{j=0}^{w-d} (-1)^j C(w,j) (q^(w-d+1-j) - 1)
// over the codewords within distance 8 of a weight-s error gives P_E(s), which differs from Q by
// less than 2e-17 relative for every s >= 20 (1e-12 at s = 17), so Q is the expectation there.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "rs204/rs204.h"
#include "statistics_support.h"

namespace {

constexpr std::size_t PACKET = RS204_PACKET_BYTES;
constexpr std::size_t BLOCK = RS204_BLOCK_BYTES;
constexpr std::size_t BLOCKS_PER_SET = 10'000'000;
constexpr std::size_t CHUNK = 5'000;
constexpr uint64_t SEED = 0x5eed204188ULL;
using namespace statistics_test;

// ---- GF(2^8) over x^8 + x^4 + x^3 + x^2 + 1, written for this test alone -------------------------
struct field {
    uint8_t exp[510];
    int log[256];
    field() {
        unsigned x = 1;
        for (int i = 0; i < 255; i++) {
            exp[i] = exp[i + 255] = static_cast<uint8_t>(x);
            log[x] = i;
            x <<= 1;
            if (x & 0x100) x ^= 0x11D;
        }
        log[0] = -1;
    }
    uint8_t mul(uint8_t a, uint8_t b) const {
        return a && b ? exp[log[a] + log[b]] : 0;
    }
    uint8_t inv(uint8_t a) const { return exp[255 - log[a]]; }
};
const field gf;

// Codeword position of block byte b in the native layout: data byte b at x^(67+b), parity byte
// 188+j at x^j; positions 16..66 are the zero positions.
constexpr int position_of_byte(std::size_t b) { return b < PACKET ? static_cast<int>(b) + 67 : static_cast<int>(b - PACKET); }
constexpr bool is_zero_position(int p) { return p >= 16 && p <= 66; }

// What a decoder working in the full length-255 code would do with an error pattern.
enum class full_code_verdict { undecodable, root_in_zero_position, decodable };

// Berlekamp-Massey on S_1..S_16 of the error, then: L <= 8, a locator of degree exactly L that
// splits into L distinct non-zero roots (x^256 = x modulo it), and where those roots lie.
full_code_verdict judge_in_full_code(const int *positions, const uint8_t *values, int count) {
    uint8_t syndrome[16];
    for (int k = 1; k <= 16; k++) {
        uint8_t s = 0;
        for (int i = 0; i < count; i++) s ^= gf.exp[(gf.log[values[i]] + k * positions[i]) % 255];
        syndrome[k - 1] = s;
    }

    uint8_t locator[17] = {1}, previous[17] = {1};
    int length = 0, shift = 1;
    uint8_t previous_discrepancy = 1;
    for (int r = 0; r < 16; r++) {
        uint8_t discrepancy = syndrome[r];
        for (int i = 1; i <= length; i++) discrepancy ^= gf.mul(locator[i], syndrome[r - i]);
        if (discrepancy == 0) {
            shift++;
            continue;
        }
        const uint8_t factor = gf.mul(discrepancy, gf.inv(previous_discrepancy));
        uint8_t before[17];
        std::memcpy(before, locator, sizeof before);
        for (int i = 0; i + shift <= 16; i++) locator[i + shift] ^= gf.mul(factor, previous[i]);
        if (2 * length <= r) {
            length = r + 1 - length;
            std::memcpy(previous, before, sizeof previous);
            previous_discrepancy = discrepancy;
            shift = 1;
        } else {
            shift++;
        }
    }
    if (length > 8 || locator[length] == 0) return full_code_verdict::undecodable;

    // f = locator / leading coefficient, monic: x^L = sum f_i x^i modulo f.
    const int L = length;
    const uint8_t lead_inverse = gf.inv(locator[L]);
    uint8_t f[8];
    for (int i = 0; i < L; i++) f[i] = gf.mul(locator[i], lead_inverse);
    uint8_t power[8] = {};  // x modulo f
    if (L == 1) power[0] = f[0];
    else power[1] = 1;
    for (int squaring = 0; squaring < 8; squaring++) {
        uint8_t wide[15] = {};
        for (int i = 0; i < L; i++) wide[2 * i] = gf.mul(power[i], power[i]);  // Frobenius
        for (int top = 2 * L - 2; top >= L; top--)
            if (const uint8_t c = wide[top]) {
                wide[top] = 0;
                for (int i = 0; i < L; i++) wide[top - L + i] ^= gf.mul(c, f[i]);
            }
        std::memcpy(power, wide, static_cast<std::size_t>(L));
    }
    uint8_t x_modulo_f[8] = {};
    if (L == 1) x_modulo_f[0] = f[0];
    else x_modulo_f[1] = 1;
    if (std::memcmp(power, x_modulo_f, static_cast<std::size_t>(L)) != 0) return full_code_verdict::undecodable;

    // The roots are X_i^-1 = alpha^-p for the error positions p.
    bool zero_position = false;
    for (int p = 0; p < 255; p++) {
        const int x_log = (255 - p) % 255;
        uint8_t sum = 0;
        for (int i = 0; i <= L; i++)
            if (locator[i]) sum ^= gf.exp[(gf.log[locator[i]] + i * x_log) % 255];
        if (sum == 0 && is_zero_position(p)) zero_position = true;
    }
    return zero_position ? full_code_verdict::root_in_zero_position : full_code_verdict::decodable;
}

// ---- the experiment --------------------------------------------------------------------------
struct change_count {
    uint32_t least, most;  // the number of changed bytes is uniform in [least, most]
};

enum class counter {
    blocks,
    corrected_exactly,       // status = number of changes, data restored
    uncorrectable,           // status -1
    miscorrected,            // status >= 0 but other data
    wrong_status,            // status >= 0, right data, but not the number of changes
    inconsistent,            // status >= 0 but not a codeword at that distance
    zero_position_refusals,  // refused, yet decodable but for a zero-position root
    verdict_disagreements,   // engine and the full-code analysis disagree
    COUNTERS
};
using tally = statistics_test::tally<counter>;

struct chunk_buffers {
    std::vector<uint8_t> packets = std::vector<uint8_t>(CHUNK * PACKET);
    std::vector<uint8_t> sent = std::vector<uint8_t>(CHUNK * BLOCK);
    std::vector<uint8_t> received = std::vector<uint8_t>(CHUNK * BLOCK);
    std::vector<uint8_t> decoded = std::vector<uint8_t>(CHUNK * PACKET);
    std::vector<int8_t> status = std::vector<int8_t>(CHUNK);
    std::vector<int> positions = std::vector<int>(CHUNK * BLOCK);
    std::vector<uint8_t> values = std::vector<uint8_t>(CHUNK * BLOCK);
    std::vector<uint16_t> change_counts = std::vector<uint16_t>(CHUNK);
    std::array<uint8_t, BLOCK> shuffle{};
    std::array<uint8_t, BLOCK> reencoded{};
};

void run_chunk(uint64_t set_seed, std::size_t chunk, change_count changes, bool analyse, chunk_buffers &buf,
               tally &t) {
    splitmix64 random{set_seed ^ (0xC0FFEEULL * (chunk + 1))};
    fill_random(random, buf.packets.data(), CHUNK * PACKET);
    rs204_encode_many(RS204_NATIVE, buf.sent.data(), buf.packets.data(), CHUNK);
    buf.received = buf.sent;
    for (std::size_t b = 0; b < BLOCK; b++) buf.shuffle[b] = static_cast<uint8_t>(b);  // the chunk's own start
    for (std::size_t i = 0; i < CHUNK; i++) {
        const uint32_t s = changes.least + random.below(changes.most - changes.least + 1);
        buf.change_counts[i] = static_cast<uint16_t>(s);
        for (uint32_t c = 0; c < s; c++) {  // partial Fisher-Yates: s distinct bytes
            const uint32_t pick = c + random.below(static_cast<uint32_t>(BLOCK) - c);
            std::swap(buf.shuffle[c], buf.shuffle[pick]);
            const uint8_t byte = buf.shuffle[c];
            const auto value = static_cast<uint8_t>(1 + random.below(255));
            buf.received[i * BLOCK + byte] ^= value;
            buf.positions[i * BLOCK + c] = position_of_byte(byte);
            buf.values[i * BLOCK + c] = value;
        }
    }
    rs204_decode_many(RS204_NATIVE, buf.decoded.data(), buf.received.data(), CHUNK, buf.status.data());

    for (std::size_t i = 0; i < CHUNK; i++) {
        const int status = buf.status[i];
        const int s = buf.change_counts[i];
        const uint8_t *received = &buf.received[i * BLOCK];
        const bool same_data = std::memcmp(&buf.decoded[i * PACKET], &buf.packets[i * PACKET], PACKET) == 0;
        t[counter::blocks]++;
        if (status < 0) {
            t[counter::uncorrectable]++;
        } else {
            if (status == s && same_data)
                t[counter::corrected_exactly]++;
            else if (same_data)
                t[counter::wrong_status]++;
            else
                t[counter::miscorrected]++;
            rs204_encode(RS204_NATIVE, buf.reencoded.data(), &buf.decoded[i * PACKET]);
            int distance = 0;
            for (std::size_t b = 0; b < BLOCK; b++) distance += buf.reencoded[b] != received[b];
            if (distance != status) t[counter::inconsistent]++;
        }
        if (analyse) {
            const full_code_verdict verdict = judge_in_full_code(&buf.positions[i * BLOCK], &buf.values[i * BLOCK], s);
            if ((status >= 0) != (verdict == full_code_verdict::decodable)) t[counter::verdict_disagreements]++;
            if (status < 0 && verdict == full_code_verdict::root_in_zero_position) t[counter::zero_position_refusals]++;
        }
    }
}

// Runs one set of BLOCKS_PER_SET blocks on every core; the result does not depend on their number.
tally run_set(uint64_t set_id, change_count changes, bool analyse) {
    const uint64_t set_seed = splitmix64{SEED + set_id}.next();
    return run_chunks<tally, chunk_buffers>(BLOCKS_PER_SET / CHUNK, [&](std::size_t c, chunk_buffers &buf, tally &t) {
        run_chunk(set_seed, c, changes, analyse, buf, t);
    });
}

// ---- theory ----------------------------------------------------------------------------------
void expect_poisson(const char *what, uint64_t count, double probability) {
    statistics_test::expect_poisson(what, count, probability, BLOCKS_PER_SET);
}

void print_tally(const char *title, const tally &t) {
    std::printf("%s  [engine: %s]\n", title, rs204_implementation());
    std::printf(
        "  blocks %llu: corrected exactly %llu, uncorrectable %llu, miscorrected %llu, wrong status %llu, "
        "not a codeword at the reported distance %llu\n",
        static_cast<unsigned long long>(t[counter::blocks]),
        static_cast<unsigned long long>(t[counter::corrected_exactly]),
        static_cast<unsigned long long>(t[counter::uncorrectable]),
        static_cast<unsigned long long>(t[counter::miscorrected]),
        static_cast<unsigned long long>(t[counter::wrong_status]),
        static_cast<unsigned long long>(t[counter::inconsistent]));
}

double nine_change_miscorrection() { return binomial(195, 8) / std::pow(255.0, 8); }
double nine_change_full_code_decoding() { return binomial(246, 8) / std::pow(255.0, 8); }
double random_word_decoding() {
    double ball = 0;
    for (int s = 0; s <= 8; s++) ball += binomial(204, s) * std::pow(255.0, s);
    return ball / std::pow(256.0, 16);
}

TEST(DecoderStatistics, TheoryMatchesTheFiguresOfTheCode) {
    EXPECT_NEAR(nine_change_miscorrection(), 2.5076e-6, 0.0001e-6);
    EXPECT_NEAR(nine_change_full_code_decoding(), 1.6584e-5, 0.0001e-5);
    EXPECT_NEAR(random_word_decoding(), 3.4019e-6, 0.0001e-6);
}

TEST(DecoderStatistics, OneToEightChangedBytesAreAlwaysCorrected) {
    const tally t = run_set(1, {1, 8}, false);
    print_tally("1..8 changed bytes", t);
    EXPECT_EQ(t[counter::blocks], BLOCKS_PER_SET);
    EXPECT_EQ(t[counter::corrected_exactly], BLOCKS_PER_SET);
    EXPECT_EQ(t[counter::uncorrectable], 0u);
    EXPECT_EQ(t[counter::miscorrected], 0u);
    EXPECT_EQ(t[counter::wrong_status], 0u);
    EXPECT_EQ(t[counter::inconsistent], 0u);
}

TEST(DecoderStatistics, NineChangedBytesMiscorrectAtTheRateOfTheShortenedCode) {
    const tally t = run_set(2, {9, 9}, true);
    print_tally("exactly 9 changed bytes", t);
    expect_poisson("miscorrected", t[counter::miscorrected], nine_change_miscorrection());
    expect_poisson("refused only for a zero-position root", t[counter::zero_position_refusals],
                   nine_change_full_code_decoding() - nine_change_miscorrection());
    expect_poisson("would miscorrect without the zero-position rule",
                   t[counter::miscorrected] + t[counter::zero_position_refusals], nine_change_full_code_decoding());
    std::printf("  the zero-position rule cuts miscorrections by a factor %.2f (theory %.2f)\n",
                t[counter::miscorrected]
                    ? static_cast<double>(t[counter::miscorrected] + t[counter::zero_position_refusals]) /
                          static_cast<double>(t[counter::miscorrected])
                    : 0.0,
                nine_change_full_code_decoding() / nine_change_miscorrection());
    std::printf("  engine and full-code analysis disagree on %llu blocks\n",
                static_cast<unsigned long long>(t[counter::verdict_disagreements]));
    EXPECT_EQ(t[counter::corrected_exactly], 0u);
    EXPECT_EQ(t[counter::wrong_status], 0u);
    EXPECT_EQ(t[counter::inconsistent], 0u);
    EXPECT_EQ(t[counter::verdict_disagreements], 0u);
}

TEST(DecoderStatistics, TwentyOrMoreChangedBytesDecodeAtTheRateOfARandomWord) {
    const tally t = run_set(3, {20, 204}, false);
    print_tally("20..204 changed bytes", t);
    expect_poisson("miscorrected", t[counter::miscorrected], random_word_decoding());
    EXPECT_EQ(t[counter::corrected_exactly], 0u);
    EXPECT_EQ(t[counter::wrong_status], 0u);
    EXPECT_EQ(t[counter::inconsistent], 0u);
}

}  // namespace
