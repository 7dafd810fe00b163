#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tool's command line as a user meets it: the help wrapped to 80 columns off a terminal and to
# the terminal's width on one, --help and --version that fail on a full disk, every refusal of
# the parser in plain words after "rs204: " with status 1, the thread count from the CPUs the
# process may run on, and the progress line as --progress, --no-progress and TERM ask.
# Arguments: RS204 INSPECT WORK
RS204=$1 INSPECT=$2 WORK=$3
source "$(dirname "$0")/common.sh"

# on_terminal COLUMNS COMMAND...: runs COMMAND with stdout and stderr on a terminal of that width.
on_terminal() {
  local columns=$1
  shift
  TERM=${TERM_FOR_TEST:-xterm} script -qec "stty cols $columns rows 40; $(printf '%q ' "$@")" /dev/null | tr -d '\r'
}

commands=("" encode decode check corrupt curve)
for command in "${commands[@]}"; do
  # shellcheck disable=SC2086
  "$RS204" $command --help >help.txt 2>err.txt; expect_status 0 $? "rs204 $command --help"
  [ -s err.txt ] && fail "rs204 $command --help wrote to stderr"
  awk -v c="$command" 'length > 80 { print "FAIL: rs204 " c " --help, " length " columns: " $0; bad = 1 } END { exit bad }' help.txt >&2 ||
    fail "rs204 $command --help is wider than 80 columns off a terminal"
  if command -v script >/dev/null; then
    # shellcheck disable=SC2086
    on_terminal 60 "$RS204" $command --help >narrow.txt
    awk 'length > 60 { bad = 1 } END { exit bad }' narrow.txt || fail "rs204 $command --help is wider than a 60-column terminal"
    # The same words, only laid out again.
    [ "$(tr -s ' \n' '\n\n' <help.txt)" = "$(tr -s ' \n' '\n\n' <narrow.txt)" ] || fail "rs204 $command --help: words lost in wrapping"
  fi
done
grep -q -- '--erasure-margin M  *checks a decoding with flags must leave unused' <("$RS204" decode --help) ||
  fail "decode --help: an option's description does not start in its column"

# --help and --version that cannot be written are errors, with the reason.
for args in "--help" "--version" "decode --help" "curve -V"; do
  # shellcheck disable=SC2086
  "$RS204" $args >/dev/full 2>err.txt; expect_status 1 $? "rs204 $args >/dev/full"
  expect_in err.txt "rs204: cannot write to stdout: No space left on device" "rs204 $args >/dev/full"
done

# Refusals of the command line: status 1, one line, "rs204: " and what is wrong.
head -c $((188 * 20)) /dev/zero | tr '\0' 'G' >packets.ts
while IFS='|' read -r args message; do
  # shellcheck disable=SC2086
  "$RS204" $args </dev/null >out.txt 2>err.txt; expect_status 1 $? "rs204 $args"
  expect_in err.txt "$message" "rs204 $args"
  [ "$(wc -l <err.txt)" -eq 1 ] || fail "rs204 $args: more than one line on stderr"
  grep -qv '^rs204: ' err.txt && fail "rs204 $args: a line without 'rs204: '"
  [ -s out.txt ] && fail "rs204 $args: wrote to stdout"
done <<'CASES'
|rs204: give a command: encode, decode, check, corrupt or curve (rs204 --help lists the commands)
bogus|rs204: 'bogus' is not a command: give encode, decode, check, corrupt or curve
--bogus|rs204: unknown option --bogus (rs204 --help lists the commands)
decode --bogus|rs204: unknown option --bogus for decode (rs204 decode --help lists its options)
decode --seed 1|rs204: unknown option --seed for decode
decode --layout foo|rs204: --layout 'foo' is not native, conventional or auto
encode --layout auto|rs204: --layout 'auto' is not native or conventional
curve --channel foo|rs204: --channel 'foo' is not errors, erasures, mixed, awgn or conv
curve --channel conv --code-rate 4/5|rs204: --code-rate '4/5' is not 1/2, 2/3, 3/4, 5/6 or 7/8
corrupt --channel x|rs204: --channel 'x' is not bytes or awgn
decode --interleave 11|rs204: --interleave '11' is not 12
corrupt --rate|rs204: --rate needs a value, P
corrupt --rate 2|rs204: --rate '2' is outside 0 .. 1
decode --threads x|rs204: --threads 'x' is not a whole number
decode a b c|rs204: 'c' is one argument too many: decode takes IN and OUT
curve a b|rs204: 'b' is one argument too many: curve takes OUT
encode --json - packets.ts|rs204: --json - needs stdout, which carries the output
CASES

# The default thread count is the CPUs the process may run on.
if command -v taskset >/dev/null; then
  first_cpu=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')
  taskset -c "$first_cpu" "$RS204" encode --json threads.json packets.ts /dev/null 2>/dev/null
  expect_json threads.json threads 1
fi

# The progress line: off a terminal only with --progress, one line per update, no escapes; on a
# terminal by default, ANSI erasing only when TERM knows it; never with --no-progress.
head -c $((188 * 2000)) /dev/zero | tr '\0' 'G' | "$RS204" encode -q > blocks.204
slow_blocks() { head -c 20400 blocks.204; sleep 1.2; tail -c +20401 blocks.204; }
slow_blocks | "$RS204" check -q --progress 2>progress.txt; expect_status 0 $? "check --progress"
grep -qE '^  [1-9][0-9]* blocks, 0 uncorrectable, [0-9.]+ MB/s$' progress.txt || { fail "check --progress off a terminal: no line per update"; cat progress.txt >&2; }
grep -q $'[\r\033]' progress.txt && fail "check --progress off a terminal: terminal controls in the log"
slow_blocks | "$RS204" check 2>progress.txt
grep -q 'uncorrectable, ' progress.txt && fail "check off a terminal: a progress line without --progress"
# During a long phase search the line goes on with the bytes read (a rate that is not 0).
{ head -c 300000 /dev/urandom; sleep 1.2; } | "$RS204" check -q --progress 2>progress.txt
grep -qE '^  0 blocks, 0 uncorrectable, ([1-9][0-9]*[.][0-9]|0[.][1-9]) MB/s$' progress.txt || { fail "check --progress: the line stands still while the phase is searched"; cat progress.txt >&2; }
if command -v script >/dev/null; then
  printf 'slow() { head -c 20400 %q; sleep 1.2; tail -c +20401 %q; }\n' "$PWD/blocks.204" "$PWD/blocks.204" >slow.sh
  for term in xterm dumb; do
    TERM_FOR_TEST=$term on_terminal 80 bash -c "source slow.sh; slow | $(printf %q "$RS204") check --json - >/dev/null" >terminal.txt
    grep -qE '[1-9][0-9]* blocks, 0 uncorrectable' terminal.txt || fail "check on a terminal (TERM=$term): no progress line"
    if [ $term = dumb ]; then grep -q $'\033' terminal.txt && fail "check with TERM=dumb: ANSI escapes"; fi
    if [ $term = xterm ]; then grep -q $'\033\\[K' terminal.txt || fail "check with TERM=xterm: no ANSI erasing"; fi
    TERM_FOR_TEST=$term on_terminal 80 bash -c "source slow.sh; slow | $(printf %q "$RS204") check --no-progress --json - >/dev/null" >terminal.txt
    grep -q 'uncorrectable, ' terminal.txt && fail "check --no-progress on a terminal (TERM=$term): a progress line"
  done
fi
finish
