#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tool end to end on generated data: round trips on both layouts, thread counts, the test
# channel's reproducibility, the correction limit, --keep-parity, check and the estimated rate.
# Usage: roundtrip.sh RS204 STREAM_INSPECT WORK_DIR
RS204=$1 INSPECT=$2 WORK=$3
source "$(dirname "$0")/common.sh"

# 9400 blocks of random bytes are also 10200 whole packets.
"$INSPECT" packets 10200 1 > packets.bin || fail "making random data"

for layout in native conventional; do
  "$RS204" encode -f -q --layout $layout packets.bin blocks.$layout; expect_status 0 $? "encode $layout"
  [ "$(stat -c %s blocks.$layout)" -eq $((10200 * 204)) ] || fail "encode $layout: wrong size"
  "$RS204" decode -f -q --layout $layout blocks.$layout decoded.bin; expect_status 0 $? "decode $layout"
  expect_same packets.bin decoded.bin "round trip $layout"
  "$RS204" check -f -q --layout $layout --json check.json blocks.$layout; expect_status 0 $? "check $layout"
  expect_json check.json clean 10200
  expect_json check.json uncorrectable 0
done
cmp -s blocks.native blocks.conventional && fail "the two layouts give the same blocks"
"$RS204" check -f -q --layout conventional --json wrong.json blocks.native; expect_status 1 $? "check with the other layout"

# Through pipes, and with one thread or many: the same bytes.
cat packets.bin | "$RS204" encode -f -q --threads 1 | "$RS204" decode -f -q --threads 3 - - > piped.bin
expect_same packets.bin piped.bin "encode | decode through pipes"
"$RS204" corrupt -f -q --rate 0.03 --seed 9 --threads 1 blocks.native one.bin
"$RS204" corrupt -f -q --rate 0.03 --seed 9 --threads 7 --json corrupt.json blocks.native many.bin
expect_same one.bin many.bin "corrupt with 1 and 7 threads"
"$RS204" decode -f -q --threads 1 one.bin dec1.bin; expect_status 2 $? "decode at 3e-2"
"$RS204" decode -f -q --threads 7 one.bin dec7.bin; expect_status 2 $? "decode at 3e-2, 7 threads"
expect_same dec1.bin dec7.bin "decode with 1 and 7 threads"

# The channel reports what it did, and its seed reproduces it.
expect_json corrupt.json injected.seed 9
expect_json corrupt.json injected.rate 0.03
bytes=$(json corrupt.json injected.bytes)
[ "$(cmp -l blocks.native one.bin | wc -l)" -eq "$bytes" ] || fail "corrupt: injected.bytes is not the bytes changed"
"$RS204" corrupt -f -q --per-block 5 --json fresh.json blocks.native fresh1.bin
"$RS204" corrupt -f -q --per-block 5 --seed "$(json fresh.json injected.seed)" blocks.native fresh2.bin
expect_same fresh1.bin fresh2.bin "corrupt with the reported seed"
"$RS204" corrupt -f -q --per-block 5 --seed 1 blocks.native other.bin
cmp -s fresh1.bin other.bin && fail "different seeds, same corruption"

# The estimate of the input's byte error rate is close to what was injected (3e-2).
"$RS204" check -f -q --json est.json one.bin
awk -v e="$(json est.json estimated_byte_error_rate)" 'BEGIN { exit !(e > 0.0285 && e < 0.0315) }' ||
  fail "estimated byte error rate $(json est.json estimated_byte_error_rate), injected 0.03"

# 8 changed bytes per block are all corrected, 9 are not; --keep-parity restores the blocks.
for layout in native conventional; do
  "$RS204" corrupt -f -q --layout $layout --per-block 8 --burst 3 --seed 4 blocks.$layout eight.bin
  "$RS204" decode -f -q --layout $layout --json eight.json eight.bin eight.dec; expect_status 0 $? "8 per block, $layout"
  expect_same packets.bin eight.dec "8 per block decoded, $layout"
  expect_json eight.json corrected_by_count.8 10200
  expect_json eight.json bytes_corrected $((8 * 10200))
  "$RS204" decode -f -q --layout $layout --keep-parity eight.bin kept.bin; expect_status 0 $? "--keep-parity"
  expect_same blocks.$layout kept.bin "--keep-parity, $layout"
done
# Random payloads (not transport packets, which a stream this damaged is not taken for).
random_bytes 9400 1 > random.bin
"$RS204" encode -f -q --any-payload random.bin random.204
"$RS204" corrupt -f -q --per-block 9 --seed 4 random.204 nine.bin
"$RS204" check -f -q --no-resync --any-payload --json nine.json nine.bin; expect_status 2 $? "9 per block"
[ "$(json nine.json corrected_by_count.1)" -eq 0 ] || fail "9 per block: a block corrected with 1 byte"
[ "$(json nine.json uncorrectable)" -ge 10100 ] || fail "9 per block: $(json nine.json uncorrectable) uncorrectable"

# --json - writes the summary to stdout; the text summary goes to stderr, --quiet drops it.
"$RS204" check -f --json - blocks.native > stdout.json 2> stderr.txt
expect_json stdout.json blocks 10200
expect_json stdout.json exit_status 0
expect_in stderr.txt "uncorrectable" "text summary on stderr"
"$RS204" check -f -q blocks.native 2> quiet.txt
[ -s quiet.txt ] && fail "--quiet still wrote to stderr"

# The curve: every block with at most 8 changes decodes to its data, and every other one fails.
"$RS204" curve -f -q --blocks 20000 --points 4 --from 0.02 --to 0.06 --seed 3 curve.csv; expect_status 0 $? "curve"
[ "$(wc -l < curve.csv)" -eq 5 ] || fail "curve: expected a header and 4 rows"
awk -F, 'NR > 1 && ($10 + $11 != $12 || $13 != 0 || $12 == 0) { bad = 1 } END { exit bad }' curve.csv ||
  fail "curve: failures do not match the blocks beyond correction"

finish
