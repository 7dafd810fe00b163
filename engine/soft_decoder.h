// SPDX-License-Identifier: MIT
// Soft-decision decoding: blocks given as 8 signed bit confidences per byte (soft_bits.h).  Shared
// by every implementation (internal linkage, each compiled with its own flags), on the
// implementation's own hard decoder.
//
// A block is first decoded from its hard decision, as rs204_decode would decode those bytes; only
// a block that fails is searched.  The search is an ordered Chase decoding:
//
//   reliability   of a byte: the smallest |L| of its 8 bits; flipping the bits at that |L| is the
//                 byte's most likely change, at a cost of that |L|: one weakest bit on a channel
//                 of independent bits, the bits of one error event behind a max-log-MAP or SOVA
//                 inner decoder (which gives an event's bits one magnitude).
//   candidates    the CANDIDATES least reliable bytes, by (reliability, byte index).
//   patterns      sets of candidates, each flipped at its weakest bits, in increasing order of
//                 (total cost, set as a bit mask): the order of their likelihood.  Each pattern is
//                 decoded by the hard decoder with all 16 checks.  The syndromes are linear, so a
//                 pattern's syndromes are the hard decision's XOR each flipped byte's column
//                 (v alpha^((f+i) p) for a change v at position p): nothing is re-encoded.
//   metric        of a decoding: the sum of |L| over the bits in which it differs from the hard
//                 decision: how much less likely than the hard decision a codeword is.
//   claim         the first decoding, in that order, that changes at most MOST_CHANGED bytes of
//                 the hard decision and is likely enough: fewer than WORDS_LIMIT words lie at a
//                 metric at or below its own.  A wrong codeword is claimed only if one lies in
//                 that region, and a codeword other than the one sent lands in a region of N
//                 words with a chance of about N / 2^128 (128 checks' worth of bits), whatever
//                 the channel: WORDS_LIMIT = sum_(i <= 9) C(1632, i) ~ 2^77.6 bounds it by 2^-50
//                 a searched block (2^-49 with the test on bytes below).  With every magnitude equal, any decoding that
//                 hard decoding missed changes 9 bits or more, so its region holds WORDS_LIMIT words or more: without
//                 information beyond the signs nothing is claimed that hard decoding would not claim.  The count N(M)
//                 of words with metric <= M (sets of bits whose magnitudes sum to at most M) is bounded by Chernoff's
//                   ln N(M) <= beta M + sum over the 1632 bits of ln(1 + e^(-beta |L|)), beta > 0,
//                 taken at the betas k / 64 of SOFT_BETAS, in fixed point rounded up
//                 (soft_acceptance_tables), so a claim needs the bound below ln WORDS_LIMIT at
//                 one beta; a grid of ratio about 1.25 loses well under a nat.
//                 Behind an inner decoder the errors come in events that change several bits of
//                 a byte at one low magnitude, which that count prices bit by bit; so a claim is
//                 also taken when the same test passes on bytes: a byte's change costs the
//                 largest magnitude among the bits it changes, M_B sums those costs, and the
//                 count of words at a cost of at most M_B is bounded by
//                   ln N_B(M_B) <= beta M_B + sum over the 204 bytes of
//                                  ln(1 + sum_(j = 1..8) 2^(j-1) e^(-beta a_(j)))
//                 (a_(1) <= ... <= a_(8) the byte's magnitudes: 2^(j-1) changes have a_(j) as
//                 their largest), in fixed point rounded up.  Either region holds a wrong
//                 codeword with a chance below 2^-50, so the two below 2^-49; with one magnitude
//                 A for every bit, a change of 9 bytes or more costs 9 A and N_B(9 A) is at least
//                 C(204, 9) 255^9 > WORDS_LIMIT: still nothing beyond hard decoding.
//   bound         the caller's sets (SOFT_DEFAULT_SETS unless an effort is given, at most 65535:
//                 every non-empty set of the 16) decodings at most, which bounds a block's work.
//
// The patterns come from a heap of (cost, mask) keys: a set whose highest candidate is i has the
// successors "add i + 1" and "replace i by i + 1", whose keys are never below its own (costs
// ascend with the index; at an equal cost the mask grows), and every set has one predecessor,
// so the heap yields each set once, in key order.  Each pop pushes at most one more entry than
// it takes, so sets pops need sets + 1 entries (and the 4 past the end that read as NO_KEY).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "batch.h"
#include "soft_bits.h"

