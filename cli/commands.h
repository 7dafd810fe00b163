// SPDX-License-Identifier: MIT
// Running one command of the tool; each returns the process's exit status.
#pragma once

#include "options.h"

namespace rs204::cli {

int run_stream_command(command what, const options &o);  // encode, decode, check, corrupt
int run_curve(const options &o);

}  // namespace rs204::cli
