#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tool on bad inputs and outputs: each gets a clear message and exit status 1 (never a silent
# success), and whatever whole blocks came before the fault are still processed.
# Usage: bad_inputs.sh RS204 STREAM_INSPECT WORK_DIR
RS204=$1 INSPECT=$2 WORK=$3
source "$(dirname "$0")/common.sh"

"$INSPECT" packets 204 2 > packets.bin           # 204 whole packets
"$RS204" encode -f -q packets.bin blocks.bin       # 204 blocks
rm -f out.bin

# Missing input, a directory, an unwritable output: nothing is created or overwritten.
"$RS204" decode -f missing.bin out.bin 2> err.txt; expect_status 1 $? "missing input"
expect_in err.txt "cannot open 'missing.bin': No such file or directory" "missing input"
[ -e out.bin ] && fail "missing input: the output was created"
mkdir -p a_directory
"$RS204" check -f a_directory 2> err.txt; expect_status 1 $? "directory as input"
expect_in err.txt "Is a directory" "directory as input"
"$RS204" encode -f packets.bin no/such/dir/out.bin 2> err.txt; expect_status 1 $? "unwritable output"
expect_in err.txt "cannot open 'no/such/dir/out.bin' for writing" "unwritable output"
cp blocks.bin same.bin
"$RS204" decode -f same.bin same.bin 2> err.txt; expect_status 1 $? "output is the input"
expect_in err.txt "(the input) and 'same.bin' (the output) are the same file" "output is the input"
expect_same blocks.bin same.bin "output is the input: input kept"

# A trailing partial block or packet: reported with offset and length, the whole ones written.
{ cat blocks.bin; head -c 17 packets.bin; } > partial.bin
"$RS204" decode -f --json partial.json partial.bin out.bin 2> err.txt; expect_status 1 $? "partial block"
expect_in err.txt "partial block: 17 bytes at offset $((204 * 204))" "partial block"
expect_same packets.bin out.bin "partial block: whole blocks decoded"
expect_json partial.json partial.offset $((204 * 204))
expect_json partial.json partial.length 17
expect_json partial.json blocks 204
expect_json partial.json exit_status 1
head -c 1000 packets.bin | "$RS204" encode -f -q > out.bin 2> err.txt; expect_status 1 $? "partial packet"
expect_in err.txt "partial packet: 60 bytes at offset 940" "partial packet"
[ "$(stat -c %s out.bin)" -eq $((5 * 204)) ] || fail "partial packet: the 5 whole packets were not written"
# encode takes only a transport stream from its first byte: what the input looks like instead is
# said, nothing is written; --any-payload encodes it all the same.
{ head -c 3 packets.bin; cat packets.bin; } > shifted.bin
for ((k = 0; k < 100; k++)); do printf '\0\0\0\0'; dd if=packets.bin bs=188 skip=$k count=1 status=none; done > m2ts.bin
random_bytes 50 7 > noise.bin
#        input       what it looks like
for entry in "blocks.bin|the input looks like 204-byte blocks (0x47 every 204 bytes): did you mean decode?" \
             "m2ts.bin|the input looks like 192-byte packets (0x47 every 192 bytes: M2TS" \
             "noise.bin|the input is not a transport stream: no sync byte 0x47 every 188 bytes" \
             "shifted.bin|the input's packets start at byte 3, not at its first byte"; do
  IFS='|' read -r input message <<< "$entry"
  rm -f out.bin
  "$RS204" encode "$input" out.bin 2> err.txt; expect_status 1 $? "encode $input"
  expect_in err.txt "$message" "encode $input"
  [ -e out.bin ] && fail "encode $input: output written"
  whole=$(($(stat -c %s "$input") / 188))
  head -c $((whole * 188)) "$input" | "$RS204" encode -q --any-payload - > out.bin
  expect_status 0 $? "encode --any-payload $input"
  [ "$(stat -c %s out.bin)" -eq $((whole * 204)) ] || fail "encode --any-payload $input: not every record"
