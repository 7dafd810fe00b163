// SPDX-License-Identifier: MIT
#include "vocabulary.h"

namespace rs204::cli {

// Maps commands and layout choices to fixed strings, which callers need not free, with "?" for a
// value outside the cases.
const char *command_name(command what) {
    switch (what) {
    case command::encode: return "encode";
    case command::decode: return "decode";
    case command::check: return "check";
    case command::corrupt: return "corrupt";
    }
    return "?";
}

// summary_json uses this word as a key, so rewording it changes the JSON.
const char *record_name(command what) { return what == command::encode ? "packets" : "blocks"; }

const char *layout_name(layout_choice layout) {
    switch (layout) {
    case layout_choice::native: return "native";
    case layout_choice::conventional: return "conventional";
    case layout_choice::automatic: return "auto";
    }
    return "?";
}

}  // namespace rs204::cli
