#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Erasure flags through the tool: corrupt's erasure channel and its map, decode and check with
# --erasures (up to 16 flagged bytes per block, e + 2f <= 16 with errors), the counts in the JSON,
# the map following the block phase finder and the de-interleaver, and the maps refused.
# Usage: erasures.sh RS204 STREAM_INSPECT WORK_DIR
RS204=$1 INSPECT=$2 WORK=$3
source "$(dirname "$0")/common.sh"

# Flags set in a map, and per block (204 flags a line) the most and the blocks beyond 16.
flags_set() { tr -d '\000' < "$1" | wc -c; }
flag_stats() {  # prints "MOST OVER16"
  od -An -v -tu1 -w204 "$1" |
    awk '{ c = 0; for (i = 1; i <= NF; i++) if ($i != 0) c++; if (c > m) m = c; if (c > 16) n++ } END { print m + 0, n + 0 }'
}

# A transport stream: an erased sync byte is flagged, so the phase finder does not take it for a slip.
"$INSPECT" packets 1020 1 > packets.bin || fail "making packets"
"$RS204" encode -f -q packets.bin blocks.204 || fail "encode"

# Up to 16 erasures per block come back with the map; without it most of those blocks fail.
# (Seed 4 at 0.035 puts 16 flags in some blocks and more in none.)
"$RS204" corrupt -f -q --erasure-rate 0.035 --erasures-out erased.map --seed 4 --json corrupt.json blocks.204 erased.204
expect_status 0 $? "corrupt --erasure-rate"
[ "$(stat -c %s erased.map)" -eq "$(stat -c %s blocks.204)" ] || fail "the map is not one flag per byte"
read -r most over <<< "$(flag_stats erased.map)"
[ "$most" -eq 16 ] && [ "$over" -eq 0 ] || fail "seed 4: at most $most flags per block, $over blocks over 16"
expect_json corrupt.json injected.erased "$(flags_set erased.map)"
expect_json corrupt.json injected.erasures_out erased.map
[ "$(cmp -l blocks.204 erased.204 | wc -l)" -le "$(flags_set erased.map)" ] || fail "bytes changed outside the flags"
"$RS204" decode -f -q --erasure-margin 0 --erasures erased.map --json decode.json erased.204 decoded.bin
expect_status 0 $? "decode --erasures"
expect_same packets.bin decoded.bin "decode --erasures"
expect_json decode.json uncorrectable 0
expect_json decode.json erasures.flags "$(flags_set erased.map)"
expect_json decode.json erasures.flags_in_decoded_blocks "$(flags_set erased.map)"
expect_json decode.json erasures.blocks_with_flags "$(od -An -v -tu1 -w204 erased.map | awk '/[1-9]/ { n++ } END { print n }')"
[ "$(json decode.json corrected_by_count.16)" -ge 1 ] || fail "no block corrected with 16 bytes"
# bytes_corrected counts values changed: flagged bytes that kept their value by chance are not.
expect_json decode.json bytes_corrected "$(cmp -l blocks.204 erased.204 | wc -l)"
"$RS204" check -f -q --erasure-margin 0 --erasures erased.map --json check.json erased.204; expect_status 0 $? "check --erasures"
expect_json check.json clean "$(json decode.json clean)"
"$RS204" decode -f -q --erasure-margin 0 --erasures erased.map --keep-parity erased.204 kept.204
expect_same blocks.204 kept.204 "decode --erasures --keep-parity"
"$RS204" check -f -q --no-resync --json plain.json erased.204; expect_status 2 $? "check without the map"
[ "$(json plain.json uncorrectable)" -ge 250 ] || fail "plain check: only $(json plain.json uncorrectable) uncorrectable"

