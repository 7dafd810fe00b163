#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Throughput of the Python module rs204 beside the C API's, on the same 100 MB array.

    /usr/bin/python3 bench/python_bench.py [BUILD_DIR] [--mb 100] [--repeats 10]

BUILD_DIR (default build) holds the module (python/package) and the C API's timing program
(bench/rs204_api_throughput), which runs on the same packets, written to a temporary file.
Every figure is the best of REPEATS calls over the whole array, in data bytes (188 per block)
per second.  "new" lets each call allocate its result, "out=" writes into one array given
again and again; the C API's "fresh" and "reused" are the same two cases.  The last lines
decode the array split among Python threads, which run at once because the module releases the
GIL.  Last, the cost of a call on 0, 1 and 17 blocks (best of 7 runs of 10^5 calls): on 0 blocks,
the fixed cost of a call, what a loop over small arrays pays beyond the engine's work.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import threading
import time
import timeit

import numpy as np


def best_seconds(run, repeats):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


def in_threads(count, work):
    threads = [threading.Thread(target=work, args=(i,)) for i in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build_dir", nargs="?", default="build")
    parser.add_argument("--mb", type=float, default=100.0, help="size of the block array in 10^6 bytes")
    parser.add_argument("--repeats", type=int, default=10)
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.build_dir, "python", "package"))
    import rs204

    api_program = os.path.join(args.build_dir, "bench", "rs204_api_throughput")
    n = int(args.mb * 1e6) // 204
    packets = np.random.default_rng(204).integers(0, 256, (n, 188), dtype=np.uint8)
    blocks = rs204.encode(packets)
    packets_out = np.empty_like(packets)
    blocks_out = np.empty_like(blocks)

    figures = {}

    def measure(name, run):
        seconds = best_seconds(run, args.repeats)
        figures[name] = n * 188 / seconds / 1e9
        print(f"module  {name:14s} {figures[name]:8.3f} GB/s  ({n} blocks, best {seconds:.4f} s)", flush=True)

    print(f"rs204 {rs204.__version__}, implementation {rs204.implementation()}, {n * 204 / 1e6:.0f} MB of blocks")
    measure("encode new", lambda: rs204.encode(packets))
    measure("encode out=", lambda: rs204.encode(packets, out=blocks_out))
    measure("decode new", lambda: rs204.decode(blocks))
    measure("decode out=", lambda: rs204.decode(blocks, out=packets_out))
    decoded, status = rs204.decode(blocks)
    if not (np.array_equal(decoded, packets) and not status.any()):
        sys.exit("python_bench: the blocks did not decode to the packets")

    with tempfile.NamedTemporaryFile(prefix="rs204-bench-") as file:
        packets.tofile(file.name)
        api = subprocess.run([api_program, file.name, str(args.repeats)], check=True, capture_output=True, text=True)
    print(api.stdout, end="")
    for line in api.stdout.splitlines():
        fields = line.split()
        if len(fields) > 5 and fields[5] == "GB/s":  # C API <case> <variant> <figure> GB/s
            figures["C " + fields[2] + " " + fields[3]] = float(fields[4])

    for threads in (1, 2, 4):
        bounds = [n * i // threads for i in range(threads + 1)]

        def work(i):
            rs204.decode(blocks[bounds[i] : bounds[i + 1]], out=packets_out[bounds[i] : bounds[i + 1]])

        seconds = best_seconds(lambda: in_threads(threads, work), args.repeats)
        print(f"module  decode out=, {threads} thread{'s' if threads > 1 else ' '} {n * 188 / seconds / 1e9:6.3f} GB/s")

    print("per call (ns):        0 blocks  1 block  17 blocks")
    for case, statement in (("encode new", "rs204.encode(p)"), ("encode out=", "rs204.encode(p, out=b)"),
                            ("decode new", "rs204.decode(b)"), ("decode out=", "rs204.decode(b, out=p)"),
                            ("correct", "rs204.correct(b)")):
        cost = {}
        for count in (0, 1, 17):
            small = {"rs204": rs204, "p": packets[:count].copy(), "b": rs204.encode(packets[:count])}
            calls = 100_000
            best = min(timeit.repeat(statement, number=calls, repeat=7, globals=small))
            cost[count] = best / calls * 1e9
        print(f"module  {case:12s} {cost[0]:9.0f} {cost[1]:8.0f} {cost[17]:10.0f}")

    print("module / C API:")
    for case in ("encode", "decode"):
        reused, fresh = figures[f"C {case} reused"], figures[f"C {case} fresh"]
        out, new = figures[case + " out="], figures[case + " new"]
        print(f"  {case}: out= / reused {out / reused:6.1%}   new / reused {new / reused:6.1%}"
              f"   new / fresh {new / fresh:6.1%}")


if __name__ == "__main__":
    main()
