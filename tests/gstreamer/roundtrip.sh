#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Round trips through rs204enc and rs204dec at input buffer sizes that cut packets and blocks
# anywhere, with each layout and with interleaving; the encoder's bytes equal the tool's.
source "$(dirname "$0")/gst_common.sh"

"$PACKETS" 300 1 >packets.ts
for layout in native conventional; do
  "$RS204" encode -f -q --layout "$layout" packets.ts "tool_$layout.204"
  "$RS204" encode -f -q --layout "$layout" --interleave 12 packets.ts "tool_il_$layout.204" ||
    fail "rs204 encode --interleave 12 failed"
  for size in 1 187 1000 65536; do
    what="$layout, blocksize $size"
    launch filesrc location=packets.ts blocksize=$size ! rs204enc layout=$layout ! filesink location=enc.204 ||
      fail "$what: encoding pipeline failed"
    expect_same enc.204 "tool_$layout.204" "$what: rs204enc against rs204 encode"
    launch filesrc location=enc.204 blocksize=$size ! rs204dec layout=$layout ! filesink location=dec.ts ||
      fail "$what: decoding pipeline failed"
    expect_same dec.ts packets.ts "$what: round trip"

    launch filesrc location=packets.ts blocksize=$size ! rs204enc layout=$layout interleave=12 ! \
      filesink location=enc_il.204 || fail "$what, interleaved: encoding pipeline failed"
    expect_same enc_il.204 "tool_il_$layout.204" "$what: rs204enc interleave=12 against rs204 encode --interleave 12"
    launch filesrc location=enc_il.204 blocksize=$size ! rs204dec layout=$layout interleave=12 ! \
      filesink location=dec_il.ts || fail "$what, interleaved: decoding pipeline failed"
    expect_same dec_il.ts packets.ts "$what: interleaved round trip"
  done
done
# Energy dispersal: rs204enc energy-dispersal=true gives the tool's blocks, and rs204dec reads them
# back, interleaved too, at buffer sizes that cut blocks anywhere.
"$RS204" encode -f -q --energy-dispersal packets.ts tool_ed.204
"$RS204" encode -f -q --energy-dispersal --interleave 12 packets.ts tool_ed_il.204
for size in 1 1000 65536; do
  launch filesrc location=packets.ts blocksize=$size ! rs204enc energy-dispersal=true ! filesink location=enc_ed.204 ||
    fail "energy dispersal, blocksize $size: encoding pipeline failed"
  expect_same enc_ed.204 tool_ed.204 "rs204enc energy-dispersal=true against rs204 encode --energy-dispersal"
  launch filesrc location=tool_ed.204 blocksize=$size ! rs204dec energy-dispersal=true ! filesink location=dec_ed.ts ||
    fail "energy dispersal, blocksize $size: decoding pipeline failed"
  expect_same dec_ed.ts packets.ts "rs204dec energy-dispersal=true, blocksize $size"
  launch filesrc location=tool_ed_il.204 blocksize=$size ! rs204dec interleave=12 energy-dispersal=true ! \
    filesink location=dec_ed_il.ts || fail "energy dispersal interleaved, blocksize $size: decoding pipeline failed"
  expect_same dec_ed_il.ts packets.ts "rs204dec interleave=12 energy-dispersal=true, blocksize $size"
done

# Without the property, a scrambled stream is said to be one.
launch_messages scrambled.log filesrc location=tool_ed.204 ! rs204dec ! fakesink ||
  fail "a scrambled stream without energy-dispersal: the pipeline failed"
expect_in scrambled.log "The packets went through energy dispersal: set energy-dispersal=true" \
  "a scrambled stream without energy-dispersal"

# The layouts are different codes: the parity differs, and blocks of one do not decode as the other.
cmp -s tool_native.204 tool_conventional.204 && fail "the two layouts gave the same blocks"
launch_messages wrong.log filesrc location=tool_native.204 ! rs204dec layout=conventional resync=false ! fakesink &&
  fail "native blocks decoded as conventional: the pipeline succeeded"
expect_in wrong.log "ERROR: from element /GstPipeline:pipeline0/Rs204Dec:rs204dec0: No block could be decoded" \
  "native blocks decoded as conventional"
# (Its counts, posted before the error, are checked in process, in element_test.cpp: gst-launch-1.0
# stops reading the bus at the first error, and does not always print the messages before it.)

# Whole elements in one pipeline, through a queue and a tee; empty input gives empty output (and
# with interleaving the flush alone, as the tool writes it).
launch filesrc location=packets.ts ! rs204enc ! queue ! rs204dec ! tee ! filesink location=chain.ts ||
  fail "enc ! queue ! dec ! tee pipeline failed"
expect_same chain.ts packets.ts "enc ! queue ! dec ! tee"
: >empty.ts
launch filesrc location=empty.ts ! rs204enc ! rs204dec ! filesink location=empty_out.ts || fail "empty input failed"
[ -s empty_out.ts ] && fail "empty input gave output"
"$RS204" encode -f -q --interleave 12 empty.ts tool_empty_il.204
launch filesrc location=empty.ts ! rs204enc interleave=12 ! filesink location=empty_il.204 || fail "empty input failed"
expect_same empty_il.204 tool_empty_il.204 "empty input, interleaved: rs204enc against rs204 encode"
launch filesrc location=empty_il.204 ! rs204dec interleave=12 ! filesink location=empty_il.ts || fail "empty input failed"
[ -s empty_il.ts ] && fail "the flush of an empty interleaved stream gave output"

# A dropout filled with zeros decodes clean, to packets of zeros: not transport packets, marked
# (as uncorrectable ones are), one packet per block; any-payload=true takes them as they are.
{ cat tool_native.204; head -c $((5 * 204)) /dev/zero; cat tool_native.204; } > dropout.204
launch_messages dropout.log filesrc location=dropout.204 ! rs204dec mark-tei=true ! filesink location=dropout.ts
[ "$(stats_field dropout.log not-transport-packets)" = 5 ] ||
  fail "zero blocks: $(stats_field dropout.log not-transport-packets) not transport packets, expected 5"
[ "$(stat -c %s dropout.ts)" -eq $((605 * 188)) ] || fail "zero blocks: not one packet per block"
[ "$(dd if=dropout.ts bs=188 skip=300 count=1 status=none | head -c 2 | od -An -tx1 | tr -d ' ')" = 4780 ] ||
  fail "zero blocks: the packet is not marked"
launch_messages any.log filesrc location=dropout.204 ! rs204dec any-payload=true ! fakesink
[ "$(stats_field any.log not-transport-packets)" = 0 ] || fail "any-payload=true: zero blocks not taken"
finish
