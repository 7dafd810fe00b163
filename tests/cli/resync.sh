#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The block phase: streams that gained or lost bytes, carry garbage, or have a block cut short,
# in both layouts, for two streams of transport packets.  Decoding must give exactly the packets
# of the blocks that were not hit, a marked stand-in for each block a slip hit (one packet per
# block sent), report each loss and regain with its offset, count no block read out of phase as
# corrected, and exit 2 (data lost).
# Usage: resync.sh RS204 STREAM_PROBE WORK_DIR
RS204=$1 INSPECT=$2 WORK=$3
source "$(dirname "$0")/common.sh"

B=204
"$INSPECT" packets 51 5 > random.packets          # 51 transport packets
"$INSPECT" packets 51 9 > ts.packets
random_bytes 3 6 > junk.bin                         # 612 bytes of junk
insert_at() { head -c "$2" "$1"; printf '\x33'; tail -c +$(($2 + 1)) "$1"; }
delete_at() { head -c "$2" "$1"; tail -c +$(($2 + 2)) "$1"; }
junk_at() { head -c "$2" "$1"; head -c "$3" junk.bin; tail -c +$(($2 + 1)) "$1"; }
cut_block() { head -c $(($2 * B + 100)) "$1"; tail -c +$((($2 + 1) * B + 1)) "$1"; }

#    name                 how the stream is damaged                          packets lost  losses  stand-ins
cases=(
  "inserted byte|insert_at blocks $((10 * B + 50))|10|1|1"
  "deleted byte|delete_at blocks $((10 * B + 50))|10|1|1"
  "inserted, then deleted|insert_at blocks $((10 * B + 50)) > once; delete_at once $((30 * B + 51))|10 30|2|2"
  "garbage between blocks|junk_at blocks $((20 * B)) 500|20+2|1|2"
  "block cut short|cut_block blocks 15|15|1|1"
  "leading garbage|junk_at blocks 0 7||1|0"
)
for layout in native conventional; do
  for payload in random ts; do
    "$RS204" encode -f -q --layout $layout $payload.packets blocks
    for entry in "${cases[@]}"; do
      IFS='|' read -r name damage hit losses stand_ins <<< "$entry"
      what="$name ($layout, $payload)"
      eval "$damage" > damaged
      # shellcheck disable=SC2086
      packets_with_lost $payload.packets $hit > expected
      "$RS204" decode -f -q --layout $layout --json decode.json damaged decoded; expect_status 2 $? "$what"
      expect_same expected decoded "$what: the packets of the blocks not hit"
      expect_json decode.json corrected 0
      expect_json decode.json uncorrectable 0
      expect_json decode.json lost_packets "$stand_ins"
      expect_json decode.json sync.losses "$losses"
      [ "$(json decode.json sync.bytes_skipped)" -gt 0 ] || fail "$what: no bytes skipped"
      "$RS204" check -f -q --layout $layout --json check.json damaged; expect_status 2 $? "check: $what"
      expect_json check.json blocks "$(json decode.json blocks)"
      # Through a pipe the input is read, not mapped: the same packets.
      cat damaged | "$RS204" decode -f -q --layout $layout - piped; expect_status 2 "${PIPESTATUS[1]}" "$what, piped"
      expect_same expected piped "$what, piped"
    done
  done
done

# The loss and the regain with their offsets, in the summary, the JSON and the log.
"$RS204" encode -f -q random.packets blocks
insert_at blocks $((10 * B + 50)) > damaged
"$RS204" decode -f --log slip.jsonl --json slip.json damaged decoded 2> summary.txt; expect_status 2 $? "one slip"
expect_in summary.txt "block phase lost at offset $((10 * B))" "one slip: summary"
expect_in summary.txt "block phase found at offset $((11 * B + 1)) ($((B + 1)) bytes skipped, 1 packets lost, written marked)" "one slip: summary"
expect_json slip.json sync.events.0.event sync_lost
expect_json slip.json sync.events.0.offset $((10 * B))
expect_json slip.json sync.events.1.event sync_found
expect_json slip.json sync.events.1.offset $((11 * B + 1))
expect_json slip.json sync.events.1.bytes_skipped $((B + 1))
grep -qF '{"event":"sync_lost","offset":2040}' slip.jsonl || fail "log: no sync_lost at 2040"
grep -qF '{"event":"sync_found","offset":2245,"bytes_skipped":205,"lost_packets":1}' slip.jsonl || fail "log: no sync_found at 2245"

# --no-resync keeps reading every 204 bytes from the start: garbage after the slip, no loss seen.
"$RS204" decode -f -q --no-resync --json plain.json damaged plain; expect_status 1 $? "--no-resync (partial block at the end)"
expect_json plain.json sync.losses 0
[ "$(json plain.json uncorrectable)" -ge 40 ] || fail "--no-resync: the shifted blocks are not uncorrectable"

# 188-byte packets given to decode.
"$RS204" decode -f ts.packets out 2> err.txt; expect_status 1 $? "packets to decode"
expect_in err.txt "this looks like 188-byte packets (0x47 every 188 bytes); did you mean encode?" "packets to decode"
[ ! -s out ] || fail "packets to decode: output written"

finish
