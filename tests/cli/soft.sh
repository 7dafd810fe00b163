#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Soft bits through the tool: corrupt --channel awgn writes 1632 per block, decode --soft and
# check --soft take them (layout judged from their hard decisions, --keep-parity, --mark-tei,
# --json, --log), the soft decoder gets back blocks hard decoding of the same bits loses, and the
# options that do not go with soft bits, soft bits without --soft, bytes with it and soft bits too
# noisy to judge are refused before anything is written.
# Usage: soft.sh RS204 STREAM_INSPECT WORK_DIR
RS204=$1 INSPECT=$2 WORK=$3
source "$(dirname "$0")/common.sh"

# The hard decisions of soft bits (a bit is 1 where its int8 is negative).
hard_decisions() {  # hard_decisions SOFT BLOCKS
  od -An -v -tu1 -w8 "$1" |
    awk '{ v = 0; for (i = 1; i <= 8; i++) v = v * 2 + ($i >= 128); printf "%c", v }' LC_ALL=C > "$2"
}

"$INSPECT" packets 600 1 > packets.bin || fail "making packets"
"$RS204" encode -f -q packets.bin blocks.204 || fail "encode"
"$RS204" encode -f -q --layout conventional packets.bin conventional.204 || fail "encode conventional"

# At 7.5 dB every block comes back; the soft bits are 8 per byte, their signs the blocks' bits.
"$RS204" corrupt -f -q --channel awgn --ebn0 7.5 --seed 5 --json corrupt.json blocks.204 clean.soft
expect_status 0 $? "corrupt --channel awgn"
[ "$(stat -c %s clean.soft)" -eq $((8 * $(stat -c %s blocks.204))) ] || fail "not 1632 soft bits per block"
expect_json corrupt.json injected.channel awgn
expect_json corrupt.json injected.llr_scale 4
hard_decisions clean.soft clean.204
[ "$(cmp -l blocks.204 clean.204 | wc -l)" -eq "$(json corrupt.json injected.bytes)" ] ||
  fail "injected.bytes is not the number of wrong hard decisions"
"$RS204" decode -f -q --soft --json clean.json clean.soft decoded.bin
expect_status 0 $? "decode --soft at 7.5 dB"
expect_same packets.bin decoded.bin "decode --soft at 7.5 dB"
expect_json clean.json soft true
expect_json clean.json uncorrectable 0
expect_json clean.json bytes_corrected "$(json corrupt.json injected.bytes)"
"$RS204" decode -f -q --soft --keep-parity clean.soft decoded.204
expect_same blocks.204 decoded.204 "decode --soft --keep-parity"
"$RS204" corrupt -f -q --channel awgn --ebn0 7.5 --seed 5 blocks.204 again.soft
expect_same clean.soft again.soft "corrupt --channel awgn with one seed"

# The conventional layout is found from the hard decisions.
"$RS204" corrupt -f -q --channel awgn --ebn0 7.5 --seed 5 conventional.204 conventional.soft
"$RS204" decode -f -q --soft --layout auto --json auto.json conventional.soft auto.bin
expect_same packets.bin auto.bin "decode --soft --layout auto of the conventional layout"
expect_json auto.json layout conventional

# At 6.0 dB hard decoding of the same bits loses blocks the soft decoder gets back; what it cannot
# is logged and marked.
"$RS204" corrupt -f -q --channel awgn --ebn0 6.0 --seed 9 blocks.204 noisy.soft
"$RS204" check -f -q --soft --json soft.json --log soft.jsonl noisy.soft
soft_lost=$(json soft.json uncorrectable)
hard_decisions noisy.soft noisy.204
"$RS204" check -f -q --no-resync --json hard.json noisy.204
hard_lost=$(json hard.json uncorrectable)
[ "$hard_lost" -ge 20 ] && [ "$soft_lost" -lt $((hard_lost / 4)) ] ||
  fail "6.0 dB: hard decoding lost $hard_lost blocks, soft decoding $soft_lost"
[ "$(grep -c '"uncorrectable"' soft.jsonl)" -eq "$soft_lost" ] || fail "the log lists another number of failures"
[ "$(json soft.json corrected_by_count.9)" -ge 1 ] || fail "no block corrected beyond 8 bytes"
"$RS204" decode -f -q --soft --mark-tei --json marked.json noisy.soft marked.ts
expect_json marked.json marked "$soft_lost"

