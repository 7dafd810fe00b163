// The AVX2 implementation (compiled with -mavx2 -mbmi2, run only where the CPU has both).
// Remainders and the clean-block test come from batch.h, compiled here with the wider
// instruction set; the root search evaluates sigma at 32 positions per step with byte shuffles:
// a product c * v of a constant c and 32 bytes v is mul_lo[c][v & 15] ^ mul_hi[c][v >> 4], two
// 16-entry table look-ups per byte that vpshufb does 32 at a time.
#include <immintrin.h>

#include "batch.h"
#include "dirty_block.h"
#include "kernels.h"

namespace rs204::detail {
namespace {

inline __m256i broadcast_table(const std::array<uint8_t, 16> &table) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(table.data())));
}

inline __m128i load16(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

// c * v for the 16 bytes of v.
inline __m128i scale(__m128i v, uint8_t c) {
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i low = _mm_and_si128(v, nibble);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(v, 4), nibble);
    return _mm_xor_si128(_mm_shuffle_epi8(load16(gf.mul_lo[c].data()), low),
                         _mm_shuffle_epi8(load16(gf.mul_hi[c].data()), high));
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
    return static_cast<uint8_t>(_mm_cvtsi128_si32(_mm_shuffle_epi8(v, _mm_set1_epi8(static_cast<char>(n)))));
}

// Berlekamp-Massey on 16-byte vectors.  Besides the locator C(x) it keeps its product with S(x)
// modulo x^16, P = C S, so that the discrepancy at step n is just the coefficient P_n, and at the end
// Omega = S sigma mod x^L is the low part of P.  The earlier locator is kept already divided by its
// discrepancy, Bt = B / b, with Qt = Bt S, so an update is C += d x^m Bt and P += d x^m Qt: a byte
// shift and a multiplication by d alone, and the chain from one discrepancy to the next is one byte
// extraction, one table load and two byte shuffles.  No step branches on the data: a zero d
// multiplies to nothing, and the length change is selected with masks.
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

// Transposes the 16 x 16 bytes of each 128-bit lane: afterwards x[k] holds, in each lane, byte k
// of the 16 rows x[0..15] held before.  Four rounds of interleaving: bytes, then pairs, quads and
// octets of rows.
inline void transpose_lanes(__m256i x[16]) {
    __m256i a[8][2], b[4][4], c[2][8];
    for (int p = 0; p < 8; p++) {
        a[p][0] = _mm256_unpacklo_epi8(x[2 * p], x[2 * p + 1]);
        a[p][1] = _mm256_unpackhi_epi8(x[2 * p], x[2 * p + 1]);
    }
    for (int q = 0; q < 4; q++)
        for (int h = 0; h < 2; h++) {
            b[q][2 * h] = _mm256_unpacklo_epi16(a[2 * q][h], a[2 * q + 1][h]);
            b[q][2 * h + 1] = _mm256_unpackhi_epi16(a[2 * q][h], a[2 * q + 1][h]);
        }
    for (int o = 0; o < 2; o++)
        for (int g = 0; g < 4; g++) {
            c[o][2 * g] = _mm256_unpacklo_epi32(b[2 * o][g], b[2 * o + 1][g]);
            c[o][2 * g + 1] = _mm256_unpackhi_epi32(b[2 * o][g], b[2 * o + 1][g]);
        }
    for (int e = 0; e < 8; e++) {
        x[2 * e] = _mm256_unpacklo_epi64(c[0][e], c[1][e]);
        x[2 * e + 1] = _mm256_unpackhi_epi64(c[0][e], c[1][e]);
    }
}

// The 16 register bytes of chunk k of a block's data, loaded in register order (remainder.h).
template <rs204_layout Layout>
inline __m128i chunk_of(const uint8_t *data, unsigned k) {
    if constexpr (Layout == RS204_NATIVE)
        return k < 11 ? load16(data + 172 - 16 * k) : _mm_slli_si128(load16(data), 4);
    else
        return k < 11 ? load16(data + 16 * k) : _mm_srli_si128(load16(data + 172), 4);
}

// Remainders of SETS x 32 blocks side by side.  In a set, byte i of 32 registers sits in one
// 32-byte vector (blocks b and b + 16 of the set share a row before the transposition, in the two
// lanes), and a Horner step is the 16 x 16 matrix of the step (or last) map applied to 16 such
// vectors, every product by a matrix entry two byte shuffles of the nibbles.  The sets share each
// pair of nibble tables loaded.
constexpr std::size_t SETS = 2;
constexpr std::size_t WIDE = 32 * SETS;

