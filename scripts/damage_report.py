#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What the decoder makes of a damaged transport stream, packet by packet.

Encodes a transport stream with the tool, damages the blocks with a channel of its own (written
here, independent of `rs204 corrupt`), decodes them with the tool (--mark-tei) and, when a plugin
folder is given, with the GStreamer element (mark-tei=true), and compares every packet that comes
out with the one sent:
  exact     unmarked and equal to the packet sent;
  marked    the transport_error_indicator set (the sent stream has none);
  wrong     unmarked and different from the packet sent: data passed as good;
  lost      sent and missing from the output (extra: output with no packet sent).
Packets that occur once in the stream anchor the comparison; between two anchors, the packets out
are matched against those sent in between, so a loss is counted where it happens.

    scripts/damage_report.py --tool build/cli/rs204 [--plugin build/gstreamer-1.0] [--margins 0,1,2]
                             STREAM.ts [KIND ...]

KIND: dropouts, erasures-perfect, erasures-missed, slips, burst-60-in-4, burst-300,
interleaved-cut, slip-sweep (all by default; slip-sweep decodes every deletion and insertion of 1
to 203 bytes at every offset of a block, one every 12 blocks of the stream's packets cycled and
made unique, and gives the counts per group of offsets and lengths).  --margins decodes the erasure kinds once with each
--erasure-margin given (else with the tool's default).  Needs numpy, and gst-launch-1.0 for --plugin.
"""
import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np

PACKET, BLOCK = 188, 204
TEI = 0x80


def run(cmd, env=None):
    """Runs cmd, its output file (the last argument) removed first (the tool refuses to replace one)."""
    if os.path.exists(cmd[-1]):
        os.remove(cmd[-1])
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    if r.returncode not in (0, 2):
        sys.exit(f"{' '.join(cmd)} failed ({r.returncode}): {r.stderr.decode(errors='replace')}")
    return r


def packets_of(path):
    data = np.fromfile(path, np.uint8)
    return data[: len(data) // PACKET * PACKET].reshape(-1, PACKET)


def compare(sent, out):
    """Counts exact, marked, wrong, lost and extra packets of out against sent."""
    keys = [bytes(p) for p in sent]
    occurrences = {}
    for i, k in enumerate(keys):
        occurrences.setdefault(k, []).append(i)
    marked_flags = (out[:, 1] & TEI) != 0
    counts = dict(exact=0, marked=0, wrong=0, lost=0, extra=0)

    def segment(s0, s1, o0, o1):
        between = set(keys[s0:s1])
        for j in range(o0, o1):
            if marked_flags[j]:
                counts["marked"] += 1
            elif bytes(out[j]) in between:
                counts["exact"] += 1
            else:
                counts["wrong"] += 1
        counts["lost"] += max(0, (s1 - s0) - (o1 - o0))
        counts["extra"] += max(0, (o1 - o0) - (s1 - s0))

    last_s, last_o = 0, 0
    for j in range(len(out)):
        if marked_flags[j]:
            continue
        at = occurrences.get(bytes(out[j]))
        if at is None or len(at) != 1 or at[0] < last_s:
            continue
        segment(last_s, at[0], last_o, j)
        counts["exact"] += 1
        last_s, last_o = at[0] + 1, j + 1
    segment(last_s, len(keys), last_o, len(out))
    return counts


# The channels: each returns the damaged bytes and, for erasures, the map.
def dropouts(blocks, rng):
    """Every ~2000 blocks, 204..4080 bytes from any offset replaced by zeros (a receiver's fill)."""
    b = blocks.copy()
    for start in rng.integers(0, len(b), len(b) // (2000 * BLOCK)):
        b[start : start + int(rng.integers(BLOCK, 20 * BLOCK + 1))] = 0
    return b, None


def erasures(blocks, rng, missed_rate):
    """6 % of the bytes flagged and given random values; missed_rate of the others changed unflagged."""
    flags = rng.random(len(blocks)) < 0.06
    b = blocks.copy()
    b[flags] = rng.integers(0, 256, int(flags.sum()), dtype=np.uint8)
    if missed_rate:
        missed = ~flags & (rng.random(len(blocks)) < missed_rate)
        b[missed] ^= rng.integers(1, 256, int(missed.sum()), dtype=np.uint8)
    return b, flags.astype(np.uint8)


def slips(blocks, rng):
    """Every ~1000 blocks, one byte lost or one random byte added."""
    where = np.sort(rng.integers(0, len(blocks), len(blocks) // (1000 * BLOCK)))
    pieces, at = [], 0
    for w in where:
        pieces.append(blocks[at:w])
        if rng.random() < 0.5:
            at = w + 1  # lost
        else:
            pieces.append(rng.integers(0, 256, 1, dtype=np.uint8))  # added
            at = w
    pieces.append(blocks[at:])
    return np.concatenate(pieces), None


def burst_60_in_4(blocks, rng):
    """Every ~1000 blocks, 15 random bytes changed in each of 4 blocks in a row (no slip)."""
    b = blocks.copy()
    n = len(b) // BLOCK
    for first in rng.integers(0, n - 4, n // 1000):
        for k in range(4):
            at = (first + k) * BLOCK + rng.choice(BLOCK, 15, replace=False)
            b[at] ^= rng.integers(1, 256, 15, dtype=np.uint8)
    return b, None


def burst_300(blocks, rng):
    """Every ~1000 blocks, 300 bytes in a row replaced by random bytes."""
    b = blocks.copy()
    for start in rng.integers(0, len(b) - 300, len(b) // (1000 * BLOCK)):
        b[start : start + 300] = rng.integers(0, 256, 300, dtype=np.uint8)
    return b, None


# The slip sweep: slips of every length 1..203 at every offset 0..203 of a block, one every
# SWEEP_SPACING blocks, grouped by where they fall and by length.
SWEEP_SPACING = 12
SWEEP_LENGTHS = [(1, 8), (9, 101), (102, 187), (188, 203)]
SWEEP_GROUPS = {
    "deleted inside a block": lambda length, offset: offset >= 1 and offset + length <= BLOCK,
    "deleted across a block's end": lambda length, offset: offset + length > BLOCK,
    "deleted from a block's first byte": lambda length, offset: offset == 0,
    "inserted inside a block": lambda length, offset: offset >= 1,
    "inserted between blocks": lambda length, offset: offset == 0,
}


def sweep_stream(blocks, slips, rng):
    """blocks with slip k (deletion or insertion of `length` bytes at `offset`) in block 10 + 12 k."""
    pieces, at = [], 0
    for k, (deletion, length, offset) in enumerate(slips):
        where = (10 + SWEEP_SPACING * k) * BLOCK + offset
        pieces.append(blocks[at:where])
        if deletion:
            at = where + length
        else:
            pieces.append(rng.integers(0, 256, length, dtype=np.uint8))
            at = where
    pieces.append(blocks[at:])
    return np.concatenate(pieces)


def slip_sweep(a, sent_clip, env, tmp):
    """Every slip shorter than a block, plain: the counts per group of offsets and lengths."""
    path = lambda name: os.path.join(tmp, name)  # noqa: E731
    most = max(sum(1 for length in range(lo, hi + 1) for offset in range(BLOCK) if fits(length, offset))
               for fits in SWEEP_GROUPS.values() for lo, hi in SWEEP_LENGTHS)
    n = 20 + SWEEP_SPACING * most
    # Packets of the stream, cycled, each made unique by a counter in its last 4 bytes.
    sent_all = sent_clip[np.arange(n) % len(sent_clip)].copy()
    sent_all[:, -4:] = np.arange(n, dtype=">u4").view(np.uint8).reshape(n, 4)
    sent_all.tofile(path("sweep.ts"))
    run([a.tool, "encode", "-q", path("sweep.ts"), path("sweep.204")])
    encoded = np.fromfile(path("sweep.204"), np.uint8)
    print(f"{'slips':<34} {'bytes':>7} {'decoder':<7} {'slips':>6} {'sent':>7} {'out':>7} {'exact':>7} "
          f"{'marked':>6} {'wrong':>5} {'lost':>5} {'extra':>5}")
    for group, fits in SWEEP_GROUPS.items():
        deletion = group.startswith("deleted")
        for lo, hi in SWEEP_LENGTHS:
            rng = np.random.default_rng(a.seed)
            slips = [(deletion, length, offset) for length in range(lo, hi + 1) for offset in range(BLOCK)
                     if fits(length, offset)]
            count = 20 + SWEEP_SPACING * len(slips)
            sent = sent_all[:count]
            sweep_stream(encoded[: count * BLOCK], slips, rng).tofile(path("received.204"))
            results = []
            run([a.tool, "decode", "-q", "--mark-tei", path("received.204"), path("out.ts")])
            results.append(("tool", packets_of(path("out.ts"))))
            if a.plugin:
                run(["gst-launch-1.0", "-q", "filesrc", f"location={path('received.204')}", "!", "rs204dec",
                     "mark-tei=true", "!", "filesink", f"location={path('gst.ts')}"], env)
                results.append(("plugin", packets_of(path("gst.ts"))))
            for decoder, out in results:
                c = compare(sent, out)
                print(f"{group:<34} {f'{lo}-{hi}':>7} {decoder:<7} {len(slips):>6} {count:>7} {len(out):>7} "
                      f"{c['exact']:>7} {c['marked']:>6} {c['wrong']:>5} {c['lost']:>5} {c['extra']:>5}", flush=True)


KINDS = {
    "dropouts": dropouts,
    "erasures-perfect": lambda b, r: erasures(b, r, 0.0),
    "erasures-missed": lambda b, r: erasures(b, r, 0.002),
    "slips": slips,
    "burst-60-in-4": burst_60_in_4,
    "burst-300": burst_300,
    "interleaved-cut": None,  # two streams encoded with --interleave 12, cut together
    "slip-sweep": None,  # every slip shorter than a block at every offset (slip_sweep)
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True)
    parser.add_argument("--plugin", help="folder of the GStreamer plugin (libgstrs204.so)")
    parser.add_argument("--seed", type=int, default=21)
    parser.add_argument("--margins", help="comma-separated erasure margins for the erasure kinds")
    parser.add_argument("stream")
    parser.add_argument("kinds", nargs="*", default=list(KINDS))
    a = parser.parse_args()
    sent = packets_of(a.stream)
    env = dict(os.environ, GST_PLUGIN_PATH=os.path.abspath(a.plugin)) if a.plugin else None
    print(f"{len(sent)} packets sent")
    print(f"{'damage':<18} {'decoder':<9} {'exact':>8} {'marked':>7} {'wrong':>6} {'lost':>6} {'extra':>6}")
    with tempfile.TemporaryDirectory() as tmp:
        path = lambda name: os.path.join(tmp, name)  # noqa: E731
        for kind in a.kinds:
            if kind == "slip-sweep":
                slip_sweep(a, sent, env, tmp)
                continue
            rng = np.random.default_rng(a.seed)
            interleave = []
            if kind == "interleaved-cut":
                half = len(sent) // 2
                parts = []
                for k, piece in enumerate((sent[:half], sent[half:])):
                    piece.tofile(path(f"half{k}.ts"))
                    run([a.tool, "encode", "-q", "--interleave", "12", path(f"half{k}.ts"), path(f"half{k}.204")])
                    parts.append(np.fromfile(path(f"half{k}.204"), np.uint8))
                received, flags = np.concatenate(parts), None
                interleave = ["--interleave", "12"]
            else:
                sent.tofile(path("sent.ts"))
                run([a.tool, "encode", "-q", path("sent.ts"), path("sent.204")])
                received, flags = KINDS[kind](np.fromfile(path("sent.204"), np.uint8), rng)
            received.tofile(path("received.204"))
            map_options = [("tool", [])]
            if flags is not None:
                flags.tofile(path("map"))
                margins = a.margins.split(",") if a.margins else [None]
                map_options = [("tool" if m is None else f"tool m={m}",
                                ["--erasures", path("map")] + ([] if m is None else ["--erasure-margin", m]))
                               for m in margins]
            results = []
            for name, options in map_options:
                run([a.tool, "decode", "-q", "--mark-tei", *interleave, *options, path("received.204"),
                     path("out.ts")])
                results.append((name, compare(sent, packets_of(path("out.ts")))))
            if a.plugin and flags is None:
                props = ["interleave=12"] if interleave else []
                run(["gst-launch-1.0", "-q", "filesrc", f"location={path('received.204')}", "!", "rs204dec",
                     "mark-tei=true", *props, "!", "filesink", f"location={path('gst.ts')}"], env)
                results.append(("plugin", compare(sent, packets_of(path("gst.ts")))))
            for decoder, c in results:
                print(f"{kind:<18} {decoder:<9} {c['exact']:>8} {c['marked']:>7} {c['wrong']:>6} {c['lost']:>6} "
                      f"{c['extra']:>6}", flush=True)


if __name__ == "__main__":
    main()
