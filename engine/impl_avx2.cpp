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

// sigma(alpha^-p) = 1 + sum of sigma_j alpha^(-j p) for the transmitted positions p, 32 lanes a
// step (lanes 204..223 repeat position 0's and are masked off); stops at the L-th root.
struct avx2_policy : scalar_locator {
    static void find_roots(const layout_tables &t, const uint8_t sigma[17], int length, located_errors &roots) {
        roots.count = 0;
        __m256i low_table[MAX_ERRORS], high_table[MAX_ERRORS];
        for (int j = 0; j < length; j++) {
            low_table[j] = broadcast_table(gf.mul_lo[sigma[j + 1]]);
            high_table[j] = broadcast_table(gf.mul_hi[sigma[j + 1]]);
        }
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        const __m256i one = _mm256_set1_epi8(1);
        for (unsigned first = 0; first < CHIEN_LANES; first += 32) {
            __m256i sum = one;
            for (int j = 0; j < length; j++) {
                const __m256i power =
                    _mm256_load_si256(reinterpret_cast<const __m256i *>(&t.chien_power[j][first]));
                const __m256i low = _mm256_and_si256(power, nibble);
                const __m256i high = _mm256_and_si256(_mm256_srli_epi16(power, 4), nibble);
                sum = _mm256_xor_si256(sum, _mm256_shuffle_epi8(low_table[j], low));
                sum = _mm256_xor_si256(sum, _mm256_shuffle_epi8(high_table[j], high));
            }
            auto zero_lanes = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(sum, _mm256_setzero_si256())));
            if (first + 32 > BLOCK) zero_lanes &= (1u << (BLOCK - first)) - 1;
            while (zero_lanes) {
                const unsigned lane = first + static_cast<unsigned>(__builtin_ctz(zero_lanes));
                zero_lanes &= zero_lanes - 1;
                roots.position[roots.count] = t.position_of_lane[lane];
                roots.lane[roots.count++] = static_cast<uint8_t>(lane);
                if (roots.count == length) return;  // sigma has no more roots than L
            }
        }
    }
};

using avx2_runs = runs_with<avx2_policy>;
const kernel_set avx2 = {"avx2", avx2_runs::encode_many, avx2_runs::decode_many};

}  // namespace

const kernel_set *avx2_kernels() { return &avx2; }

}  // namespace rs204::detail
