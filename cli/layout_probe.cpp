// SPDX-License-Identifier: MIT
#include "layout_probe.h"

#include <algorithm>
#include <array>
#include <vector>

#include "block_sync.h"
#include "rs204/rs204.hpp"
#include "packet_marking.h"

namespace rs204::cli {

namespace {
constexpr std::size_t block = RS204_BLOCK_BYTES;
// The bound serves judge_layout and examine_head alike: a head with three whole blocks or fewer
// neither picks a layout nor leads to an error about the layout or the interleaving.
constexpr std::size_t least_to_tell = 4;

// The head de-interleaved, without the de-interleaver's start-up fill.
std::vector<std::uint8_t> deinterleaved(std::span<const std::uint8_t> head) {
    // A copy goes through the de-interleaver, because examine_head probes the same head again as
    // it was read.
    std::vector<std::uint8_t> bytes(head.begin(), head.end());
    const std::span<const std::uint8_t> data = rs204::deinterleaver().process(bytes);
    return {data.begin(), data.end()};
}

// The packet is scratch space; what counts is the sign of the result, as a block that cannot be
// decoded gives a negative one.
bool decodes(rs204_layout layout, const std::uint8_t *bytes, const std::uint8_t *flags) {
    std::array<std::uint8_t, RS204_PACKET_BYTES> packet;
    return rs204_decode_erasures(layout, packet.data(), bytes, flags) >= 0;  // flags NULL: none
}


bool decodes_either(const std::uint8_t *bytes, const std::uint8_t *flags) {
    return decodes(RS204_NATIVE, bytes, flags) || decodes(RS204_CONVENTIONAL, bytes, flags);
}

// Where the blocks start in the head, which may begin with bytes that are no blocks: where they
// keep the sync byte's cadence (block_cadence), else the first offset from which a block decodes
// in either layout, else 0.
std::size_t find_phase(std::span<const std::uint8_t> head, std::span<const std::uint8_t> flags, bool &cadence) {
    // The cadence goes first because it needs no decoding and holds even where no block decodes.
    // The flag is set on this path alone, and judge_layout needs it to tell foreign trailers from
    // mere noise.
    if (const std::optional<std::size_t> p = block_cadence(head)) {
        cadence = true;
        return *p;
    }
    // Each offset may cost two decodings, so this search is the fallback. The flags move with the
    // bytes: flag p belongs to byte p.
    for (std::size_t p = 0; p + block <= head.size(); ++p)
        if (decodes_either(head.data() + p, flags.empty() ? nullptr : flags.data() + p)) return p;
    return 0;
}
}  // namespace

std::optional<std::size_t> block_cadence(std::span<const std::uint8_t> bytes) {
    // 612 bytes hold three blocks and must show three beats; 500 bytes are asked for two.
    const std::size_t beats = bytes.size() >= 3 * block ? 3 : 2;
    // Only the last beat's first byte has to lie inside, not its whole block: with 612 bytes p
    // runs from 0 to 203, as 203 + 408 = 611. With 204 bytes or fewer the loop never starts.
    for (std::size_t p = 0; p + (beats - 1) * block < bytes.size(); ++p) {
        std::size_t k = 0;
        while (k < beats && bytes[p + k * block] == rs204::stream::sync_byte) ++k;
        if (k == beats) return p;
    }
    return std::nullopt;
}

layout_probe probe_layouts(std::span<const std::uint8_t> head, std::span<const std::uint8_t> flags) {
    layout_probe probe;
    const std::size_t phase = find_phase(head, flags, probe.sync_cadence);
    for (std::size_t at = phase; at + block <= head.size() && probe.blocks < probe_blocks; at += block) {
        ++probe.blocks;
        const std::uint8_t *erased = flags.empty() ? nullptr : flags.data() + at;
        // The two counts are independent: a block may add to both, to one or to neither.
        probe.native += decodes(RS204_NATIVE, head.data() + at, erased);
        probe.conventional += decodes(RS204_CONVENTIONAL, head.data() + at, erased);
    }
    return probe;
}

layout_verdict judge_layout(layout_choice asked, const layout_probe &probe, bool strip_offered) {
    const layout_choice fallback = asked == layout_choice::automatic ? layout_choice::native : asked;
    // This comes before the other rules, so their ratios rest on at least four blocks. The note is
    // for auto alone; an explicit choice is followed without a word.
    if (probe.blocks < least_to_tell) return {fallback, asked == layout_choice::automatic ? "too few blocks to tell; native" : "", ""};
    const std::string of = " of the first " + std::to_string(probe.blocks) + " blocks";
    // Without the cadence, blocks that decode nowhere are no error here, since nothing shows that
    // the phase is right.
    if (probe.native == 0 && probe.conventional == 0 && probe.sync_cadence)
        return {fallback, "",
                "none" + of +
                    " decodes in either layout: the 16-byte trailers are not parity of this code in either "
                    "layout" +
                    std::string(strip_offered ? " (decode --strip drops them without decoding)" : ""),
                true};
    if (asked == layout_choice::automatic) {
        // A tie goes to native, 0 against 0 included.
        const layout_choice chosen = probe.conventional > probe.native ? layout_choice::conventional : layout_choice::native;
        return {chosen,
                std::string(layout_name(chosen)) + " (" + std::to_string(probe.decodable(chosen)) + of + " decode; " +
                    std::to_string(probe.decodable(other_layout(chosen))) + " in the " + layout_name(other_layout(chosen)) +
                    " layout)",
                ""};
    }
    const std::size_t mine = probe.decodable(asked), theirs = probe.decodable(other_layout(asked));
    // At most a tenth against at least half, in whole numbers: of 64 blocks, 6 or fewer in the
    // layout asked for and 32 or more in the other.
    if (mine * 10 <= probe.blocks && theirs * 2 >= probe.blocks)
        return {asked, "",
                std::to_string(mine) + of + " decode in the " + layout_name(asked) + " layout but " +
                    std::to_string(theirs) + " in the " + layout_name(other_layout(asked)) + " one: use --layout " +
                    layout_name(other_layout(asked)) + " (or --layout auto)"};
    return {asked, "", ""};
}

std::size_t head_bytes(bool interleaved) {
    // The spare block makes room for a phase: 65 * 204 = 13260 bytes still hold 64 whole blocks
    // after skipping up to 204 bytes.
    return (probe_blocks + 1) * block + (interleaved ? rs204::interleave_latency : 0);
}

layout_verdict examine_head(std::span<const std::uint8_t> head, layout_choice asked, bool interleaved, bool stripping,
                            bool strip_offered, std::span<const std::uint8_t> flags) {
    const layout_choice fallback = asked == layout_choice::automatic ? layout_choice::native : asked;
    // Tested before the return for stripping, so that --strip does not cut up plain packets
    // either.
    if (rs204::stream::looks_like_packets(head))
        return {fallback, "", "this looks like 188-byte packets (0x47 every 188 bytes); did you mean encode?"};
    if (stripping) return {fallback, "", ""};
    const layout_probe asked_way =
        interleaved ? probe_layouts(deinterleaved(head), deinterleaved(flags)) : probe_layouts(head, flags);
    const layout_verdict verdict = judge_layout(asked, asked_way, strip_offered);
    // Blocks that decode only once de-interleaved came from encode --interleave 12; blocks that
    // decode only as they are did not.  Asked either way, even when some blocks decode: erasure
    // flags taken to the wrong bytes still let a block with nearly 16 of them decode to something.
    const layout_probe other_way =
        interleaved ? probe_layouts(head, flags) : probe_layouts(deinterleaved(head), deinterleaved(flags));
    const auto best = [](const layout_probe &p) { return std::max(p.native, p.conventional); };
    // Of 64 blocks, at least 32 must decode the other way, while the way asked for was refused or
    // decodes at most 6. This answer replaces the verdict's own error, which would blame the
    // layout or the trailers for a wrong --interleave.
    if (other_way.blocks >= least_to_tell && 2 * best(other_way) >= other_way.blocks &&
        (!verdict.error.empty() || best(asked_way) * 10 <= asked_way.blocks))
        return {fallback, "",
                interleaved ? "the blocks decode as they are, not de-interleaved: this stream is not interleaved "
                              "(leave out --interleave 12)"
                            : "the blocks decode once de-interleaved: this stream is interleaved (--interleave 12)"};
    return verdict;
}

}  // namespace rs204::cli
