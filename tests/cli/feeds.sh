#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tool on real feeds: marking, --layout auto and trailers that are not parity (--strip),
# interleaving, the per-block log and periodic statistics, signals, a full disk, --keep-partial,
# outputs opened before input is read, checked numbers, and the small things of the command line.
# Usage: feeds.sh RS204 STREAM_PROBE WORK_DIR
RS204=$1 INSPECT=$2 WORK=$3
source "$(dirname "$0")/common.sh"

"$INSPECT" packets 2000 4 > ts.packets
"$RS204" encode -f -q ts.packets blocks
"$RS204" encode -f -q --layout conventional ts.packets blocks.conventional

# Marking, the default: every packet of an uncorrectable block is flagged, its sync byte restored
# when hit; --mark-tei says the same, --no-mark-tei writes them as they came.
"$RS204" corrupt -f -q --rate 0.05 --seed 2 blocks heavy
"$RS204" decode -f -q --no-resync --no-mark-tei heavy plain.ts; expect_status 2 $? "decode --no-mark-tei at 5e-2"
"$RS204" decode -f -q --no-resync --json marked.json heavy marked.ts; expect_status 2 $? "decode, marking"
"$RS204" decode -f -q --no-resync --mark-tei heavy asked.ts; expect_status 2 $? "--mark-tei"
expect_same marked.ts asked.ts "--mark-tei against the default"
"$RS204" decode -f -q --mark-tei --no-mark-tei heavy both.ts 2> err.txt; expect_status 1 $? "both markings"
expect_in err.txt "give one of them" "both markings"
[ -e both.ts ] && fail "both markings: output written"
"$INSPECT" tei ts.packets plain.ts marked.ts > tei.txt || fail "--mark-tei: packets not marked as they should be"
read -r _ _ _ unrestored _ marked < tei.txt
[ "$marked" -eq "$unrestored" ] && [ "$marked" -gt 500 ] || fail "--mark-tei: $marked of $unrestored marked"
expect_json marked.json marked "$marked"
[ "$(cmp -l plain.ts marked.ts | awk '$1 % 188 == 1' | wc -l)" -gt 10 ] || fail "--mark-tei: too few sync bytes restored"

# --layout auto on blocks of the conventional layout.
"$RS204" decode -f --layout auto blocks.conventional out.ts 2> err.txt; expect_status 0 $? "--layout auto"
expect_in err.txt "layout auto: conventional" "--layout auto"
expect_same ts.packets out.ts "--layout auto, conventional"

# 204-byte records whose trailers are not parity: said plainly, nothing written; --strip drops them.
"$INSPECT" records ts.packets 8 > records
rm -f out.ts
for command in "decode -f records out.ts" "check records"; do
  # shellcheck disable=SC2086
  "$RS204" $command 2> err.txt; expect_status 1 $? "$command"
  expect_in err.txt "the 16-byte trailers are not parity of this code in either layout" "$command"
done
expect_in err.txt "none of the first 64 blocks decodes in either layout" "check records"
[ -e out.ts ] && fail "trailers: output written"
"$RS204" decode -f -q --strip --json strip.json records out.ts; expect_status 0 $? "--strip"
expect_same ts.packets out.ts "--strip"
expect_json strip.json stripped 2000