done
# encode follows the packet cadence through the whole input: a slip later on ends the input there,
# with its offset (status 1, the packets before it encoded); sync bytes hit here and there pass.
#        what                 bytes cut after packet 150's 50th   encoded packets   message
"$INSPECT" packets 2000 3 > long.bin
for entry in "7-byte slip|7|151|loses the 188-byte packet cadence at byte 28388 (packet 151)" \
             "100-byte slip|100|151|loses the 188-byte packet cadence at byte 28388 (packet 151)" \
             "no slip, 1 in 20 sync bytes hit|0|2000|"; do
  IFS='|' read -r what cut packets message <<< "$entry"
  if [ "$cut" -eq 0 ]; then
    /usr/bin/python3 -c 'import sys; b = bytearray(open(sys.argv[1], "rb").read()); b[::188 * 20] = b"\0" * len(b[::188 * 20]); sys.stdout.buffer.write(b)' long.bin > damaged.bin
  else
    { head -c $((150 * 188 + 50)) long.bin; tail -c +$((150 * 188 + 51 + cut)) long.bin; } > damaged.bin
  fi
  rm -f out.bin
  "$RS204" encode -q damaged.bin out.bin 2> err.txt; status=$?
  expect_status "$([ -n "$message" ] && echo 1 || echo 0)" "$status" "encode, $what"
  [ -z "$message" ] || expect_in err.txt "$message" "encode, $what"
  [ "$(stat -c %s out.bin)" -eq $((packets * 204)) ] || fail "encode, $what: $(stat -c %s out.bin) bytes out"
done
# Leading garbage longer than a packet: where the packets really start.
{ random_bytes 5 9 | head -c 1000 | tr '\107' '\106'; cat packets.bin; } > garbage_first.bin
rm -f out.bin
"$RS204" encode garbage_first.bin out.bin 2> err.txt; expect_status 1 $? "1000 bytes of garbage first"
expect_in err.txt "the input's packets start at byte 1000, not at its first byte" "1000 bytes of garbage first"
# The partial record's bytes are read once: bytes_in is the input's length, from a pipe as from a file.
head -c 1000 packets.bin | "$RS204" encode -f -q --json piped.json > out.bin 2> /dev/null
expect_json piped.json bytes_in 1000
head -c 1000 blocks.bin | "$RS204" check -f -q --no-resync --json piped.json 2> /dev/null
expect_json piped.json bytes_in 1000
head -c 100 blocks.bin | "$RS204" check -f -q 2> err.txt; expect_status 1 $? "only a partial block"
expect_in err.txt "100 bytes at offset 0" "only a partial block"

# Empty input: nothing was read, which is no clean run (an upstream that failed looks the same):
# said so, status 1, no output made; from a pipe as from a file.
: > empty.bin
rm -f out.bin
"$RS204" decode empty.bin out.bin 2> err.txt; expect_status 1 $? "empty input"
expect_in err.txt "nothing was read: the input 'empty.bin' is empty" "empty input"
[ -e out.bin ] && fail "empty input: an output was made"
"$RS204" check --json empty.json < /dev/null 2> err.txt; expect_status 1 $? "empty standard input"
expect_in err.txt "nothing was read: the input 'standard input' is empty" "empty standard input"
expect_json empty.json exit_status 1

# Blocks of the other layout: the first blocks decode only in the other one, so the tool stops
# before writing anything and points at --layout; --layout auto takes the right one and says so.
"$RS204" decode -f --layout conventional --json wrong.json blocks.bin out.bin 2> err.txt
expect_status 1 $? "wrong layout"
expect_in err.txt "0 of the first 64 blocks decode in the conventional layout but 64 in the native one: use --layout native" "wrong layout"
expect_json wrong.json blocks 0
[ ! -s out.bin ] || fail "wrong layout: output written"
"$RS204" decode -f --layout auto --json auto.json blocks.bin out.bin 2> err.txt; expect_status 0 $? "--layout auto"
expect_in err.txt "layout auto: native (64 of the first 64 blocks decode; 0 in the conventional layout)" "--layout auto"
expect_json auto.json layout native
expect_same packets.bin out.bin "--layout auto"
# Blocks of the other layout in a stream too damaged for either: each block is still tried, all
# uncorrectable, and the tool points at --layout.
random_bytes 188 2 > random.bin                   # 204 packets of random bytes
"$RS204" encode -f -q --any-payload random.bin random.204
"$RS204" corrupt -f -q --per-block 12 --seed 3 random.204 hopeless.bin
"$RS204" decode -f --no-resync --any-payload --layout conventional --json wrong.json hopeless.bin out.bin 2> err.txt
expect_status 2 $? "hopeless blocks"
expect_in err.txt "--layout native reads the other one" "hopeless blocks"
expect_json wrong.json uncorrectable 204

# An input that fails while it is read.
"$RS204" check -f /proc/self/mem 2> err.txt; expect_status 1 $? "unreadable input"
expect_in err.txt "cannot read '/proc/self/mem' at offset 0" "unreadable input"

