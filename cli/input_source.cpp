// SPDX-License-Identifier: MIT
#include "input_source.h"

#include <cstring>

namespace rs204::cli {

// Supplies the default error text and passes freshly read records on to the interleaving.
std::string input_source::error_reason() const { return std::strerror(error_code()); }

bool plain_source::fill(batch &b) { return interleave_.after_read(b, read_records(reader_, b)); }

}  // namespace rs204::cli