namespace rs204::detail {
namespace {

constexpr int SOFT_CANDIDATES = 16;
constexpr int SOFT_STACK_SETS = 4096;  // searches up to this many sets keep their heap on the stack
constexpr int SOFT_MOST_CHANGED = 16;
// floor(2^16 ln WORDS_LIMIT), WORDS_LIMIT = sum_(i <= 9) C(1632, i) = 222604351858672213225053.
constexpr uint64_t SOFT_LOG_WORDS_LIMIT = 3523194;
// The betas of the bound, k / 64 per unit of magnitude: from 1/64 (magnitudes near 127) to 8
// (magnitudes near 1), ratios of 1.2 to 1.5.
constexpr uint16_t SOFT_BETAS[] = {1,  2,  3,  4,  5,  6,   8,   10,  12,  16,  20,  24, 32,
                                   40, 48, 64, 80, 96, 128, 160, 192, 256, 320, 384, 512};

// |L| of a soft bit, 0..128.
inline unsigned confidence(int8_t llr) { return static_cast<unsigned>(llr < 0 ? -int{llr} : int{llr}); }

// Where each candidate byte is, how it is flipped and at what cost.
struct soft_candidates {
    int count;
    uint8_t byte[SOFT_CANDIDATES];
    uint8_t flip[SOFT_CANDIDATES];
    uint16_t cost[SOFT_CANDIDATES];
};

// The CANDIDATES least reliable bytes of a block, by (reliability, byte index) ascending.
inline void least_reliable_bytes(const int8_t *llr, soft_candidates &c) {
    c.count = 0;
    for (unsigned k = 0; k < BLOCK; k++) {
        unsigned weakest = 255, flip = 0;
        for (unsigned j = 0; j < 8; j++) {
            const unsigned a = confidence(llr[8 * k + j]);
            if (a < weakest) {
                weakest = a;
                flip = 0;
            }
            if (a == weakest) flip |= 0x80u >> j;
        }
        if (c.count == SOFT_CANDIDATES && weakest >= c.cost[SOFT_CANDIDATES - 1]) continue;
        int at = c.count < SOFT_CANDIDATES ? c.count++ : SOFT_CANDIDATES - 1;
        for (; at > 0 && c.cost[at - 1] > weakest; at--) {
            c.byte[at] = c.byte[at - 1];
            c.flip[at] = c.flip[at - 1];
            c.cost[at] = c.cost[at - 1];
        }
        c.byte[at] = static_cast<uint8_t>(k);
        c.flip[at] = static_cast<uint8_t>(flip);
        c.cost[at] = static_cast<uint16_t>(weakest);
    }
}

// The metric of changing a block byte by the XOR value v: |L| summed over the bits v changes.
inline unsigned change_metric(const int8_t *llr, unsigned byte, uint8_t v) {
    unsigned sum = 0;
    for (unsigned j = 0; j < 8; j++)
        if (v & (0x80u >> j)) sum += confidence(llr[8 * byte + j]);
    return sum;
}

// A pattern's flips and a decoding's corrections merged into the changes from the hard decision
// (flips undone by a correction drop out); returns their metric.
inline unsigned merged_changes(const int8_t *llr, const soft_candidates &c, uint32_t mask, const corrections &fixes,
                               corrections &changes) {
    changes.count = 0;
    // At most 16 flips and 8 corrections; a flip and a correction of the same byte combine.
    uint8_t byte[SOFT_CANDIDATES + MAX_ERRORS], change[SOFT_CANDIDATES + MAX_ERRORS];
    int n = 0;
    for (int m = 0; m < c.count; m++)
        if (mask & (1u << m)) {
            byte[n] = c.byte[m];
            change[n++] = c.flip[m];
        }
    const int flips = n;
    for (int f = 0; f < fixes.count; f++) {
        int at = 0;
        while (at < flips && byte[at] != fixes.byte[f]) at++;
        if (at < flips) {
            change[at] ^= fixes.value[f];
        } else {
            byte[n] = fixes.byte[f];
            change[n++] = fixes.value[f];
        }
    }
    unsigned metric = 0;
    for (int i = 0; i < n; i++) {
        if (change[i] == 0) continue;
        metric += change_metric(llr, byte[i], change[i]);
        if (changes.count < MAX_ERASURES) {
            changes.byte[changes.count] = byte[i];
            changes.value[changes.count] = change[i];
        }
        changes.count++;
    }
    return metric;
}

// The syndromes S_(f+i), i = 0..15, of a change v at block byte k.
inline u64x2 syndrome_column(const layout_tables &t, unsigned k, uint8_t v) {
    uint8_t s[16];
    const unsigned p = t.position_of_byte[k], log_v = gf.log[v];
    for (unsigned i = 0; i < 16; i++) s[i] = gf.exp[log_v + (t.first_root + i) * p % 255];
    u64x2 column;
    std::memcpy(&column, s, 16);
    return column;
}

// A 4-ary min-heap of pattern keys (cost << 16 | mask): half the levels of a binary one, and the
// least of four children picked by comparisons without branches (the entries past the end hold
// NO_KEY).
constexpr uint32_t NO_KEY = ~0u;
struct pattern_heap {
    uint32_t *key;  // room for the most entries and 4 more; entries size..size+3 hold NO_KEY
    int size = 0;
    explicit pattern_heap(uint32_t *storage) : key(storage) { std::memset(key, 0xFF, 4 * sizeof *key); }
    void push(uint32_t k) {
        int at = size++;
        key[size + 3] = NO_KEY;
        for (; at > 0 && key[(at - 1) / 4] > k; at = (at - 1) / 4) key[at] = key[(at - 1) / 4];
        key[at] = k;
    }
    uint32_t pop() {
        const uint32_t top = key[0], last = key[--size];
        key[size] = NO_KEY;
        int at = 0;
        for (;;) {
            const int first = 4 * at + 1;
            if (first >= size) break;
            const int low = first + (key[first + 1] < key[first]);
            const int high = first + 2 + (key[first + 3] < key[first + 2]);
            const int child = key[high] < key[low] ? high : low;
            if (key[child] >= last) break;
            key[at] = key[child];
            at = child;
        }
        key[at] = last;
        return top;
    }
};

// ln(z / 2^32) for z >= 2^32, in units of 2^-16 nat, rounded up: z = 2^e (1 + f), ln(1 + f) from
// the table of f's top 12 bits.
inline uint64_t log_over_2_32(const soft_tables &st, uint64_t z) {
    const int lead = 63 - __builtin_clzll(z);
    const auto mantissa = static_cast<unsigned>(((z << (63 - lead)) << 1) >> 52);
    return uint64_t(lead - 32) * SOFT_LN2 + st.log_mantissa[mantissa];
}

// The test on bytes (the claim rule above) for changes to the hard decision.
inline bool likely_enough_as_bytes(const int8_t *llr, const corrections &changes) {
    const soft_tables &st = soft_acceptance_tables();
    unsigned metric = 0;
    for (int n = 0; n < changes.count; n++) {
        unsigned largest = 0;
        for (unsigned j = 0; j < 8; j++)
            if (changes.value[n] & (0x80u >> j)) {
                const unsigned a = confidence(llr[8 * changes.byte[n] + j]);
                largest = a > largest ? a : largest;
            }
        metric += largest;
    }
    // Each byte's magnitudes in ascending order (a sorting network).
    uint8_t sorted[BLOCK][8];
    for (unsigned k = 0; k < BLOCK; k++) {
        uint8_t *a = sorted[k];
        for (unsigned j = 0; j < 8; j++) a[j] = static_cast<uint8_t>(confidence(llr[8 * k + j]));
        constexpr uint8_t PAIRS[19][2] = {{0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6},
                                          {3, 7}, {0, 1}, {2, 3}, {4, 5}, {6, 7}, {2, 4}, {3, 5},
                                          {1, 4}, {3, 6}, {1, 2}, {3, 4}, {5, 6}};
        for (const auto &p : PAIRS)
            if (a[p[0]] > a[p[1]]) {
                const uint8_t low = a[p[1]];
                a[p[1]] = a[p[0]];
                a[p[0]] = low;
            }
    }
    for (const uint16_t k : SOFT_BETAS) {
        uint64_t bound = uint64_t{k} * metric * 1024;
        if (bound >= SOFT_LOG_WORDS_LIMIT) return false;
        for (unsigned b = 0; b < BLOCK && bound < SOFT_LOG_WORDS_LIMIT; b++) {
            uint64_t z = uint64_t{1} << 32;
            for (unsigned j = 0; j < 8; j++) {
                const unsigned at = k * sorted[b][j];
                z += st.exp[at < SOFT_EXP_SIZE ? at : SOFT_EXP_SIZE - 1] << j;
            }
            bound += log_over_2_32(st, z);
        }
        if (bound < SOFT_LOG_WORDS_LIMIT) return true;
    }
    return false;
}

// Whether a decoding at metric M is likely enough to claim: the Chernoff bound on the number of
// words at a metric of at most M below the limit at one of the betas (the claim rule above).
// Both terms in units of 2^-16 nat, rounded up: beta M = k M / 64, and the bits' sum from the
// histogram of their magnitudes.  Past the beta whose first term alone reaches the limit none can
// succeed.
inline bool likely_enough_as_bits(const int8_t *llr, unsigned metric) {
    uint16_t count[129] = {};
    for (std::size_t i = 0; i < SOFT_BITS; i++) count[confidence(llr[i])]++;
    const uint32_t *phi = soft_acceptance_tables().phi;
    for (const uint16_t k : SOFT_BETAS) {
        uint64_t bound = uint64_t{k} * metric * 1024;
        if (bound >= SOFT_LOG_WORDS_LIMIT) return false;
        for (unsigned a = 0; a <= 128; a++) {
            const unsigned at = k * a;
            if (count[a]) bound += uint64_t{count[a]} * phi[at < SOFT_PHI_SIZE ? at : SOFT_PHI_SIZE - 1];
        }
        if (bound < SOFT_LOG_WORDS_LIMIT) return true;
    }
    return false;
}

// Locates count (1..SOFT_SIDE_BY_SIDE) patterns' syndromes side by side where the policy can.
template <typename Policy>
inline void locate_patterns(const uint8_t (*s)[16], block_locator *l, int count) {
    if constexpr (requires(const uint8_t *const *x, block_locator *const *y) {
                      Policy::template locate_side_by_side<3>(x, y);
                  }) {
        const uint8_t *syndromes[3] = {s[0], s[1], s[2]};
        block_locator *located[3] = {&l[0], &l[1], &l[2]};
        if (count == 3) return Policy::template locate_side_by_side<3>(syndromes, located);
        if (count == 2) return Policy::template locate_side_by_side<2>(syndromes, located);
    }
    for (int k = 0; k < count; k++) l[k].length = Policy::locate(s[k], l[k].sigma, l[k].log_omega);
}

constexpr int SOFT_SIDE_BY_SIDE = 3;

// The soft search of one block whose hard decision (block, 204 bytes) failed.  On success the
// block becomes the codeword claimed and the number of bytes changed is returned; otherwise -1,
// the block untouched.  Patterns are popped and located SOFT_SIDE_BY_SIDE at a time, then taken
// in order, so that the first acceptable decoding is the one a search one at a time would claim.
template <typename Policy>
int soft_search(const layout_tables &t, uint8_t *block, const int8_t *llr, int sets, uint32_t *heap_storage) {
    soft_candidates c;
    least_reliable_bytes(llr, c);
    u64x2 rem;
    remainders_of<1, true>(t, &block, &rem);
    const uint64_t rem_words[2] = {rem[0], rem[1]};
    uint8_t hard_syndromes[16];
    syndromes_of_remainder(t, rem_words, hard_syndromes);
    u64x2 base;
    std::memcpy(&base, hard_syndromes, 16);
    u64x2 column[SOFT_CANDIDATES];
    for (int m = 0; m < c.count; m++) column[m] = syndrome_column(t, c.byte[m], c.flip[m]);

    const int most = sets < (1 << c.count) - 1 ? sets : (1 << c.count) - 1;
    pattern_heap heap(heap_storage);
    heap.push(uint32_t{c.cost[0]} << 16 | 1u);
    for (int decoded = 0; decoded < most;) {
        uint32_t mask[SOFT_SIDE_BY_SIDE];
        uint8_t syndromes[SOFT_SIDE_BY_SIDE][16];
        int count = 0;
        for (; count < SOFT_SIDE_BY_SIDE && decoded + count < most; count++) {
            const uint32_t key = heap.pop();
            const unsigned cost = key >> 16;
            mask[count] = key & 0xFFFFu;
            const int top = 31 - __builtin_clz(mask[count]);
            if (top + 1 < c.count) {
                const uint32_t next = 1u << (top + 1);
                heap.push((cost + c.cost[top + 1]) << 16 | mask[count] | next);
                heap.push((cost - c.cost[top] + c.cost[top + 1]) << 16 | (mask[count] ^ (1u << top)) | next);
            }
            u64x2 s = base;
            for (uint32_t rest = mask[count]; rest; rest &= rest - 1) s ^= column[__builtin_ctz(rest)];
            std::memcpy(syndromes[count], &s, 16);
        }
        block_locator l[SOFT_SIDE_BY_SIDE];
        locate_patterns<Policy>(syndromes, l, count);
        for (int k = 0; k < count; k++) {
            corrections fixes;
            if (corrections_of_locator<Policy>(t, l[k], fixes) < 0) continue;
            corrections changes;
            const unsigned metric = merged_changes(llr, c, mask[k], fixes, changes);
            if (changes.count > SOFT_MOST_CHANGED ||
                !(likely_enough_as_bits(llr, metric) || likely_enough_as_bytes(llr, changes)))
                continue;
            for (int n = 0; n < changes.count; n++) block[changes.byte[n]] ^= changes.value[n];
            return changes.count;
        }
        decoded += count;
    }
    return -1;
}

// n blocks of soft bits (1632 a block) decoded into n packets, a span of blocks at a time: their
// hard decisions into a buffer, decoded there in place by the implementation's run, the failed
// ones searched, then the data bytes out.  packets may equal llrs: a span's packets overwrite only
// its own soft bits and those before (188 (i + 1) <= 1632 (i + 1)), which are read by then.
// The search's heap when it outgrows the stack: malloc'd words, freed on return.  A class of this
// file's own rather than std::unique_ptr, whose out-of-line members an implementation's object
// would define as weak symbols that any caller could take (tests/engine/isa_symbols.sh).
struct heap_words {
    uint32_t *const words;
    explicit heap_words(std::size_t n) : words(n != 0 ? static_cast<uint32_t *>(std::malloc(sizeof(uint32_t) * n)) : nullptr) {}
    heap_words(const heap_words &) = delete;
    heap_words &operator=(const heap_words &) = delete;
    ~heap_words() { std::free(words); }
};

template <implementation_policy Policy>
RS204_RUN std::size_t decode_soft_run(const layout_tables &t, uint8_t *packets, const int8_t *llrs, std::size_t n,
                                      int sets, int8_t *status) {
    constexpr std::size_t span = span_of<Policy>;
    uint32_t stack_heap[SOFT_STACK_SETS + 8];
    const heap_words allocated(sets > SOFT_STACK_SETS ? std::size_t(sets) + 8 : 0);
    if (sets > SOFT_STACK_SETS && allocated.words == nullptr) return SOFT_NO_MEMORY;
    uint32_t *const heap = allocated.words != nullptr ? allocated.words : stack_heap;
    alignas(CACHE_LINE) uint8_t hard[span * BLOCK];
    int8_t results[span];
    std::size_t uncorrectable = 0;
    for (std::size_t first = 0; first < n; first += span) {
        const std::size_t count = n - first < span ? n - first : span;
        const int8_t *llr = llrs + first * SOFT_BITS;
        hard_bytes(llr, hard, count * BLOCK);
        if (decode_run<Policy>(t, hard, hard, nullptr, 0, count, results, true) != 0 && sets > 0)
            for (std::size_t b = 0; b < count; b++)
                if (results[b] < 0)
                    results[b] =
                        static_cast<int8_t>(soft_search<Policy>(t, hard + b * BLOCK, llr + b * SOFT_BITS, sets, heap));
        for (std::size_t b = 0; b < count; b++) {
            move_packet<Policy>(packets + (first + b) * PACKET, hard + b * BLOCK);
            uncorrectable += results[b] < 0;
        }
        if (status) std::memcpy(status + first, results, count);
    }
    return uncorrectable;
}

}  // namespace
}  // namespace rs204::detail
