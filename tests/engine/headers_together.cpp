// SPDX-License-Identifier: MIT
// Both public C++ headers of the engine in one translation unit, as an application that lists
// the implementations and uses the span layer includes them.
#include "rs204/rs204.hpp"
#include "rs204_implementations.hpp"

int main() { return rs204::all_implementations().empty() ? 1 : 0; }