# Interleaving: encode then decode gives exactly the packets; the stream is 11 blocks longer and
# keeps 0x47 every 204 bytes; bursts of 96 bytes are corrected with it and not without.
"$RS204" encode -f -q --interleave 12 ts.packets interleaved
[ "$(stat -c %s interleaved)" -eq $(((2000 + 11) * 204)) ] || fail "--interleave: not 11 blocks longer"
[ "$(od -An -v -tx1 -w204 interleaved | awk '$1 != "47"' | wc -l)" -eq 0 ] || fail "--interleave: sync cadence broken"
"$RS204" decode -f -q --interleave 12 interleaved out.ts; expect_status 0 $? "decode --interleave 12"
expect_same ts.packets out.ts "encode then decode --interleave 12"
"$RS204" check -f -q --interleave 12 --json il.json interleaved; expect_status 0 $? "check --interleave 12"
"$RS204" check -f interleaved 2> err.txt; expect_status 1 $? "check of an interleaved stream without --interleave"
expect_in err.txt "this stream is interleaved (--interleave 12)" "check of an interleaved stream without --interleave"
expect_json il.json blocks 2000
"$RS204" corrupt -f -q --rate 0.0008 --burst 96 --seed 1 --json burst.json interleaved bursts.il
[ "$(json burst.json injected.runs)" -ge 2 ] || fail "too few bursts"
"$RS204" decode -f -q --interleave 12 --json bursts.json bursts.il out.ts; expect_status 0 $? "bursts of 96, interleaved"
expect_same ts.packets out.ts "bursts of 96, interleaved"
[ "$(json bursts.json corrected)" -gt 0 ] || fail "bursts of 96, interleaved: nothing corrected"
"$RS204" corrupt -f -q --rate 0.0008 --burst 96 --seed 1 blocks bursts.plain
"$RS204" decode -f -q --no-resync --json plain.json bursts.plain out.ts; expect_status 2 $? "bursts of 96, not interleaved"
# corrupt --interleave 12: the same bursts on an interleaved link, blocks in and blocks out.
"$RS204" corrupt -f -q --interleave 12 --rate 0.0008 --burst 96 --seed 1 --json link.json blocks bursts.link
[ "$(stat -c %s bursts.link)" -eq $((2000 * 204)) ] || fail "corrupt --interleave: not as many blocks out as in"
expect_json link.json blocks 2000
expect_json link.json bytes_out $((2000 * 204))
"$RS204" decode -f -q --json link_decoded.json bursts.link out.ts; expect_status 0 $? "bursts of 96 on an interleaved link"
expect_same ts.packets out.ts "bursts of 96 on an interleaved link"
[ "$(json link_decoded.json corrected)" -gt 0 ] || fail "bursts of 96 on an interleaved link: nothing corrected"

# The curve's burst channel: 96-byte bursts, rare enough not to meet, never defeat the interleaved
# code, and do defeat the plain one.
"$RS204" curve -f -q --blocks 100000 --points 1 --from 1e-4 --to 1e-4 --burst 96 --interleave 12 --seed 3 \
  --json curve.json curve.csv; expect_status 0 $? "curve, bursts of 96, interleaved"
expect_json curve.json points.0.uncorrectable 0
expect_json curve.json points.0.miscorrected 0
expect_json curve.json points.0.theory null
[ "$(json curve.json points.0.beyond_capacity)" -eq 0 ] || fail "curve: a block got more than 8 changes through the interleaver"
"$RS204" curve -f -q --blocks 100000 --points 1 --from 1e-4 --to 1e-4 --burst 96 --seed 3 --json flat.json > /dev/null
[ "$(json flat.json points.0.uncorrectable)" -gt 5 ] || fail "curve, bursts of 96 without interleaving: too few failures"

# The per-block log: one line per corrected or uncorrectable block (every block with --log-all),
# and the phase events; statistics every interval on a live feed.
"$RS204" corrupt -f -q --rate 0.01 --seed 5 blocks noisy
{ head -c $((204 * 500 + 9)) noisy; tail -c +$((204 * 500 + 11)) noisy; } > slipped   # one byte lost
"$RS204" decode -f -q --log log.jsonl --json log.json slipped out.ts; expect_status 2 $? "decode --log"
[ "$(grep -c '"outcome":"corrected"' log.jsonl)" -eq "$(json log.json corrected)" ] || fail "log: corrected lines"
[ "$(grep -c '"outcome":"uncorrectable"' log.jsonl)" -eq "$(json log.json uncorrectable)" ] || fail "log: uncorrectable lines"
grep -q '"event":"sync_lost","offset":102000' log.jsonl || fail "log: no sync_lost at block 500"
grep -q '"outcome":"clean"' log.jsonl && fail "log: a clean block logged without --log-all"
"$RS204" check -f -q --log all.jsonl --log-all blocks; expect_status 0 $? "check --log-all"
[ "$(grep -c '"outcome":"clean"' all.jsonl)" -eq 2000 ] || fail "--log-all: not every block"
{ head -c 102000 blocks; sleep 1.3; tail -c +102001 blocks; } |
  "$RS204" check -f -q --log stats.jsonl --stats-interval 0.4; expect_status 0 $? "--stats-interval"