# Beyond 16 flags a block is uncorrectable, and every other block comes back: exactly; the phase
# holds through runs of such blocks (their sync bytes are intact or flagged).
"$RS204" corrupt -f -q --erasure-rate 0.07 --erasures-out heavy.map --seed 2 blocks.204 heavy.204
read -r most over <<< "$(flag_stats heavy.map)"
"$RS204" check -f -q --erasure-margin 0 --erasures heavy.map --json heavy.json heavy.204; expect_status 2 $? "check at erasure rate 0.07"
[ "$over" -gt 0 ] || fail "erasure rate 0.07: no block over 16 flags"
expect_json heavy.json uncorrectable "$over"
expect_json heavy.json sync.losses 0

# The channel does not depend on the thread count; its errors do not depend on the erasures.
"$RS204" corrupt -f -q --rate 0.01 --erasure-rate 0.02 --erasures-out mixed1.map --seed 8 --threads 1 blocks.204 mixed1.204
"$RS204" corrupt -f -q --rate 0.01 --erasure-rate 0.02 --erasures-out mixed7.map --seed 8 --threads 7 blocks.204 mixed7.204
expect_same mixed1.204 mixed7.204 "mixed channel, 1 and 7 threads"
expect_same mixed1.map mixed7.map "the map, 1 and 7 threads"
"$RS204" corrupt -f -q --rate 0.01 --seed 8 blocks.204 errors_only.204
"$RS204" corrupt -f -q --rate 0.01 --erasures-out none.map --seed 8 blocks.204 errors_too.204
expect_same errors_only.204 errors_too.204 "the error channel with an empty erasure channel"
[ "$(flags_set none.map)" -eq 0 ] || fail "a map without --erasure-rate has flags"

# Mixed: a block with e flags and f other changed bytes comes back whenever e + 2f <= 16.
cmp -l blocks.204 mixed1.204 | awk '{ print $1 - 1 }' > changed.txt
od -An -v -tu1 -w1 mixed1.map | awk '{ if ($1 != 0) print NR - 1 }' > flagged.txt
awk 'FNR == NR { flag[$1] = 1; e[int($1 / 204)]++; next }
     !($1 in flag) { f[int($1 / 204)]++ }
     END { for (b = 0; b < 1020; b++) if (e[b] + 2 * f[b] > 16) print b }' flagged.txt changed.txt > beyond.txt
"$RS204" decode -f -q --erasure-margin 0 --erasures mixed1.map --json mixed.json mixed1.204 mixed.bin
cmp -l packets.bin mixed.bin | awk '{ print int(($1 - 1) / 188) }' | sort -un > wrong.txt
[ -z "$(comm -23 wrong.txt <(sort -n beyond.txt))" ] || fail "mixed: blocks within e + 2f <= 16 not restored: $(comm -23 wrong.txt <(sort -n beyond.txt) | head -3)"
[ "$(json mixed.json uncorrectable)" -le "$(wc -l < beyond.txt)" ] || fail "mixed: more uncorrectable blocks than beyond reach"
[ "$(wc -l < beyond.txt)" -lt 1020 ] && [ "$(json mixed.json corrected)" -gt 900 ] || fail "mixed: the channel was not mixed"

# By default a decoding with flags keeps 2 checks unused: blocks with flags and e + 2f <= 14 (or
# without flags and up to 8 errors) come back; those with flags that would use the last checks
# (14 < e + 2f <= 16) are uncorrectable, not corrected.
awk 'FNR == NR { flag[$1] = 1; e[int($1 / 204)]++; next }
     !($1 in flag) { f[int($1 / 204)]++ }
     END { for (b = 0; b < 1020; b++) {
             if (e[b] > 0 && e[b] + 2 * f[b] > 14 && e[b] + 2 * f[b] <= 16) print b > "last_checks.txt"
             if ((e[b] > 0 && e[b] + 2 * f[b] > 14) || (e[b] == 0 && f[b] > 8)) print b } }' \
  flagged.txt changed.txt > beyond_margin.txt
