// SPDX-License-Identifier: MIT
// The words every part of the tool shares: the stream commands and the layout asked for.  No
// parser, no JSON: the readers, the probes and the summaries all include this.
#pragma once

#include "rs204/rs204.h"

namespace rs204::cli {

enum class command { encode, decode, check, corrupt };

constexpr const char *command_name(command what) {
    switch (what) {
    case command::encode: return "encode";
    case command::decode: return "decode";
    case command::check: return "check";
    case command::corrupt: return "corrupt";
    }
    return "?";
}
constexpr const char *record_name(command what) { return what == command::encode ? "packets" : "blocks"; }

enum class layout_choice { native, conventional, automatic };

constexpr const char *layout_name(layout_choice layout) {
    switch (layout) {
    case layout_choice::native: return "native";
    case layout_choice::conventional: return "conventional";
    case layout_choice::automatic: return "auto";
    }
    return "?";
}
inline rs204_layout engine_layout(layout_choice layout) {
    return layout == layout_choice::conventional ? RS204_CONVENTIONAL : RS204_NATIVE;
}
inline layout_choice other_layout(layout_choice layout) {
    return layout == layout_choice::conventional ? layout_choice::native : layout_choice::conventional;
}

}  // namespace rs204::cli
