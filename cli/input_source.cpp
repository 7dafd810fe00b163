// SPDX-License-Identifier: MIT
#include "input_source.h"

namespace rs204::cli {

bool plain_source::fill(batch &b) { return interleave_.after_read(b, read_records(reader_, b)); }

}  // namespace rs204::cli
