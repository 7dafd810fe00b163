#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Records never lost without a word: an input file cut short while the tool reads it, a signal
# while the interleaver holds the last blocks, partial records counted once; and the look at the
# first blocks says what a stream is when the options say otherwise.
# Usage: stream_faults.sh RS204 STREAM_PROBE WORK_DIR
RS204=$1 INSPECT=$2 WORK=$3
source "$(dirname "$0")/common.sh"

"$INSPECT" packets 3000 8 > ts
"$RS204" encode -q -f ts blocks
"$RS204" encode -q -f --layout conventional ts blocks.conventional
"$RS204" encode -q -f --interleave 12 ts interleaved

# A file cut short while it is read (it is memory-mapped): an error that says so, and what was
# written is the stream's first packets, never the zeros past the new end.
"$INSPECT" packets 110000 9 > big.ts                   # about 20 MB of packets
"$RS204" encode -q -f big.ts big
{ "$RS204" decode -f --threads 2 --json cut.json big - 2> cut.txt; echo $? > cut.status; } |
  { head -c 65536 > cut.ts; truncate -s 1000000 big; cat >> cut.ts; }
expect_status 1 "$(cat cut.status)" "a file cut short while it is read"
expect_in cut.txt "was cut to 1000000 of its $((110000 * 204)) bytes while it was read" "a file cut short"
expect_in cut.txt "before it were processed and written (" "a file cut short: what was done"
expect_json cut.json exit_status 1
# The input behind the records written was read, whatever the file holds now.
[ "$(json cut.json bytes_in)" -ge $(($(json cut.json bytes_out) / 188 * 204)) ] ||
  fail "a file cut short: bytes_in $(json cut.json bytes_in) for $(json cut.json bytes_out) bytes out"
size=$(stat -c %s cut.ts)
[ $((size % 188)) -eq 0 ] || fail "a file cut short: $size bytes written, not whole packets"
expect_same <(head -c "$size" big.ts) cut.ts "a file cut short: what was written"

# The same for an erasure map cut short while it is read.
"$RS204" encode -q -f big.ts big
"$RS204" corrupt -q -f --erasure-rate 0.01 --erasures-out big.map --seed 2 big big.received
{ "$RS204" decode -f --threads 2 --erasures big.map big.received - 2> cut.txt; echo $? > cut.status; } |
  { head -c 65536 > cut.ts; truncate -s 1000000 big.map; cat >> cut.ts; }
expect_status 1 "$(cat cut.status)" "an erasure map cut short while it is read"
expect_in cut.txt "the erasure map 'big.map': it was cut to 1000000 of its $((110000 * 204)) bytes" "a map cut short"
size=$(stat -c %s cut.ts)
[ $((size % 188)) -eq 0 ] || fail "a map cut short: $size bytes written, not whole packets"
expect_same <(head -c "$size" big.ts) cut.ts "a map cut short: what was written"

# SIGINT while encode --interleave 12 holds the last 11 blocks in the interleaver: the flush is
# written too, so every packet reported written comes back.
rm -f feed && mkfifo feed
"$RS204" encode -q -f --interleave 12 --json il_int.json feed il_int & pid=$!
exec 3<> feed
head -c $((30 * 188)) ts >&3
sleep 0.5
kill -INT $pid
wait $pid; expect_status 130 $? "encode --interleave 12, SIGINT"
exec 3>&-
expect_json il_int.json packets 30
expect_json il_int.json bytes_out $(((30 + 11) * 204))
"$RS204" decode -q -f --interleave 12 il_int il_int.ts; expect_status 0 $? "decode of an interrupted interleaved encode"
expect_same <(head -c $((30 * 188)) ts) il_int.ts "SIGINT during encode --interleave 12: the packets written"

# corrupt --interleave 12 stopped the same way: its flush goes through the channel, every block
# read comes out, and the count leaves out the padding that flushed it.
"$RS204" corrupt -f --interleave 12 --rate 0 --seed 1 feed il_corrupt 2> il_corrupt.txt & pid=$!
exec 3<> feed
head -c $((30 * 204)) blocks >&3
sleep 0.5
kill -INT $pid
wait $pid; expect_status 130 $? "corrupt --interleave 12, SIGINT"
exec 3>&-
expect_in il_corrupt.txt "the 30 blocks read before it" "corrupt --interleave 12, SIGINT"
expect_same <(head -c $((30 * 204)) blocks) il_corrupt "corrupt --interleave 12, SIGINT: the blocks written"

# bytes_in counts a partial last record once, from a file and from a pipe, interleaved or not.
head -c 1000 ts > part.ts
head -c 10000 interleaved > part.il
counted_once() {  # counted_once FILE ARGS... (reading standard input)
  local file=$1; shift
  "$RS204" "$@" < "$file" 2> /dev/null
  expect_json in.json bytes_in "$(stat -c %s "$file")"
  cat "$file" | "$RS204" "$@" 2> /dev/null
  expect_json in.json bytes_in "$(stat -c %s "$file")"
}
counted_once part.ts encode -q -f --json in.json - /dev/null
counted_once part.ts encode -q -f --interleave 12 --json in.json - /dev/null
counted_once part.il decode -q -f --interleave 12 --json in.json - /dev/null
counted_once part.il check -q -f --interleave 12 --json in.json -

# The look at the first blocks.
"$RS204" check --interleave 12 blocks 2> err.txt; expect_status 1 $? "--interleave 12 on blocks not interleaved"
expect_in err.txt "this stream is not interleaved (leave out --interleave 12)" "--interleave 12 on blocks not interleaved"
{ random_bytes 5 3 | head -c 1000; cat blocks.conventional; } > garbage_first
"$RS204" decode -f --layout auto --json garbage.json garbage_first out.ts 2> err.txt
expect_status 2 $? "--layout auto after 1000 bytes of garbage"
expect_in err.txt "layout auto: conventional" "--layout auto after 1000 bytes of garbage"
expect_json garbage.json sync.bytes_skipped 1000
expect_same ts out.ts "--layout auto after 1000 bytes of garbage"
"$RS204" corrupt -f --rate 0.01 ts out.bin 2> err.txt; expect_status 1 $? "corrupt of 188-byte packets"
expect_in err.txt "this looks like 188-byte packets" "corrupt of 188-byte packets"
[ -e out.bin ] && fail "corrupt of 188-byte packets: output written"
# Nothing found in phase at all is not an empty input.
random_bytes 300 4 > noise
"$RS204" check --layout native noise 2> err.txt; expect_status 2 $? "noise"
expect_in err.txt "no block was found in phase: all $((204 * 300)) bytes were skipped" "noise"
grep -q "the input is empty" err.txt && fail "noise: called empty"

finish