"$RS204" decode -f -q --erasures mixed1.map --json margin.json mixed1.204 margin.bin; expect_status 2 $? "default margin"
cmp -l packets.bin margin.bin | awk '{ print int(($1 - 1) / 188) }' | sort -un > wrong.txt
[ -z "$(comm -23 wrong.txt <(sort -n beyond_margin.txt))" ] || fail "default margin: blocks within reach not restored"
[ -s last_checks.txt ] || fail "mixed: no block within the last two checks"
[ "$(json margin.json uncorrectable)" -ge "$(wc -l < last_checks.txt)" ] ||
  fail "default margin: $(json margin.json uncorrectable) uncorrectable, $(wc -l < last_checks.txt) in the last checks"
[ "$(json margin.json uncorrectable)" -gt "$(json mixed.json uncorrectable)" ] || fail "default margin: as margin 0"

# The map follows the phase finder: a byte lost from the stream and from the map at the same
# offset (in block 245) costs one phase loss, the rest of block 246 skipped; block 245, at its
# phase but shifted after the slip, is not restored (with e flags only 16 - e parity bytes check
# it, so it may even be claimed), and every other block is.
{ head -c 50009 erased.204; tail -c +50011 erased.204; } > slipped.204
{ head -c 50009 erased.map; tail -c +50011 erased.map; } > slipped.map
"$RS204" decode -f -q --erasure-margin 0 --erasures slipped.map --json slipped.json slipped.204 slipped.bin
expect_status 2 $? "slipped stream with its map"
expect_json slipped.json sync.losses 1
expect_json slipped.json uncorrectable 0
expect_json slipped.json sync.bytes_skipped 203
packets_with_lost packets.bin 246 > expected.bin
[ "$(stat -c %s slipped.bin)" -eq "$(stat -c %s expected.bin)" ] || fail "slipped stream: wrong length"
cmp -l expected.bin slipped.bin | awk '{ print int(($1 - 1) / 188) }' | sort -u | grep -vx 245 &&
  fail "slipped stream with its map: packets other than the slipped one not restored"

# And the de-interleaver, both ways: the channel on the interleaved stream with the map indexed
# like it, read with --interleave 12; and corrupt --interleave 12, whose map is de-interleaved
# with its blocks (the same draws: seed 2 leaves at most 16 flags in a block).
"$RS204" encode -f -q --interleave 12 packets.bin interleaved.204
"$RS204" corrupt -f -q --erasure-rate 0.035 --erasures-out interleaved.map --seed 2 interleaved.204 hit.204
"$RS204" decode -f -q --interleave 12 --erasure-margin 0 --erasures interleaved.map --json inter.json hit.204 inter.bin
expect_status 0 $? "decode --interleave 12 --erasures"
expect_same packets.bin inter.bin "interleaved stream with its map"
"$RS204" corrupt -f -q --interleave 12 --erasure-rate 0.035 --erasures-out link.map --seed 2 --json link.json blocks.204 link.204
[ "$(stat -c %s link.map)" -eq "$(stat -c %s link.204)" ] || fail "corrupt --interleave 12: map and blocks differ in length"
"$RS204" decode -f -q --erasure-margin 0 --erasures link.map link.204 link.bin; expect_status 0 $? "decode of the interleaved link's blocks"
expect_same packets.bin link.bin "corrupt --interleave 12 with its map"
[ "$(flags_set link.map)" -le "$(json link.json injected.erased)" ] || fail "more flags than bytes erased on the link"
read -r most over <<< "$(flag_stats link.map)"
[ "$most" -eq 16 ] || fail "corrupt --interleave 12, seed 2: at most $most flags in a block"
# A stream that is not interleaved read with --interleave 12 is refused with its map as without
# it, though flags taken to the wrong bytes let a few blocks decode to something.
echo keep > out.bin
"$RS204" decode -f -q --interleave 12 --erasures erased.map erased.204 out.bin 2> err.txt
expect_status 1 $? "decode --interleave 12 --erasures of a stream not interleaved"
expect_in err.txt "this stream is not interleaved (leave out --interleave 12)" "--interleave 12 --erasures, not interleaved"
[ "$(cat out.bin)" = keep ] || fail "--interleave 12 --erasures, not interleaved: the output was written"

