// SPDX-License-Identifier: MIT
// The portable implementation: no intrinsics, but for SSE2's non-temporal stores on x86-64.
// Remainders and the clean-block test come from batch.h; the locator is the scalar
// Berlekamp-Massey of dirty_block.h; the root search here first checks that the locator splits,
// then walks the transmitted positions.  Products with a value that stays fixed for many terms go
// through rows of the full product table (field.h).
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "batch.h"
#include "dirty_block.h"
#include "kernels.h"

namespace rs204::detail {
namespace {

// Whether sigma (register length L, 2 <= L <= 8) is a product of L distinct linear factors: its
// degree is L and it divides x^256 - x, the product of (x - a) over all of GF(2^8); that is,
// x^256 = x modulo sigma, found by squaring x eight times.  A square is sum a_i^2 x^(2i), so with
// the residues x^k mod sigma for k = L .. 2L - 2 at hand a squaring costs (L/2) L products.  It
// turns most blocks with too many errors away before any root search.
bool splits_into_distinct_roots(const uint8_t sigma[17], int length) {
    if (sigma[length] == 0) return false;
    const product_table &p = gf_products;
    // residue[k - L] = x^k mod sigma; x^L = sum of (sigma_i / sigma_L) x^i.
    uint8_t residue[MAX_ERRORS - 1][MAX_ERRORS];
    const uint8_t *by_lead = p.row[gf_div(1, sigma[length])];
    for (int i = 0; i < length; i++) residue[0][i] = by_lead[sigma[i]];
    for (int k = 1; k <= length - 2; k++) {
        const uint8_t *by_top = p.row[residue[k - 1][length - 1]];
        residue[k][0] = by_top[residue[0][0]];
        for (int i = 1; i < length; i++) residue[k][i] = residue[k - 1][i - 1] ^ by_top[residue[0][i]];
    }
    // Start from x^e, e = 2^s the largest power of two up to 2L - 2, which needs no squaring: it is
    // x^e itself below x^L and a residue from there on.
    int s = 0;
    while ((2 << s) <= 2 * length - 2) s++;
    const int e = 1 << s;
    uint8_t a[MAX_ERRORS] = {};
    if (e < length)
        a[e] = 1;
    else
        std::memcpy(a, residue[e - length], static_cast<std::size_t>(length));
    for (int round = s; round < 8; round++) {
        uint8_t b[MAX_ERRORS] = {};
        for (int i = 0; 2 * i < length; i++) b[2 * i] = p.row[a[i]][a[i]];
        for (int i = (length + 1) / 2; i < length; i++) {
            const uint8_t *by_square = p.row[p.row[a[i]][a[i]]];
            const uint8_t *power = residue[2 * i - length];
            for (int j = 0; j < length; j++) b[j] ^= by_square[power[j]];
        }
        std::memcpy(a, b, sizeof a);
    }
    for (int i = 0; i < length; i++)
        if (a[i] != (i == 1 ? 1 : 0)) return false;
    return true;
}

// sigma(alpha^-p) for each transmitted position p, as 1 + sum of sigma_j alpha^(-j p) with the
// powers from the layout's tables.  Each root X^-1 found is divided out, tau = sigma / (1 + X x)
// (tau_j = sigma_j + X tau_(j-1)), so later positions are tested against a shorter polynomial;
// the search stops at the L-th root.
void search_lanes(const layout_tables &t, const uint8_t sigma[17], int length, located_errors &roots) {
    const product_table &p = gf_products;
    uint8_t poly[MAX_ERRORS + 1];
    std::memcpy(poly, sigma, sizeof poly);
    int degree = length;
    const uint8_t *by_coefficient[MAX_ERRORS];
    for (int j = 0; j < degree; j++) by_coefficient[j] = p.row[poly[j + 1]];
    for (unsigned lane = 0; lane < BLOCK; lane++) {
        uint8_t sum = 1;
        for (int j = 0; j < degree; j++) sum ^= by_coefficient[j][t.chien_power[j][lane]];
        if (sum != 0) continue;
        roots.position[roots.count++] = t.position_of_lane[lane];
        if (roots.count == length) return;
        const uint8_t *by_x = p.row[gf_alpha(t.position_of_lane[lane])];  // X = alpha^p
        for (int j = 1; j < degree; j++) poly[j] ^= by_x[poly[j - 1]];
        degree--;
        for (int j = 0; j < degree; j++) by_coefficient[j] = p.row[poly[j + 1]];
    }
}

// The roots of sigma among the transmitted positions.  L = 1 has its root in closed form
// (sigma_1 X^-1 = 1, so p = log sigma_1); otherwise a sigma that does not split into L distinct
// factors is turned away before the search.
struct portable_policy : scalar_locator, grouped_remainder_policy {
    static void find_roots(const layout_tables &t, const uint8_t sigma[17], int length, located_errors &roots) {
        roots.count = 0;
        if (length == 1) {
            const unsigned p = gf.log[sigma[1]];  // LOG_OF_ZERO when sigma_1 is 0
            if (p < 255 && t.lane_of_position[p] != NO_LANE) {
                roots.position[0] = static_cast<uint8_t>(p);
                roots.count = 1;
            }
            return;
        }
        if (!splits_into_distinct_roots(sigma, length)) return;
        search_lanes(t, sigma, length, roots);
    }
#if defined(__SSE2__)
    // Long runs' output past the caches (batch.h), by SSE2's non-temporal stores, which every
    // x86-64 processor has: out of cache, encoding measured about 10 % faster.
    static void stream_copy(uint8_t *to, const uint8_t *from, std::size_t bytes) {
        stream_lines(to, from, bytes, [](uint8_t *line, const uint8_t *source) {
            for (std::size_t i = 0; i < CACHE_LINE; i += 16)
                _mm_stream_si128(reinterpret_cast<__m128i *>(line + i),
                                 _mm_load_si128(reinterpret_cast<const __m128i *>(source + i)));
        });
    }
    static void stream_fence() { _mm_sfence(); }
#endif
};

}  // namespace

constinit const kernel_set portable_kernels = kernels_of<portable_policy>();

}  // namespace rs204::detail