template <rs204_layout Layout, bool Received>
void wide_remainders(const layout_tables &t, const uint8_t *const *sources, u64x2 *r) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    __m256i reg[SETS][16];
    for (auto &set : reg)
        for (auto &v : set) v = _mm256_setzero_si256();
    __m256i low[SETS][16], high[SETS][16];
    for (unsigned k = 0; k < 12; k++) {
        for (std::size_t g = 0; g < SETS; g++) {
            const uint8_t *const *set = sources + 32 * g;
            __m256i x[16];
            for (int b = 0; b < 16; b++)
                x[b] = _mm256_set_m128i(chunk_of<Layout>(set[b + 16], k), chunk_of<Layout>(set[b], k));
            transpose_lanes(x);
            for (int i = 0; i < 16; i++) {
                const __m256i v = _mm256_xor_si256(x[i], reg[g][i]);
                low[g][i] = _mm256_and_si256(v, nibble);
                high[g][i] = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
            }
        }
        const unsigned m = k < 11 ? 0 : 1;
        // OUTPUTS outputs of each set at a time, so that their sums stay in registers.
        constexpr int OUTPUTS = 8 / SETS;
        for (int first = 0; first < 16; first += OUTPUTS) {
            __m256i acc[SETS][OUTPUTS];
            for (auto &set : acc)
                for (auto &a : set) a = _mm256_setzero_si256();
            for (int i = 0; i < 16; i++) {
                for (int j = 0; j < OUTPUTS; j++) {
                    const __m256i lt = _mm256_broadcastsi128_si256(
                        _mm_load_si128(reinterpret_cast<const __m128i *>(t.matrix_low[m][first + j][i])));
                    const __m256i ht = _mm256_broadcastsi128_si256(
                        _mm_load_si128(reinterpret_cast<const __m128i *>(t.matrix_high[m][first + j][i])));
                    for (std::size_t g = 0; g < SETS; g++)
                        acc[g][j] = _mm256_xor_si256(acc[g][j], _mm256_xor_si256(_mm256_shuffle_epi8(lt, low[g][i]),
                                                                                 _mm256_shuffle_epi8(ht, high[g][i])));
                }
            }
            for (std::size_t g = 0; g < SETS; g++)
                for (int j = 0; j < OUTPUTS; j++) reg[g][first + j] = acc[g][j];
        }
    }
    for (std::size_t g = 0; g < SETS; g++) {
        transpose_lanes(reg[g]);
        const uint8_t *const *set = sources + 32 * g;
        u64x2 *out = r + 32 * g;
        for (int b = 0; b < 16; b++) {
            __m128i lo = _mm256_castsi256_si128(reg[g][b]), hi = _mm256_extracti128_si256(reg[g][b], 1);
            if constexpr (Received) {
                lo = _mm_xor_si128(lo, load16(set[b] + PACKET));
                hi = _mm_xor_si128(hi, load16(set[b + 16] + PACKET));
            }
            out[b] = reinterpret_cast<u64x2>(lo);
            out[b + 16] = reinterpret_cast<u64x2>(hi);
        }
    }
}

// Groups of WIDE blocks go side by side; shorter runs take the four-chain path.
struct wide_remainder_policy {
    static constexpr std::size_t group = WIDE;
    template <rs204_layout Layout, bool Received>
    static void remainders(const layout_tables &t, const uint8_t *const *sources, u64x2 *r, std::size_t count) {
        if (count == WIDE)
            wide_remainders<Layout, Received>(t, sources, r);
        else
            grouped_remainders<Layout, Received>(t, sources, r, count);
    }
};

// sigma(alpha^-p) = 1 + sum of sigma_j alpha^(-j p) for the transmitted positions p, 32 lanes a
// step (lanes 204..223 repeat position 0's and are masked off); stops at the L-th root.
struct avx2_policy : vector_locator, wide_remainder_policy {
    static void find_roots(const layout_tables &t, const uint8_t sigma[17], int length, located_errors &roots) {
        roots.count = 0;
        __m256i low_table[MAX_ERRORS], high_table[MAX_ERRORS];
        for (int j = 0; j < length; j++) {
            low_table[j] = broadcast_table(gf.mul_lo[sigma[j + 1]]);
            high_table[j] = broadcast_table(gf.mul_hi[sigma[j + 1]]);
        }
        const __m256i one = _mm256_set1_epi8(1);
        for (unsigned first = 0; first < CHIEN_LANES; first += 32) {
            __m256i sum = one;
            for (int j = 0; j < length; j++) {
                const __m256i low = _mm256_load_si256(reinterpret_cast<const __m256i *>(&t.chien_low[j][first]));
                const __m256i high = _mm256_load_si256(reinterpret_cast<const __m256i *>(&t.chien_high[j][first]));
                sum = _mm256_xor_si256(sum, _mm256_shuffle_epi8(low_table[j], low));
                sum = _mm256_xor_si256(sum, _mm256_shuffle_epi8(high_table[j], high));
            }
            auto zero_lanes = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(sum, _mm256_setzero_si256())));
            if (first + 32 > BLOCK) zero_lanes &= (1u << (BLOCK - first)) - 1;
            while (zero_lanes) {
                const unsigned lane = first + static_cast<unsigned>(__builtin_ctz(zero_lanes));
                zero_lanes &= zero_lanes - 1;
                roots.position[roots.count++] = t.position_of_lane[lane];
                if (roots.count == length) return;  // sigma has no more roots than L
            }
        }
    }
};

using avx2_runs = runs_with<avx2_policy>;
const kernel_set avx2 = {"avx2", avx2_runs::encode_many, avx2_runs::decode_many, avx2_runs::decode_many_erasures};

}  // namespace

const kernel_set *avx2_kernels() { return &avx2; }

}  // namespace rs204::detail
