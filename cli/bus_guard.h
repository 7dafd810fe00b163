// SPDX-License-Identifier: MIT
// Maps of files that another process may cut short while the tool reads them (the input, the
// erasure map).  A page past a file's new end faults with SIGBUS, which would kill the run with
// no word; in a guarded map it reads as zeros instead, so that the run goes on to notice the cut
// (the file's length, checked before each batch is written) and says so.
#pragma once

#include <cstddef>

namespace rs204::cli {

// Guards [begin, begin + length) until unguard_mapping(begin); a few maps at once.
void guard_mapping(const void *begin, std::size_t length);
void unguard_mapping(const void *begin);

}  // namespace rs204::cli