# The curves: every block within reach decodes to its data, every other one fails, the theory
# is given, and the thread count changes nothing.
for channel in erasures mixed; do
  "$RS204" curve -f -q --channel $channel --error-rate 0.005 --blocks 20000 --points 4 --from 0.03 --to 0.1 --seed 3 \
    --threads 1 --json curve_$channel.json curve1_$channel.csv; expect_status 0 $? "curve --channel $channel"
  "$RS204" curve -f -q --channel $channel --error-rate 0.005 --blocks 20000 --points 4 --from 0.03 --to 0.1 --seed 3 \
    --threads 5 curve5_$channel.csv
  expect_same curve1_$channel.csv curve5_$channel.csv "curve --channel $channel with 1 and 5 threads"
  awk -F, 'NR > 1 && ($10 + $11 != $12 || $13 != 0 || $12 == 0 || $3 == "nan") { bad = 1 } END { exit bad }' \
    curve1_$channel.csv || fail "curve --channel $channel: failures do not match the blocks beyond reach"
  expect_in curve1_$channel.csv "erasure_rate,blocks,theory" "curve --channel $channel header"
  expect_json curve_$channel.json channel $channel
done
expect_json curve_mixed.json error_rate 0.005

# Maps and options refused before any output is written: the output file keeps its bytes.
head -c 100 erased.map > short.map
cat erased.map erased.map > long.map
while read -r map want what; do
  echo keep > out.bin
  "$RS204" decode -f -q --erasures "$map" erased.204 out.bin 2> err.txt; expect_status 1 $? "$what"
  expect_in err.txt "$want" "$what"
  [ "$(cat out.bin)" = keep ] || fail "$what: the output was written"
done <<'EOF'
short.map 100 flags but the input has 208080 bytes     a short map
long.map 416160 flags but the input has 208080 bytes   a long map
missing.map cannot open the erasure map                a missing map
/dev/null is not a regular file                        a map that is not a file
EOF
cp erased.map own.map
"$RS204" decode -f -q --erasures own.map erased.204 own.map 2> err.txt; expect_status 1 $? "OUT is the map"
expect_in err.txt "(the erasure map) are the same file" "OUT is the map"
expect_same erased.map own.map "OUT is the map"
"$RS204" check -f -q --erasures own.map --log own.map erased.204 2> err.txt; expect_status 1 $? "--log is the map"
expect_same erased.map own.map "--log is the map"
cat erased.204 | "$RS204" check -f -q --erasures erased.map 2> err.txt; expect_status 1 $? "--erasures with stdin"
expect_in err.txt "needs the input to be a regular file" "--erasures with stdin"
while read -r want args; do
  # shellcheck disable=SC2086
  "$RS204" $args 2> err.txt; expect_status 1 $? "$args"
  expect_in err.txt "$want" "$args"
done <<'EOF'
--erasure-rate corrupt --erasure-rate nan --erasures-out x.map blocks.204 x.204
--erasure-rate corrupt --erasure-rate -0.1 --erasures-out x.map blocks.204 x.204
--erasure-rate corrupt --erasure-rate 1.5 --erasures-out x.map blocks.204 x.204
--erasures-out corrupt --erasure-rate 0.1 blocks.204 x.204
--erasures-out corrupt --erasure-rate 0.1 --erasures-out - blocks.204 x.204
same corrupt --erasure-rate 0.1 --erasures-out x.204 blocks.204 x.204
input corrupt --erasure-rate 0.1 --erasures-out blocks.204 blocks.204 x.204
--strip decode --strip --erasures erased.map erased.204 x.bin
--channel curve --channel sideways
--burst curve --channel erasures --burst 4
EOF
[ "$(stat -c %s blocks.204)" -eq 208080 ] || fail "a refused --erasures-out truncated the input"

finish
