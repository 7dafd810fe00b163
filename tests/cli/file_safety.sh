#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tool never destroys a file: two paths of one file (by device and inode, whatever the names)
# are refused before anything is written; an existing output is replaced only with --force, and
# only at the end of a run that wrote something to it; a closed standard descriptor is never taken
# by another file; a summary that cannot be written fails the run; a signal during curve leaves
# the points measured so far.
# Usage: file_safety.sh RS204 STREAM_PROBE WORK_DIR
RS204=$1 INSPECT=$2 WORK=$3
source "$(dirname "$0")/common.sh"

rm -rf d && mkdir -p d/sub && cd d || exit 1
"$INSPECT" packets 51 5 > packets.bin
"$RS204" encode -q packets.bin blocks.bin
"$RS204" corrupt -q --erasure-rate 0.01 --erasures-out map.bin --seed 1 blocks.bin received.bin
ln packets.bin hard_link.bin
ln -s blocks.bin soft_link.bin
snapshot() { { md5sum ./*.bin; ls -lA --time-style=+; } > "$1"; }
hidden_files() { find . -name '.*' ! -name . | wc -l; }

# Each run names one file twice: refused with status 1, every file as it was, nothing created.
clash() {  # clash WHAT ARGS...
  local what=$1; shift
  snapshot ../before.txt
  "$RS204" "$@" 2> ../err.txt; expect_status 1 $? "$what"
  expect_in ../err.txt "the same file" "$what"
  snapshot ../after.txt
  expect_same ../before.txt ../after.txt "$what: the files changed"
}
clash "--json is the input" encode --json packets.bin packets.bin out.bin
clash "--log is the input" check --log blocks.bin blocks.bin
clash "--json is OUT" encode --json out.bin packets.bin out.bin
clash "--json is OUT by another name" encode --json sub/../out.bin packets.bin ./out.bin
clash "--log is OUT" decode --log out.bin blocks.bin out.bin
clash "--json is the erasure map" decode --erasures map.bin --json map.bin received.bin out.bin
clash "--log is the erasure map" check --erasures map.bin --log ./map.bin received.bin
clash "OUT is the erasure map" decode -f --erasures map.bin received.bin map.bin
clash "--erasures-out is OUT by another name" corrupt --erasure-rate 0.1 --erasures-out ./out.bin blocks.bin out.bin
clash "--erasures-out is the input" corrupt -f --erasure-rate 0.1 --erasures-out blocks.bin blocks.bin out.bin
clash "OUT is a hard link of the input" encode -f packets.bin hard_link.bin
clash "OUT is a symbolic link to the input" decode -f blocks.bin soft_link.bin
clash "--json is a hard link of the input" encode -f --json hard_link.bin packets.bin out.bin
clash "curve: --json is the CSV" curve -q --blocks 10 --points 1 --json sub/../x.csv x.csv
clash "stdout is the input" encode -f packets.bin - 1>> packets.bin
clash "OUT is stdin's file" encode -f - hard_link.bin 0< packets.bin

# An existing output is refused, status 1 (an error, not lost data), the file as it was; --force replaces it, keeping its
# permissions; a device needs no --force.
cp packets.bin old.bin
chmod 640 old.bin
while read -r what args; do
  rm -f new.bin new.csv
  # shellcheck disable=SC2086
  "$RS204" $args 2> ../err.txt; expect_status 1 $? "existing $what"
  expect_in ../err.txt "'old.bin' exists; use --force to replace it" "existing $what"
  expect_same packets.bin old.bin "existing $what: overwritten"
  [ -e new.bin ] || [ -e new.csv ] && fail "existing $what: another output was created"
  # shellcheck disable=SC2086
  set -- $args
  "$RS204" "$1" -q --force "${@:2}" 2> ../err.txt; status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 2 ] || fail "--force, $what: exit status $status"
  cmp -s packets.bin old.bin && fail "--force, $what: not replaced"
  [ "$(stat -c %a old.bin)" = 640 ] || fail "--force, $what: permissions $(stat -c %a old.bin), not 640"
  cp packets.bin old.bin
done <<'EOF'
OUT encode packets.bin old.bin
--json encode --json old.bin packets.bin new.bin
--log check --log-all --log old.bin blocks.bin
--erasures-out corrupt --erasure-rate 0.1 --erasures-out old.bin blocks.bin new.bin
curve_CSV curve --blocks 10 --points 1 old.bin
curve_--json curve --blocks 10 --points 1 --json old.bin new.csv
EOF
"$RS204" encode -q packets.bin /dev/null; expect_status 0 $? "a device as OUT"
"$RS204" decode -q --json /dev/null --log /dev/null blocks.bin /dev/null; expect_status 0 $? "devices as outputs"
"$RS204" encode -q -f packets.bin soft_link.bin; expect_status 0 $? "--force through a symbolic link"
[ -L soft_link.bin ] || fail "--force through a symbolic link: the link was replaced"
expect_same blocks.bin soft_link.bin "--force through a symbolic link"

# A refused run leaves an existing output as it was, even with --force.
cp packets.bin old.bin
"$RS204" decode -q -f --layout conventional blocks.bin old.bin; expect_status 1 $? "wrong layout"
expect_same packets.bin old.bin "wrong layout: the old output"
"$RS204" decode -q -f packets.bin old.bin; expect_status 1 $? "packets given to decode"
expect_same packets.bin old.bin "packets given to decode: the old output"
"$RS204" check -q -f --log-all --log old.bin --erasures map.bin packets.bin; expect_status 1 $? "a map of another length"
expect_same packets.bin old.bin "a map of another length: the old log"

# The old file stays whole until the run ends; then the new one takes its place at once, also
# when a signal ends the run (whole records), but not when it ends before the first record.
rm -f feed && mkfifo feed
cp packets.bin old.bin
"$RS204" encode -q -f feed old.bin & pid=$!
exec 3<> feed
head -c 1880 packets.bin >&3
sleep 0.5
expect_same packets.bin old.bin "while the run goes on: the old file"
exec 3>&-
wait $pid; expect_status 0 $? "encode from a FIFO"
expect_same <(head -c 2040 blocks.bin) old.bin "encode from a FIFO: the new file"
cp packets.bin old.bin
"$RS204" encode -q -f feed old.bin & pid=$!
exec 3<> feed
head -c 1000 packets.bin >&3
sleep 0.5
kill -INT $pid
wait $pid; expect_status 130 $? "SIGINT after 5 packets"
exec 3>&-
# A file it would replace stays; the whole blocks written go beside it, under a name that says so.
expect_same packets.bin old.bin "SIGINT after 5 packets: the old file"
expect_same <(head -c 1020 blocks.bin) old.bin.partial "SIGINT after 5 packets: the whole blocks"
rm -f old.bin.partial
# With no file at the path, the whole blocks are written there, as the summary says.
rm -f new.bin
"$RS204" encode -q feed new.bin & pid=$!
exec 3<> feed
head -c 1000 packets.bin >&3
sleep 0.5
kill -INT $pid
wait $pid; expect_status 130 $? "SIGINT after 5 packets, a new file"
exec 3>&-
expect_same <(head -c 1020 blocks.bin) new.bin "SIGINT after 5 packets, a new file: the whole blocks"
[ -e new.bin.partial ] && fail "SIGINT, a new file: a .partial file was made"
# A killed run leaves no temporary file in sight (unnamed where the file system has O_TMPFILE).
cp packets.bin old.bin
"$RS204" encode -q -f feed old.bin & pid=$!
exec 3<> feed
head -c 1000 packets.bin >&3
sleep 0.5
kill -KILL $pid
wait $pid 2> /dev/null
exec 3>&-
expect_same packets.bin old.bin "SIGKILL: the old file"
if /usr/bin/python3 -c 'import os; os.close(os.open(".", os.O_TMPFILE | os.O_WRONLY, 0o600))' 2> /dev/null; then
  [ "$(hidden_files)" -eq 0 ] || fail "SIGKILL: temporary files in sight: $(find . -name '.*' ! -name .)"
fi
rm -f .old.bin.*
cp packets.bin old.bin
"$RS204" encode -q -f feed old.bin & pid=$!
exec 3<> feed
sleep 0.5
kill -TERM $pid
wait $pid; expect_status 143 $? "SIGTERM before the first packet"
exec 3>&-
expect_same packets.bin old.bin "SIGTERM before the first packet: the old file"
[ "$(hidden_files)" -eq 0 ] || fail "temporary files left: $(find . -name '.*')"

# Paths that are not plain files.  One of the run's own descriptors is written in place, as the
# shell's redirection left it: after >> the file keeps what it held.
printf 'kept\n' > appended.bin
"$RS204" encode -q packets.bin /dev/stdout >> appended.bin; expect_status 0 $? "/dev/stdout after >>"
expect_same <(printf 'kept\n'; cat blocks.bin) appended.bin "/dev/stdout after >>"
ln -s /proc/self/fd/1 fd_link.bin
"$RS204" encode -q packets.bin fd_link.bin > through_link.bin; expect_status 0 $? "a link to /proc/self/fd/1"
expect_same blocks.bin through_link.bin "a link to /proc/self/fd/1"
[ -L fd_link.bin ] || fail "a link to /proc/self/fd/1: the link was replaced"
rm -f fd_link.bin
# stdout a deleted file: /dev/stdout stays the device link it is, and the deleted file gets the blocks.
{ rm -f gone.bin; "$RS204" encode -q -f packets.bin /dev/stdout; echo $? > ../status.txt; } > gone.bin
expect_status 0 "$(cat ../status.txt)" "stdout a deleted file"
[ -L /dev/stdout ] || fail "stdout a deleted file: /dev/stdout is no longer a link"
[ -e gone.bin ] && fail "stdout a deleted file: a file appeared"
# A dangling symbolic link: the file it names is made, the link stays.
ln -s made.bin dangling.bin
"$RS204" encode -q packets.bin dangling.bin; expect_status 0 $? "a dangling link"
[ -L dangling.bin ] || fail "a dangling link: replaced by a regular file"
expect_same blocks.bin made.bin "a dangling link: the file it names"
rm -f dangling.bin made.bin
# A named pipe as the erasure map is refused at once, never waited on.
rm -f map.fifo && mkfifo map.fifo
timeout 10 "$RS204" check -q --erasures map.fifo received.bin 2> ../err.txt; expect_status 1 $? "a FIFO as --erasures"
expect_in ../err.txt "is not a regular file" "a FIFO as --erasures"
rm -f map.fifo

# A run refused before it begins leaves a file at the --json path as it was (even with -f: it
# may be anything, named by mistake); where there was no file it writes its error record.
cp blocks.bin mine.bin
"$RS204" check -f --json mine.bin no_such_input.bin 2> ../err.txt; expect_status 1 $? "--json over a file, refused run"
expect_same blocks.bin mine.bin "--json over a file, refused run"
expect_in ../err.txt "the JSON summary was not written over 'mine.bin'" "--json over a file, refused run"
rm -f mine.bin fresh.json
"$RS204" check --json fresh.json no_such_input.bin 2> /dev/null; expect_status 1 $? "--json, refused run"
expect_json fresh.json exit_status 1
rm -f fresh.json

# Closed standard descriptors: no other file takes their place.
rm -f j.json out.bin
"$RS204" encode --json j.json packets.bin >&- 2> ../err.txt; expect_status 1 $? "stdout closed"
expect_in ../err.txt "standard output is closed" "stdout closed"
expect_json j.json exit_status 1
"$RS204" check --json j.json -f <&- 2> ../err.txt; expect_status 1 $? "stdin closed"
expect_in ../err.txt "standard input is closed" "stdin closed"
expect_json j.json exit_status 1
"$RS204" encode --json j.json -f packets.bin out.bin 2>&-; expect_status 0 $? "stderr closed"
expect_json j.json exit_status 0
expect_same blocks.bin out.bin "stderr closed"

# A summary that cannot be written fails the run; with --quiet there is none to write.
"$RS204" encode -f packets.bin out.bin 2> /dev/full; expect_status 1 $? "summary on a full stderr"
"$RS204" check blocks.bin 2> /dev/full; expect_status 1 $? "check's summary on a full stderr"
"$RS204" curve --blocks 10 --points 1 > /dev/null 2> /dev/full; expect_status 1 $? "curve's table on a full stderr"
"$RS204" check -q blocks.bin 2> /dev/full; expect_status 0 $? "--quiet on a full stderr"

# A signal during curve: the points measured before it, in the CSV and in the JSON, status 130.
rm -f c.csv c.json
"$RS204" curve -q --blocks 5000 --points 1000 --threads 2 --json c.json c.csv & pid=$!
sleep 1
kill -INT $pid
wait $pid; expect_status 130 $? "curve, SIGINT"
expect_json c.json interrupted true
expect_json c.json signal SIGINT
expect_json c.json exit_status 130
points=$(json c.json points | grep -o '"blocks"' | wc -l)
[ "$points" -gt 0 ] && [ "$points" -lt 1000 ] || fail "curve, SIGINT: $points points in the JSON"
[ "$(wc -l < c.csv)" -eq $((points + 1)) ] || fail "curve, SIGINT: the CSV does not hold the $points points"
"$RS204" curve -q --blocks 100000000 --points 1 --threads 2 --json c.json -f c.csv & pid=$!
sleep 0.5
kill -TERM $pid
wait $pid; expect_status 143 $? "curve, SIGTERM within a point"
[ "$(json c.json points)" = "[]" ] || fail "curve, SIGTERM within a point: points in the JSON"
[ "$(wc -l < c.csv)" -eq 1 ] || fail "curve, SIGTERM within a point: the CSV is not its header alone"
[ "$(hidden_files)" -eq 0 ] || fail "temporary files left: $(find . -name '.*')"

finish
