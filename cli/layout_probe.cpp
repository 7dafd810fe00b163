#include "layout_probe.h"

#include <algorithm>
#include <array>

#include "packet_marking.h"

namespace rs204::cli {

namespace {
constexpr std::size_t block = RS204_BLOCK_BYTES;
constexpr std::size_t least_to_tell = 4;

bool decodes(rs204_layout layout, const std::uint8_t *bytes) {
    std::array<std::uint8_t, RS204_PACKET_BYTES> packet;
    return rs204_decode(layout, packet.data(), bytes) >= 0;
}
}  // namespace

layout_probe probe_layouts(std::span<const std::uint8_t> head) {
    layout_probe probe;
    std::size_t phase = 0;
    for (std::size_t p = 0; p < block && p + block < head.size(); ++p) {
        if (head[p] == rs204::stream::sync_byte && head[p + block] == rs204::stream::sync_byte) {
            phase = p;
            probe.sync_cadence = true;
            break;
        }
    }
    for (std::size_t at = phase; at + block <= head.size() && probe.blocks < probe_blocks; at += block) {
        ++probe.blocks;
        probe.native += decodes(RS204_NATIVE, head.data() + at);
        probe.conventional += decodes(RS204_CONVENTIONAL, head.data() + at);
    }
    return probe;
}

layout_verdict judge_layout(layout_choice asked, const layout_probe &probe, bool strip_offered) {
    const layout_choice fallback = asked == layout_choice::automatic ? layout_choice::native : asked;
    if (probe.blocks < least_to_tell) return {fallback, asked == layout_choice::automatic ? "too few blocks to tell; native" : "", ""};
    const std::string of = " of the first " + std::to_string(probe.blocks) + " blocks";
    if (probe.native == 0 && probe.conventional == 0 && probe.sync_cadence)
        return {fallback, "",
                "none" + of + " decodes in either layout: the 16-byte trailers are not parity of this code in either "
                "layout" + std::string(strip_offered ? " (decode --strip drops them without decoding)" : "")};
    if (asked == layout_choice::automatic) {
        const layout_choice chosen = probe.conventional > probe.native ? layout_choice::conventional : layout_choice::native;
        return {chosen,
                std::string(layout_name(chosen)) + " (" + std::to_string(probe.decodable(chosen)) + of + " decode; " +
                    std::to_string(probe.decodable(other_layout(chosen))) + " in the " + layout_name(other_layout(chosen)) +
                    " layout)",
                ""};
    }
    const std::size_t mine = probe.decodable(asked), theirs = probe.decodable(other_layout(asked));
    if (mine * 10 <= probe.blocks && theirs * 2 >= probe.blocks)
        return {asked, "",
                std::to_string(mine) + of + " decode in the " + layout_name(asked) + " layout but " +
                    std::to_string(theirs) + " in the " + layout_name(other_layout(asked)) + " one: use --layout " +
                    layout_name(other_layout(asked)) + " (or --layout auto)"};
    return {asked, "", ""};
}

}  // namespace rs204::cli
