// SPDX-License-Identifier: MIT
// GF(2^8) modulo x^8 + x^4 + x^3 + x^2 + 1 (0x11D), alpha = x = 2, as constant tables.
//
//   log[v]      e with alpha^e = v for v = 1..255, and LOG_OF_ZERO (512) for v = 0
//   exp[i]      alpha^i for i = 0..509 (doubled, so a sum of two logarithms needs no reduction),
//               and 0 from 510 on: exp[log[a] + log[b]] is a * b with no test for zero, since a
//               zero factor puts the sum at 512 or above
//   mul_lo[c]   c * n for n = 0..15       } c * v = mul_lo[c][v & 15] ^ mul_hi[c][v >> 4],
//   mul_hi[c]   c * (16 n) for n = 0..15  } the nibble tables of byte-shuffle multiplication
//   affine[c]   the 8 x 8 bit matrix of v -> c * v in the layout of GF2P8AFFINEQB: byte 7 - i
//               holds row i, whose bit j is bit i of c * 2^j
//   gf_products.row[a][b] = a * b (64 KB): one look-up per product by a factor that stays fixed
//               for many terms, as in Horner's rule
//
// Plain arrays, tables built by consteval functions and products with internal linkage: each
// implementation compiles the products with its own target flags, and no out-of-line copy of one
// (a weak symbol) can be shared between implementations.
#pragma once

#include <cstdint>

namespace rs204::detail {

constexpr uint16_t LOG_OF_ZERO = 512;

struct field_tables {
    uint8_t exp[2 * LOG_OF_ZERO + 1]{};
    uint16_t log[256]{};
    alignas(16) uint8_t mul_lo[256][16]{};
    alignas(16) uint8_t mul_hi[256][16]{};
    alignas(8) uint64_t affine[256]{};
};

consteval uint8_t multiply_slow(uint8_t a, uint8_t b) {
    unsigned product = 0, x = a;
    for (unsigned y = b; y != 0; y >>= 1) {
        if (y & 1u) product ^= x;
        x <<= 1;
        if (x & 0x100u) x ^= 0x11Du;
    }
    return static_cast<uint8_t>(product);
}

consteval field_tables make_field_tables() {
    field_tables f{};
    unsigned v = 1;
    for (unsigned e = 0; e < 255; e++) {
        f.exp[e] = f.exp[e + 255] = static_cast<uint8_t>(v);
        f.log[v] = static_cast<uint16_t>(e);
        v = multiply_slow(static_cast<uint8_t>(v), 2);
    }
    f.log[0] = LOG_OF_ZERO;
    for (unsigned c = 0; c < 256; c++)
        for (unsigned n = 0; n < 16; n++) {
            f.mul_lo[c][n] = multiply_slow(static_cast<uint8_t>(c), static_cast<uint8_t>(n));
            f.mul_hi[c][n] = multiply_slow(static_cast<uint8_t>(c), static_cast<uint8_t>(n << 4));
        }
    for (unsigned c = 0; c < 256; c++)
        for (unsigned j = 0; j < 8; j++) {
            const unsigned column = multiply_slow(static_cast<uint8_t>(c), static_cast<uint8_t>(1u << j));
            for (unsigned i = 0; i < 8; i++)
                if ((column >> i) & 1u) f.affine[c] |= uint64_t{1} << (8 * (7 - i) + j);
        }
    return f;
}

inline constexpr field_tables gf = make_field_tables();

struct product_table {
    uint8_t row[256][256];
};

consteval product_table make_product_table() {
    product_table p{};
    for (unsigned a = 1; a < 256; a++)
        for (unsigned b = 1; b < 256; b++) p.row[a][b] = gf.exp[gf.log[a] + gf.log[b]];
    return p;
}

inline constexpr product_table gf_products = make_product_table();

namespace {

// Product of two values given as logarithms (either may be LOG_OF_ZERO).
constexpr uint8_t gf_mul_logs(unsigned log_a, unsigned log_b) { return gf.exp[log_a + log_b]; }
constexpr uint8_t gf_mul(uint8_t a, uint8_t b) { return gf_mul_logs(gf.log[a], gf.log[b]); }
// a / b for b != 0 (a zero a puts the index at 513 or above, where exp is 0).
constexpr uint8_t gf_div(uint8_t a, uint8_t b) { return gf.exp[unsigned{gf.log[a]} + 255u - gf.log[b]]; }
// alpha^e for any e >= 0.
constexpr uint8_t gf_alpha(unsigned e) { return gf.exp[e % 255]; }

}  // namespace
}  // namespace rs204::detail
