// Berlekamp-Massey on 16-byte vectors, shared by the x86 implementations (internal linkage: each
// compiles it with its own target flags).  A product c * v of a constant c and 16 bytes v is
// mul_lo[c][v & 15] ^ mul_hi[c][v >> 4], two 16-entry table look-ups per byte that one byte
// shuffle does for all 16.
#pragma once

#include "dirty_block.h"
#include "x86_intrinsics.h"

namespace rs204::detail {
namespace {

inline __m128i load16(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

// c * v for the 16 bytes of v.
inline __m128i scale(__m128i v, uint8_t c) {
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i low = _mm_and_si128(v, nibble);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(v, 4), nibble);
    return _mm_xor_si128(_mm_shuffle_epi8(load16(gf.mul_lo[c]), low), _mm_shuffle_epi8(load16(gf.mul_hi[c]), high));
}

// Byte-shuffle masks that move coefficient i to i + m, m = 0..16, dropping what passes x^15.
struct shift_masks {
    alignas(16) uint8_t mask[17][16];
};
constexpr shift_masks make_shift_masks() {
    shift_masks s{};
    for (unsigned m = 0; m <= 16; m++)
        for (unsigned i = 0; i < 16; i++) s.mask[m][i] = i >= m ? static_cast<uint8_t>(i - m) : uint8_t{0x80};
    return s;
}
constexpr shift_masks shifts = make_shift_masks();

inline __m128i shift_up(__m128i v, int m) {
    return _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i *>(shifts.mask[m])));
}

inline uint8_t byte_at(__m128i v, int n) {
    return static_cast<uint8_t>(_mm_cvtsi128_si32(_mm_shuffle_epi8(v, _mm_set1_epi8(static_cast<int8_t>(n)))));
}

// Besides the locator C(x) it keeps its product with S(x) modulo x^16, P = C S, so that the
// discrepancy at step n is just the coefficient P_n, and at the end Omega = S sigma mod x^L is the
// low part of P.  The earlier locator is kept already divided by its discrepancy, Bt = B / b, with
// Qt = Bt S, so an update is C += d x^m Bt and P += d x^m Qt: a byte shift and a multiplication by
// d alone, and the chain from one discrepancy to the next is one byte extraction, one table load
// and two byte shuffles.  No step branches on the data: a zero d multiplies to nothing, and the
// length change is selected with masks.
struct vector_locator {
    static int locate(const uint8_t s[16], uint8_t sigma[17], unsigned log_omega[MAX_ERRORS]) {
        const __m128i syndromes = load16(s);
        __m128i c = _mm_cvtsi32_si128(1), p = syndromes, bt = c, qt = syndromes;
        int length = 0, shift = 1;
        for (int n = 0; n < 16; n++) {
            const uint8_t d = byte_at(p, n);
            const __m128i next_c = _mm_xor_si128(c, scale(shift_up(bt, shift), d));
            const __m128i next_p = _mm_xor_si128(p, scale(shift_up(qt, shift), d));
            const bool lengthen = d != 0 && 2 * length <= n;
            const uint8_t inverse = gf_div(1, d == 0 ? uint8_t{1} : d);
            const __m128i keep = _mm_set1_epi8(lengthen ? 0 : -1);
            bt = _mm_or_si128(_mm_and_si128(keep, bt), _mm_andnot_si128(keep, scale(c, inverse)));
            qt = _mm_or_si128(_mm_and_si128(keep, qt), _mm_andnot_si128(keep, scale(p, inverse)));
            length = lengthen ? n + 1 - length : length;
            shift = lengthen ? 1 : shift + 1;
            c = next_c;
            p = next_p;
            if (length > MAX_ERRORS) return length;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(sigma), c);
        sigma[16] = 0;
        alignas(16) uint8_t products[16];
        _mm_store_si128(reinterpret_cast<__m128i *>(products), p);
        for (int i = 0; i < length; i++) log_omega[i] = gf.log[products[i]];
        return length;
    }
};

}  // namespace
}  // namespace rs204::detail