[ "$(grep -c '^{"stats"' stats.jsonl)" -ge 3 ] || fail "--stats-interval: fewer than 3 statistics records"
tail -n 1 stats.jsonl | grep -q '"blocks":2000' || fail "--stats-interval: the last record does not count every block"

# Signals: the blocks in flight are finished, whole records written, the summary and the JSON
# (interrupted) written, status 128 + the signal.
slow_zeros() { while :; do head -c 40800 /dev/zero || break; sleep 0.05; done; }
for sig in INT TERM; do
  rm -f sig.out  # (over a file, the whole records would go to sig.out.partial: file_safety.sh)
  started=$(date +%s.%N)
  slow_zeros | "$RS204" encode -f --any-payload --json sig.json - sig.out 2> sig.txt &
  pid=$!
  sleep 0.6
  kill -$sig $pid
  wait $pid; status=$?
  want=$([ $sig = INT ] && echo 130 || echo 143)
  expect_status "$want" "$status" "SIG$sig"
  expect_json sig.json interrupted true
  expect_json sig.json signal SIG$sig
  expect_json sig.json exit_status "$want"
  size=$(stat -c %s sig.out)
  [ "$size" -gt 0 ] && [ $((size % 204)) -eq 0 ] || fail "SIG$sig: output of $size bytes is not whole blocks"
  expect_json sig.json bytes_out "$size"
  # The tool's own clock starts after it has started, which on a loaded machine (or under a
  # sanitizer) can take most of the wait: its time is positive and no longer than the run.
  awk -v s="$(json sig.json seconds)" -v from="$started" -v to="$(date +%s.%N)" \
    'BEGIN { exit !(s > 0 && s <= to - from) }' || fail "SIG$sig: the summary's time is wrong"
  expect_in sig.txt "interrupted by SIG$sig" "SIG$sig"
done

# A full disk: the output file is cut back to the whole records the JSON reports.
mkdir -p small
if mount -t tmpfs -o size=256k tmpfs small 2> /dev/null; then
  "$RS204" encode -f -q --json full.json ts.packets small/out 2> err.txt; expect_status 1 $? "full tmpfs"
  expect_in err.txt "No space left on device" "full tmpfs"
  size=$(stat -c %s small/out 2> /dev/null || echo 0)  # none when not one whole batch was written
  expect_json full.json bytes_out "$size"
  [ $((size % 204)) -eq 0 ] || fail "full tmpfs: $size bytes is not whole blocks"
  # With --force over a file: the file stays, the whole blocks written are in small/out.partial.
  rm -f small/out && printf 'old\n' > small/out
  "$RS204" encode -f -q --json full.json ts.packets small/out 2> err.txt; expect_status 1 $? "full tmpfs, -f"
  expect_same <(printf 'old\n') small/out "full tmpfs, -f: the old file"
  size=$(stat -c %s small/out.partial 2> /dev/null || echo 0)  # none when not one whole batch was written
  [ "$size" -eq 0 ] || expect_in err.txt "the partial output is in 'small/out.partial'; 'small/out' is as it was" \
    "full tmpfs, -f"
  expect_json full.json bytes_out "$size"
  [ $((size % 204)) -eq 0 ] || fail "full tmpfs, -f: $size bytes is not whole blocks"
  umount small
else
  echo "note: cannot mount a tmpfs here (not root?); the full disk is tested on /dev/full only (bad_inputs.sh)"
fi