# An interleaved link at 5.5 dB (some blocks beyond the soft decoder's reach): the soft bits de-interleaved by decode --soft --interleave 12 give
# exactly what decoding them de-interleaved first (by the definition) gives, failures included;
# a byte's 8 soft bits move together.  Through a pipe too, and check --soft the same counts.
"$RS204" encode -f -q --interleave 12 packets.bin interleaved.204
"$RS204" corrupt -f -q --channel awgn --ebn0 5.5 --seed 3 interleaved.204 interleaved.soft
"$RS204" decode -f -q --soft --interleave 12 --no-mark-tei --json il.json interleaved.soft il.bin
"$INSPECT" deinterleave-soft interleaved.soft by_definition.soft
"$RS204" decode -f -q --soft --no-mark-tei --json first.json by_definition.soft first.bin
expect_same first.bin il.bin "decode --soft --interleave 12 against the soft bits de-interleaved first"
expect_json il.json uncorrectable "$(json first.json uncorrectable)"
expect_json il.json bytes_corrected "$(json first.json bytes_corrected)"
expect_json il.json blocks 600
[ "$(json il.json uncorrectable)" -ge 5 ] || fail "5.5 dB: only $(json il.json uncorrectable) blocks beyond reach"
cat interleaved.soft | "$RS204" check -q --soft --interleave 12 --json il_check.json
expect_json il_check.json uncorrectable "$(json first.json uncorrectable)"
"$RS204" corrupt -f -q --channel awgn --ebn0 9 --seed 3 interleaved.204 interleaved_9db.soft
"$RS204" decode -f -q --soft interleaved_9db.soft not_deinterleaved.bin 2> not_il.err
expect_status 1 $? "decode --soft of an interleaved stream without --interleave 12"
expect_in not_il.err "--interleave 12" "decode --soft of an interleaved stream"

# Behind the inner code: a small concatenated curve, interleaved; its CSV names the inner bit
# error rate, its JSON the code rate, and the soft decoder fails no more blocks than hard decoding.
"$RS204" curve -f -q --channel conv --code-rate 1/2 --interleave 12 --blocks 1200 --points 2 --from 1.8 --to 2.0 \
  --seed 4 --json conv.json conv.csv
expect_status 0 $? "curve --channel conv"
head -1 conv.csv | grep -q '^ebn0_db,blocks,inner_bit_error_rate,hard_failed_fraction' || fail "curve --channel conv: CSV header"
expect_json conv.json code_rate 1/2
awk -F, 'NR > 1 && ($14 > $4 || $3 <= 0 || $3 > 0.02) { bad = 1 } END { exit bad }' conv.csv ||
  fail "curve --channel conv: soft above hard, or an inner bit error rate out of range"
"$RS204" curve -f -q --channel awgn --code-rate 3/4 --blocks 10 --points 1 out.csv 2> err.txt
expect_status 1 $? "curve --code-rate without conv"
expect_in err.txt "--code-rate needs --channel conv" "curve --code-rate without conv"

# Refused before anything is written; soft bits and bytes mistaken for each other, and soft bits
# too noisy to judge, are named as such.
"$RS204" corrupt -f -q --channel awgn --ebn0 3 --seed 5 blocks.204 noisy.soft
while IFS='|' read -r want what; do
  echo keep > out.bin
  # shellcheck disable=SC2086
  "$RS204" $what -f -q 2> err.txt; expect_status 1 $? "$what"
  expect_in err.txt "$want" "$what"
  [ "$(cat out.bin)" = keep ] || fail "$what: the output was written"
done <<'TABLE'
--channel awgn needs --ebn0 DB|corrupt --channel awgn blocks.204 out.bin
no --rate, --per-block|corrupt --channel awgn --ebn0 6 --rate 0.1 blocks.204 out.bin
--ebn0 needs --channel awgn|corrupt --ebn0 6 --rate 0.1 blocks.204 out.bin
--soft reads whole records|decode --soft --erasures blocks.204 clean.soft out.bin
looks like 204-byte blocks (0x47 every 204 bytes), not soft bits: leave out --soft|decode --soft blocks.204 out.bin
looks like 204-byte blocks (0x47 every 204 bytes), not soft bits: leave out --soft|check --soft conventional.204
this looks like soft bits (1632 signed bytes a block|decode clean.soft out.bin
this looks like soft bits (1632 signed bytes a block|check interleaved.soft
this looks like soft bits (1632 signed bytes a block|decode --interleave 12 interleaved.soft out.bin
the soft bits are too noisy for their blocks to be judged|decode --soft noisy.soft out.bin
the soft bits are too noisy for their blocks to be judged|check --soft --layout conventional noisy.soft
TABLE
finish
