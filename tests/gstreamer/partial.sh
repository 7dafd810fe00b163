#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A trailing partial packet (encoder) or block (decoder) is reported on the bus as a warning with
# its length and offset; every whole record before it still goes out.  Whole input warns of
# nothing, and input that never decodes says so.
source "$(dirname "$0")/gst_common.sh"

"$PACKETS" 50 3 >packets.ts
"$RS204" encode -f -q packets.ts blocks.204
{ cat packets.ts; head -c 100 /dev/urandom; } >packets_plus.ts
{ cat blocks.204; head -c 50 blocks.204; } >blocks_plus.204

for size in 1 1000 65536; do
  launch_messages enc.log filesrc location=packets_plus.ts blocksize=$size ! rs204enc ! filesink location=enc.204 ||
    fail "blocksize $size: encoding pipeline failed"
  expect_in enc.log "WARNING: from element /GstPipeline:pipeline0/Rs204Enc:rs204enc0: Input ends with a partial packet" \
    "blocksize $size: encoder warning"
  expect_in enc.log "100 bytes at offset 9400" "blocksize $size: encoder warning's details"
  expect_same enc.204 blocks.204 "blocksize $size: the whole packets before the partial one"

  launch_messages dec.log filesrc location=blocks_plus.204 blocksize=$size ! rs204dec ! filesink location=dec.ts ||
    fail "blocksize $size: decoding pipeline failed"
  expect_in dec.log "Input ends with a partial block" "blocksize $size: decoder warning"
  expect_in dec.log "50 bytes at offset 10200" "blocksize $size: decoder warning's details"
  expect_same dec.ts packets.ts "blocksize $size: the whole blocks before the partial one"
done

launch_messages whole.log filesrc location=packets.ts ! rs204enc ! rs204dec ! fakesink || fail "whole input failed"
grep -q WARNING whole.log && { fail "whole input gave a warning:"; sed 's/^/    /' whole.log >&2; }

# A stream that ends without a block that decodes is an error: gst-launch-1.0 fails.
launch_messages unencoded.log filesrc location=packets.ts ! rs204dec ! fakesink &&
  fail "packets given to the decoder: the pipeline succeeded"
expect_in unencoded.log "ERROR: from element /GstPipeline:pipeline0/Rs204Dec:rs204dec0: No block found in the input" \
  "packets given to the decoder"
launch_messages layout.log filesrc location=blocks.204 ! rs204dec layout=conventional resync=false ! fakesink &&
  fail "blocks of the other layout: the pipeline succeeded"
expect_in layout.log "ERROR: from element /GstPipeline:pipeline0/Rs204Dec:rs204dec0: No block could be decoded" \
  "blocks of the other layout"
# (The counts posted before the error are checked in process, in element_test.cpp: gst-launch-1.0
# does not print every element message that comes while it sets the pipeline playing.)
finish