# A partial last block: still an error, with --keep-partial its data bytes are copied through.
{ cat blocks; head -c 150 blocks; } > partial
"$RS204" decode -f -q --keep-partial --json kept.json partial out.ts; expect_status 1 $? "--keep-partial"
expect_same <(cat ts.packets; head -c 150 blocks) out.ts "--keep-partial"
expect_json kept.json partial_kept true
expect_json kept.json bytes_out $((2000 * 188 + 150))

# Every output is opened before the input is read: an endless input does not delay the error.
for args in "check --json /nonexistent/x.json" "check --log /nonexistent/x.jsonl" "decode - /nonexistent/out"; do
  # shellcheck disable=SC2086
  timeout 10 "$RS204" $args < /dev/zero 2> err.txt; status=$?
  expect_status 1 $status "rs204 $args on endless input"
  expect_in err.txt "/nonexistent/" "rs204 $args"
done

# A summary or log that cannot be written fails the run, even when everything else went well.
"$RS204" check -f -q --json /dev/full blocks 2> err.txt; expect_status 1 $? "--json on a full device"
expect_in err.txt "cannot write the JSON summary to '/dev/full'" "--json on a full device"
"$RS204" check -f -q --log /dev/full --log-all blocks 2> err.txt; expect_status 1 $? "--log on a full device"
expect_in err.txt "cannot write the log '/dev/full'" "--log on a full device"

# Numbers: NaN, infinities, negatives and words are refused, naming the option.
for args in "--rate nan" "--rate inf" "--rate -0.1" "--rate 1.5" "--per-block -1" "--rate 0.1 --seed -5" \
            "--rate 0.1 --seed 1e3" "--rate 0.1 --threads abc" "--rate 0.1 --threads 0" "--rate 0.1 --burst 0"; do
  # shellcheck disable=SC2086
  "$RS204" corrupt -f $args blocks out 2> err.txt; expect_status 1 $? "corrupt $args"
  option=${args##*--}; option=--${option%% *}
  expect_in err.txt "$option" "corrupt $args: the message names the option"
done
for args in "--from nan" "--to inf" "--from -1" "--from 0.5 --to 0.1" "--points 0"; do
  # shellcheck disable=SC2086
  "$RS204" curve -f -q $args > /dev/null 2> err.txt; expect_status 1 $? "curve $args"
  [ -s err.txt ] || fail "curve $args: no message"
done

# The small things: -V, the program's name in usage, "1 thread", examples in the help.
"$RS204" -V > version.txt; expect_status 0 $? "-V"
expect_in version.txt "rs204 " "-V"
"$RS204" decode -f -V > version.txt; expect_status 0 $? "decode -V"
"$RS204" > usage.txt 2>&1; expect_status 1 $? "no command"
"$RS204" --help >> usage.txt; "$RS204" check -f --help >> usage.txt
expect_in usage.txt "Usage: rs204 " "usage"
expect_in usage.txt "Usage: rs204 check " "usage"
grep -q "$(dirname "$RS204")" usage.txt && fail "usage shows the build path"
"$RS204" check -f --threads 1 blocks 2> one.txt; expect_status 0 $? "one thread"
expect_in one.txt "1 thread)" "one thread"
# The help shows plain choices and metavariables, none of the parser's own notation
# (ENUM:value in {conventional->1,...}, UINT:INTEGER in [...], TEXT, Excludes:).
for command in encode decode check corrupt curve; do
  "$RS204" $command --help > help.txt; expect_status 0 $? "$command --help"
  expect_in help.txt "Examples:" "$command --help"
  grep -nE 'ENUM|UINT|INT:|FLOAT|NUMBER|TEXT|->|Excludes|Needs:|\{[0-9]' help.txt &&
    fail "$command --help shows the parser's notation"
done
"$RS204" decode --help > help.txt
expect_in help.txt "--layout native|conventional|auto" "decode --help"
expect_in help.txt "--threads N " "decode --help"
expect_in help.txt "--interleave 12 " "decode --help"
"$RS204" curve --help > help.txt
expect_in help.txt "--channel errors|erasures|mixed" "curve --help"

finish