# A full disk.
"$RS204" encode -f packets.bin /dev/full 2> err.txt; expect_status 1 $? "/dev/full"
expect_in err.txt "cannot write '/dev/full': No space left on device" "/dev/full"
"$RS204" decode -f -q blocks.bin > /dev/full 2> err.txt; expect_status 1 $? "stdout on /dev/full"
expect_in err.txt "No space left on device" "stdout on /dev/full"

# A closed pipe downstream: quiet, status 141 as if killed by SIGPIPE, also on endless input, and
# the JSON (to a file) does not call it a success.
head -c $((204 * 50000)) /dev/zero > zeros.bin
"$RS204" decode -f --json pipe.json zeros.bin 2> err.txt | head -c 1 > /dev/null; expect_status 141 "${PIPESTATUS[0]}" "closed pipe"
[ -s err.txt ] && { fail "closed pipe: not quiet:"; cat err.txt >&2; }
expect_json pipe.json exit_status 141
expect_json pipe.json error "output closed (broken pipe)"
cat /dev/zero | "$RS204" encode -f --any-payload 2> err.txt | head -c 100000 > /dev/null
expect_status 141 "${PIPESTATUS[1]}" "closed pipe on endless input"
[ -s err.txt ] && fail "closed pipe on endless input: not quiet"
# So does a log on stdout whose reader has gone, even on endless input.
"$RS204" check -f --log - --log-all --json logpipe.json zeros.bin 2> err.txt | head -c 1000 > /dev/null
expect_status 141 "${PIPESTATUS[0]}" "closed log pipe"
[ -s err.txt ] && { fail "closed log pipe: not quiet:"; cat err.txt >&2; }
expect_json logpipe.json exit_status 141
expect_json logpipe.json error "log closed (broken pipe)"
timeout 60 cat /dev/zero | timeout 60 "$RS204" check --log - --log-all 2> err.txt | head -c 1000 > /dev/null
expect_status 141 "${PIPESTATUS[1]}" "closed log pipe on endless input"
[ -s err.txt ] && fail "closed log pipe on endless input: not quiet"

# Binary output to a terminal is refused, and so is binary input from one, before anything is
# read (script gives the tool a terminal as stdin and stdout).
if command -v script > /dev/null; then
  script -qec "'$RS204' encode packets.bin" /dev/null > tty.txt 2>&1 < /dev/null; expect_status 1 $? "terminal output"
  expect_in tty.txt "refusing to write binary output to a terminal" "terminal output"
  rm -f tty_out.bin
  for command in "check" "check -" "decode - tty_out.bin" "encode - tty_out.bin" "corrupt --rate 0.1 - tty_out.bin"; do
    script -qec "'$RS204' $command" /dev/null > tty.txt 2>&1 < /dev/null; expect_status 1 $? "terminal input: $command"
    expect_in tty.txt "refusing to read binary input from a terminal" "terminal input: $command"
    [ -e tty_out.bin ] && fail "terminal input: $command left an output file"
  done
  script -qec "'$RS204' check /dev/tty" /dev/null > tty.txt 2>&1 < /dev/null; expect_status 1 $? "terminal input by name"
  expect_in tty.txt "refusing to read binary input from a terminal ('/dev/tty')" "terminal input by name"
else
  fail "script (util-linux) is missing: the terminal check cannot run"
fi

# Bad command lines.
for args in "" "frobnicate" "decode --layout sideways blocks.bin out.bin" "check --threads 0 blocks.bin" \
            "corrupt blocks.bin out.bin" "corrupt --rate 2 blocks.bin out.bin" \
            "corrupt --rate 0.1 --per-block 3 blocks.bin out.bin" "decode blocks.bin out.bin extra" \
            "decode --json - blocks.bin" "curve --points 0"; do
  # shellcheck disable=SC2086
  "$RS204" $args > /dev/null 2> err.txt; expect_status 1 $? "rs204 $args"
  [ -s err.txt ] || fail "rs204 $args: no message"
done
"$RS204" --help > help.txt; expect_status 0 $? "--help"
expect_in help.txt "decode" "--help"
"$RS204" corrupt -f --help > help.txt; expect_status 0 $? "corrupt --help"
expect_in help.txt "--per-block" "corrupt --help"
"$RS204" --version > version.txt; expect_status 0 $? "--version"
expect_in version.txt "rs204 " "--version"

finish
