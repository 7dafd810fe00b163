#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Damaged streams decode in rs204dec mark-tei=true (buffers of 1 and 1000 bytes) exactly as in
# rs204 decode --mark-tei: the same bytes out, and the counts of the rs204-stats message at EOS
# equal those of the tool's summary.
# The damage: byte errors from rs204 corrupt (some blocks beyond correction), then bytes lost and
# bytes added in the middle (a slip either way, so the phase must be found again).
source "$(dirname "$0")/gst_common.sh"

"$PACKETS" 400 2 >packets.ts
# compare NAME INPUT [tool and element options...]: both decoders on INPUT.
compare() {
  local name=$1 input=$2
  shift 2
  local tool_options=() element_options=()
  for option in "$@"; do
    case $option in
      --interleave=12) tool_options+=(--interleave 12); element_options+=(interleave=12) ;;
      --layout=*) tool_options+=(--layout "${option#--layout=}"); element_options+=("layout=${option#--layout=}") ;;
    esac
  done
  "$RS204" decode -f -q --mark-tei "${tool_options[@]}" --json "$name.json" "$input" "$name.tool.ts"
  local size
  for size in 1 1000; do
    launch_messages "$name.log" filesrc location="$input" blocksize=$size ! \
      rs204dec mark-tei=true "${element_options[@]}" ! filesink location="$name.gst.ts" ||
      { fail "$name: pipeline failed:"; sed 's/^/    /' "$name.log" >&2; }
    expect_same "$name.gst.ts" "$name.tool.ts" "$name, blocksize $size: rs204dec against rs204 decode --mark-tei"
    local pair
    for pair in blocks:blocks corrected-blocks:corrected uncorrectable-blocks:uncorrectable \
                corrected-bytes:bytes_corrected sync-losses:sync.losses skipped-bytes:sync.bytes_skipped; do
      local ours theirs
      ours=$(stats_field "$name.log" "${pair%%:*}")
      theirs=$(json "$name.json" "${pair#*:}")
      [ "$ours" = "$theirs" ] ||
        fail "$name, blocksize $size: ${pair%%:*} is '$ours' in rs204-stats, ${pair#*:} is $theirs in the tool's summary"
    done
  done
  [ "$(json "$name.json" uncorrectable)" -gt 0 ] || fail "$name: no uncorrectable block: the damage is too light"
}

for layout in native conventional; do
  "$RS204" encode -f -q --layout $layout packets.ts clean.204
  "$RS204" corrupt -f -q --rate 0.03 --seed 11 clean.204 noisy.204
  compare "errors_$layout" noisy.204 --layout=$layout
done

# Lose 50 bytes after block 100 and add 70 after block 250 (in the damaged native stream).
"$RS204" encode -f -q packets.ts clean.204
"$RS204" corrupt -f -q --rate 0.03 --seed 11 clean.204 noisy.204
{ head -c $((204 * 100)) noisy.204; tail -c +$((204 * 100 + 51)) noisy.204 | head -c $((204 * 150));
  head -c 70 /dev/zero; tail -c +$((204 * 250 + 51)) noisy.204; } >slipped.204
compare slipped slipped.204
launch_messages slipped_count.log filesrc location=slipped.204 ! rs204dec ! fakesink
[ "$(stats_field slipped_count.log sync-losses)" -ge 2 ] || fail "two slips, $(stats_field slipped_count.log sync-losses) losses of the phase"

"$RS204" encode -f -q --interleave 12 packets.ts clean_il.204 || fail "rs204 encode --interleave 12 failed"
"$RS204" corrupt -f -q --rate 0.03 --seed 11 clean_il.204 noisy_il.204
compare interleaved noisy_il.204 --interleave=12
finish
