#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""How often a decoding with flags is wrong at each erasure margin.

Blocks of random data, each with e flags (e uniform in 0..16) on random bytes, damaged beyond the
reach of the flags in one of two ways, then decoded by rs204.decode(erasures=..., margin=m):
  missed errors  the flagged bytes and f = 1..8 unflagged ones changed (a map that misses errors),
                 counted where e + 2 f > 16;
  random bytes   every byte random (a block of garbage, or read at a wrong phase).
Prints, per margin, the blocks taken for a wrong packet over the blocks beyond reach.

    PYTHONPATH=build/python/package scripts/erasure_margin.py [BLOCKS]   # default 10^6 per kind
"""
import sys

import numpy as np

import rs204

MARGINS = range(4)
CHUNK = 100_000


def chunk(rng, kind, n):
    packets = rng.integers(0, 256, (n, 188), dtype=np.uint8)
    sent = rs204.encode(packets)
    e = rng.integers(0, 17, n)
    rank = rng.random(sent.shape).argsort(axis=1).argsort(axis=1)  # a random order of bytes per block
    flags = rank < e[:, None]
    if kind == "missed errors":
        f = rng.integers(1, 9, n)
        received = sent.copy()
        changed = rank < (e + f)[:, None]
        received[changed] ^= rng.integers(1, 256, int(changed.sum()), dtype=np.uint8)
        beyond = e + 2 * f > 16
    else:
        received = rng.integers(0, 256, sent.shape, dtype=np.uint8)
        beyond = np.ones(n, bool)
    wrong = []
    for m in MARGINS:
        decoded, status = rs204.decode(received, erasures=flags, margin=m)
        wrong.append(int(((status >= 0) & beyond & np.any(decoded != packets, axis=1)).sum()))
    return int(beyond.sum()), wrong


def main():
    blocks = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    print("kind            beyond reach  " + "  ".join(f"margin {m:<10}" for m in MARGINS))
    for seed, kind in enumerate(("missed errors", "random bytes")):
        rng = np.random.default_rng(204 + seed)
        beyond, wrong = 0, [0] * len(MARGINS)
        for done in range(0, blocks, CHUNK):
            b, w = chunk(rng, kind, min(CHUNK, blocks - done))
            beyond += b
            wrong = [x + y for x, y in zip(wrong, w)]
        rates = "  ".join(f"{w:>7} {w / beyond:<9.2g}" for w in wrong)
        print(f"{kind:<15} {beyond:>12}  {rates}")


if __name__ == "__main__":
    main()
