// The portable implementation: no intrinsics.  The remainder is Horner's rule on 16-byte chunks
// with one 16-byte table entry per byte (see code_tables.cpp); the root search walks the
// transmitted positions with the locator's terms held as logarithms.
#include <cstring>

#include "bytes.h"
#include "dirty_block.h"
#include "kernels.h"

namespace rs204::detail {
namespace {

// (R + C) x^k mod g through one table set: the XOR of 16 entries, in two chains for overlap.
inline void fold(const uint64_t (*table)[256][2], uint64_t lo, uint64_t hi, uint64_t r[2]) {
    uint64_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
    for (unsigned i = 0; i < 8; i += 2) {
        const uint64_t *e0 = table[i][(lo >> (8 * i)) & 0xFF];
        const uint64_t *e1 = table[i + 1][(lo >> (8 * i + 8)) & 0xFF];
        const uint64_t *e2 = table[8 + i][(hi >> (8 * i)) & 0xFF];
        const uint64_t *e3 = table[9 + i][(hi >> (8 * i + 8)) & 0xFF];
        a0 ^= e0[0] ^ e2[0];
        a1 ^= e0[1] ^ e2[1];
        b0 ^= e1[0] ^ e3[0];
        b1 ^= e1[1] ^ e3[1];
    }
    r[0] = a0 ^ b0;
    r[1] = a1 ^ b1;
}

// Remainder of the data part of a block (188 bytes at data) modulo g(x), in register order.
template <rs204_layout Layout>
inline void data_remainder(const layout_tables &t, const uint8_t *data, uint64_t r[2]) {
    r[0] = r[1] = 0;
    if constexpr (Layout == RS204_NATIVE) {
        for (unsigned chunk = 0; chunk < 11; chunk++) {
            const uint8_t *p = data + 172 - 16 * chunk;
            fold(t.step, r[0] ^ load_le64(p), r[1] ^ load_le64(p + 8), r);
        }
        fold(t.last, r[0] ^ (uint64_t{load_le32(data)} << 32), r[1] ^ load_le64(data + 4), r);
    } else {
        for (unsigned chunk = 0; chunk < 11; chunk++) {
            const uint8_t *p = data + 16 * chunk;
            fold(t.step, r[0] ^ load_le64(p), r[1] ^ load_le64(p + 8), r);
        }
        fold(t.last, r[0] ^ load_le64(data + 176), r[1] ^ load_le32(data + 184), r);
    }
}

// Chien search: sigma(alpha^-p) for each transmitted position p, term j kept as log sigma_j - j p.
void find_roots(const layout_tables &t, const uint8_t sigma[17], int length, located_errors &roots) {
    unsigned term_log[MAX_ERRORS], term_power[MAX_ERRORS];
    int terms = 0;
    for (int j = 1; j <= length; j++)
        if (sigma[j]) {
            term_log[terms] = gf.log[sigma[j]];
            term_power[terms] = static_cast<unsigned>(j);
            terms++;
        }
    roots.count = 0;
    unsigned next_p = 0;  // the position term_log belongs to
    for (unsigned lane = 0; lane < BLOCK; lane++) {
        const unsigned p = t.position_of_lane[lane];
        if (p != next_p) {  // jump over the zero positions
            for (int k = 0; k < terms; k++)
                term_log[k] = (term_log[k] + 255 * MAX_ERRORS - term_power[k] * (p - next_p)) % 255;
            next_p = p;
        }
        uint8_t sum = 1;
        for (int k = 0; k < terms; k++) sum ^= gf.exp[term_log[k]];
        if (sum == 0) {
            roots.position[roots.count++] = static_cast<uint8_t>(p);
            if (roots.count == length) return;
        }
        for (int k = 0; k < terms; k++) {
            const unsigned next = term_log[k] + 255 - term_power[k];
            term_log[k] = next >= 255 ? next - 255 : next;
        }
        next_p = p + 1;
    }
}

template <rs204_layout Layout>
void encode_many_for(const layout_tables &t, uint8_t *blocks, const uint8_t *packets, std::size_t n) {
    // In place (blocks == packets), block i only overwrites packets i and above: go downwards.
    const bool downwards = blocks == packets;
    for (std::size_t k = 0; k < n; k++) {
        const std::size_t i = downwards ? n - 1 - k : k;
        const uint8_t *packet = packets + i * PACKET;
        uint8_t *block = blocks + i * BLOCK;
        uint64_t r[2];
        data_remainder<Layout>(t, packet, r);
        if (block != packet) std::memmove(block, packet, PACKET);
        store_le64(block + PACKET, r[0]);
        store_le64(block + PACKET + 8, r[1]);
    }
}

template <rs204_layout Layout>
std::size_t decode_many_for(const layout_tables &t, uint8_t *out, const uint8_t *blocks, std::size_t n,
                            int8_t *status, bool whole_block) {
    std::size_t uncorrectable = 0;
    const std::size_t out_stride = whole_block ? BLOCK : PACKET;
    for (std::size_t i = 0; i < n; i++) {
        const uint8_t *in = blocks + i * BLOCK;
        uint8_t *dest = out + i * out_stride;
        uint64_t r[2];
        data_remainder<Layout>(t, in, r);
        r[0] ^= load_le64(in + PACKET);
        r[1] ^= load_le64(in + PACKET + 8);
        int result = 0;
        corrections c;
        c.count = 0;
        if ((r[0] | r[1]) != 0) result = decode_dirty(t, r, c, find_roots);
        write_result(dest, in, result, c, whole_block);
        uncorrectable += result < 0;
        if (status) status[i] = static_cast<int8_t>(result);
    }
    return uncorrectable;
}

void encode_many(const layout_tables &t, uint8_t *blocks, const uint8_t *packets, std::size_t n) {
    if (t.layout == RS204_NATIVE)
        encode_many_for<RS204_NATIVE>(t, blocks, packets, n);
    else
        encode_many_for<RS204_CONVENTIONAL>(t, blocks, packets, n);
}

std::size_t decode_many(const layout_tables &t, uint8_t *out, const uint8_t *blocks, std::size_t n, int8_t *status,
                        bool whole_block) {
    return t.layout == RS204_NATIVE ? decode_many_for<RS204_NATIVE>(t, out, blocks, n, status, whole_block)
                                    : decode_many_for<RS204_CONVENTIONAL>(t, out, blocks, n, status, whole_block);
}

const kernel_set portable = {"portable", encode_many, decode_many};

}  // namespace

const kernel_set *portable_kernels() { return &portable; }

}  // namespace rs204::detail
