#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Energy dispersal through the tool: encode --energy-dispersal scrambles (the check value, 0xB8
# every 8 blocks), decode and check --energy-dispersal find the group phase and give back exactly
# the packets (hard bytes, soft bits, interleaved, through a pipe, across a slip), uncorrectable
# packets are descrambled and marked with their sync byte right, and a scrambled stream read
# without the option is explained instead of counted as 1 in 8 lost.
# Usage: energy_dispersal.sh RS204 STREAM_INSPECT WORK_DIR
RS204=$1 INSPECT=$2 WORK=$3
source "$(dirname "$0")/common.sh"

sync_bytes() { od -An -v -tx1 -w204 "$1" | awk '{ printf "%s ", $1 }'; }

# The check value: packets of zeros after the sync byte scramble into the sequence itself.
for ((i = 0; i < 16; i++)); do printf '\x47'; head -c 187 /dev/zero; done > zeros.ts
"$RS204" encode -f -q --energy-dispersal zeros.ts zeros.204 || fail "encode --energy-dispersal"
[ "$(head -c 7 zeros.204 | od -An -tx1 | tr -d ' \n')" = "b803f6083430b8" ] || fail "not the check value"
[ "$(sync_bytes zeros.204)" = "$(printf 'b8 47 47 47 47 47 47 47 %.0s' 1 2)" ] || fail "sync bytes: $(sync_bytes zeros.204)"

"$INSPECT" packets 2000 3 > packets.ts || fail "making packets"
"$RS204" encode -f -q --energy-dispersal packets.ts scrambled.204
"$RS204" decode -f -q --energy-dispersal --json decode.json scrambled.204 decoded.ts
expect_status 0 $? "decode --energy-dispersal"
expect_same packets.ts decoded.ts "decode --energy-dispersal"
expect_json decode.json energy_dispersal true
"$RS204" check -q --energy-dispersal --json check.json scrambled.204
expect_status 0 $? "check --energy-dispersal"
expect_json check.json clean 2000
cat scrambled.204 | "$RS204" decode -q --energy-dispersal > piped.ts
expect_same packets.ts piped.ts "decode --energy-dispersal through a pipe"

# Without the option the stream is explained, and nothing is written.
for command in check decode; do
  out=$([ $command = decode ] && echo not_written.ts)
  "$RS204" $command -q scrambled.204 $out 2> plain_$command.err
  expect_status 1 $? "$command without --energy-dispersal"
  expect_in plain_$command.err "went through energy dispersal (sync byte 0xB8 every 8 blocks" "$command"
  expect_in plain_$command.err "add --energy-dispersal" "$command"
done
[ -s not_written.ts ] && fail "decode without --energy-dispersal wrote packets"
head -c $((188 * 64)) decoded.ts > first.ts
"$RS204" encode -f -q --energy-dispersal first.ts again.204
"$RS204" decode -f -q --any-payload --no-mark-tei again.204 still_scrambled.ts
"$RS204" encode -f -q still_scrambled.ts twice.204 2> twice.err
expect_status 1 $? "encode of scrambled packets"
expect_in twice.err "went through energy dispersal already" "encode of scrambled packets"

# Damage: every packet comes back or is marked, its sync byte 0x47 and its flag set.
"$RS204" corrupt -f -q --rate 0.04 --seed 4 scrambled.204 hit.204
"$RS204" decode -f -q --energy-dispersal --json hit.json hit.204 hit.ts
[ "$(json hit.json uncorrectable)" -ge 1 ] || fail "no block beyond reach at this rate"
"$INSPECT" lost packets.ts hit.ts > compare.txt
expect_in compare.txt "packets 2000 wrong 0 marked $(json hit.json uncorrectable)" "damaged scrambled stream"

# Interleaved and scrambled, as a broadcast link sends it.
"$RS204" encode -f -q --energy-dispersal --interleave 12 packets.ts link.204
"$RS204" decode -f -q --energy-dispersal --interleave 12 link.204 link.ts
expect_same packets.ts link.ts "decode --interleave 12 --energy-dispersal"

# A slip of 300 bytes in a pipe: the packets after it placed in their groups anew, the rest exact.
head -c $((204 * 500)) scrambled.204 > part1
tail -c +$((204 * 500 + 301)) scrambled.204 > part2
cat part1 part2 | "$RS204" decode -q --energy-dispersal --json slip.json > slip.ts
lost=$(json slip.json lost_packets)
[ "$lost" -ge 1 ] || fail "the slip lost no packet"
"$INSPECT" lost packets.ts slip.ts > slip.txt
expect_in slip.txt "wrong 0 marked $lost" "a slip in a scrambled stream"

# Soft bits: the same stream through the AWGN channel.
"$RS204" corrupt -f -q --channel awgn --ebn0 7.5 --seed 2 scrambled.204 scrambled.soft
"$RS204" decode -f -q --soft --energy-dispersal scrambled.soft soft.ts
expect_status 0 $? "decode --soft --energy-dispersal"
expect_same packets.ts soft.ts "decode --soft --energy-dispersal"
"$RS204" check -q --soft --energy-dispersal scrambled.soft
expect_status 0 $? "check --soft --energy-dispersal"

# A broadcast capture of soft bits: scrambled, encoded, interleaved, through the AWGN channel.
"$RS204" corrupt -f -q --channel awgn --ebn0 7.5 --seed 6 link.204 link.soft
"$RS204" decode -f -q --soft --interleave 12 --energy-dispersal --json link_soft.json link.soft link_soft.ts
expect_status 0 $? "decode --soft --interleave 12 --energy-dispersal"
expect_same packets.ts link_soft.ts "decode --soft --interleave 12 --energy-dispersal"
[ "$(json link_soft.json corrected)" -ge 10 ] || fail "7.5 dB corrected too few blocks to mean anything"

# Options that do not go with it.
for options in "--strip" "--keep-parity" "--any-payload"; do
  "$RS204" decode -f -q --energy-dispersal $options scrambled.204 refused.ts 2> refused.err
  expect_status 1 $? "decode --energy-dispersal $options"
done
finish
