// The portable implementation: no intrinsics.  Remainders and the clean-block test come from
// batch.h; the root search here walks the transmitted positions with table products.
#include "batch.h"
#include "dirty_block.h"
#include "kernels.h"

namespace rs204::detail {
namespace {

// sigma(alpha^-p) for each transmitted position p, as 1 + sum of sigma_j alpha^(-j p) with the
// powers' logarithms from the layout's tables; stops at the L-th root.
template <std::size_t L>
void search_lanes(const layout_tables &t, const uint8_t sigma[17], located_errors &roots) {
    unsigned log_sigma[L];
    for (std::size_t j = 0; j < L; j++) log_sigma[j] = gf.log_or_far[sigma[j + 1]];
    for (unsigned lane = 0; lane < BLOCK; lane++) {
        uint8_t sum = 1;
        for (std::size_t j = 0; j < L; j++) sum ^= gf_mul_logs(log_sigma[j], t.chien_log[j][lane]);
        if (sum == 0) {
            roots.position[roots.count] = t.position_of_lane[lane];
            roots.lane[roots.count++] = static_cast<uint8_t>(lane);
            if (roots.count == static_cast<int>(L)) return;
        }
    }
}

// The roots of sigma among the transmitted positions.  L = 1 has its root in closed form
// (sigma_1 X^-1 = 1, so p = log sigma_1); otherwise a sigma that does not split into L distinct
// factors is turned away before the search.
struct portable_policy : scalar_locator, grouped_remainder_policy {
    static void find_roots(const layout_tables &t, const uint8_t sigma[17], int length, located_errors &roots) {
        roots.count = 0;
        if (length == 1) {
            const unsigned p = gf.log[sigma[1]];
            if (sigma[1] != 0 && t.lane_of_position[p] != NO_LANE) {
                roots.position[0] = static_cast<uint8_t>(p);
                roots.lane[0] = t.lane_of_position[p];
                roots.count = 1;
            }
            return;
        }
        if (!splits_into_distinct_roots(sigma, length)) return;
        switch (length) {
            case 2: return search_lanes<2>(t, sigma, roots);
            case 3: return search_lanes<3>(t, sigma, roots);
            case 4: return search_lanes<4>(t, sigma, roots);
            case 5: return search_lanes<5>(t, sigma, roots);
            case 6: return search_lanes<6>(t, sigma, roots);
            case 7: return search_lanes<7>(t, sigma, roots);
            default: return search_lanes<8>(t, sigma, roots);
        }
    }
};

using portable_runs = runs_with<portable_policy>;
const kernel_set portable = {"portable", portable_runs::encode_many, portable_runs::decode_many};

}  // namespace

const kernel_set *portable_kernels() { return &portable; }

}  // namespace rs204::detail
