// SPDX-License-Identifier: MIT
// What the first blocks of an input say about it before anything is written: which layout
// decodes them, whether the trailers are parity of this code at all, whether it is 188-byte
// packets given to decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "vocabulary.h"

namespace rs204::cli {

inline constexpr std::size_t probe_blocks = 64;

struct layout_probe {
    std::size_t blocks = 0;          // blocks looked at
    std::size_t native = 0, conventional = 0;  // of them, decodable in each layout
    bool sync_cadence = false;       // 0x47 every 204 bytes at the phase used
    std::size_t decodable(layout_choice l) const { return l == layout_choice::conventional ? conventional : native; }
};

// The first offset from which 0x47 keeps a 204-byte cadence for three blocks (two when bytes hold
// no more), else nothing.
std::optional<std::size_t> block_cadence(std::span<const std::uint8_t> bytes);

// Looks at up to probe_blocks blocks from where the blocks start: the first offset where 0x47 keeps
// a 204-byte cadence (for three blocks), else the first where a block decodes, else 0, so that
// bytes before the first block do not hide the layout.  flags: the head's erasure flags (as many
// as head), or empty for none.
layout_probe probe_layouts(std::span<const std::uint8_t> head, std::span<const std::uint8_t> flags = {});

struct layout_verdict {
    layout_choice layout;  // to use (never automatic)
    std::string note;      // how auto chose, else empty
    std::string error;     // stop before writing anything, else empty
    bool decodes_nowhere = false;  // the error is that no block decodes in either layout
};

// The rules: a layout that (nearly) never decodes while the other does is a mistake, stopped
// here; auto takes the one that decodes more; a transport stream (0x47 cadence) none of whose first
// blocks decodes either way has trailers that are not parity of this code (--strip drops them).
// Fewer than 4 blocks tell nothing: the layout asked for (native for auto) is used.
layout_verdict judge_layout(layout_choice asked, const layout_probe &probe, bool strip_offered);

// The bytes decode and check read first to judge the input (more when it is interleaved, whose
// first 2244 bytes de-interleave to fill).
std::size_t head_bytes(bool interleaved);

// All of decode's and check's look at the head, as read: 188-byte packets where blocks belong are
// an error; then (unless stripping, which decodes nothing) judge_layout on the head, de-interleaved
// first when the input is interleaved; a head refused, or (nearly) never decoding, that decodes
// once de-interleaved is an interleaved stream read without --interleave 12, and one that so
// decodes only as it is was not interleaved: each said so.  flags: the head's erasure flags
// (as many as head, de-interleaved along with it), or empty for none.
layout_verdict examine_head(std::span<const std::uint8_t> head, layout_choice asked, bool interleaved, bool stripping,
                            bool strip_offered, std::span<const std::uint8_t> flags = {});

}  // namespace rs204::cli
