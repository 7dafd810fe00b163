// The AVX2 implementation (compiled with -mavx2 -mbmi2, run only where the CPU has both): 64
// blocks at a time by the matrix as two sets of 32 in 256-bit vectors, products by byte shuffles
// of nibble tables.  With 16 vector registers, a pass over the matrix keeps 4 outputs of each set
// in them.
#include "x86_vec256.h"
#include "x86_wide.h"

namespace rs204::detail {
namespace {

// The recurrence measured no faster here: its state and coefficients spill from 16 registers.
using avx2_products = shuffle_products<vec256>;
using avx2_policy = wide_policy<avx2_products, matrix_kernel<avx2_products, 2, 4>>;

}  // namespace

constinit const kernel_set avx2_kernels = kernels_of<avx2_policy>("avx2", 1, FEATURE_AVX2 | FEATURE_BMI2);

}  // namespace rs204::detail
