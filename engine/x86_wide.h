// SPDX-License-Identifier: MIT
// The wide kernels of wide.h as the x86 implementations take them: the locator and the erasures'
// polynomial products in 16-byte vectors (x86_locator.h, x86_erasures.h) and the non-temporal
// stores of long runs (x86_streaming.h).
#pragma once

#include <cstddef>

#include "wide.h"
#include "x86_erasures.h"
#include "x86_locator.h"
#include "x86_streaming.h"

namespace rs204::detail {
namespace {

template <class P, class Kernel, std::size_t PaddedFrom = Kernel::group>
using x86_wide_policy = wide_policy<P, Kernel, PaddedFrom, vector_locator, vector_erasures, x86_streaming>;

}  // namespace
}  // namespace rs204::detail
