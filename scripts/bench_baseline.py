#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The benchmark's figures against a stored baseline, or two builds against each other.

  bench_baseline.py record FILE    runs rs204_bench, stores the best ns per block of each case
  bench_baseline.py compare FILE   runs it, prints each case against FILE's figure
  bench_baseline.py ab BENCH_A BENCH_B   both builds alternated in the same runs

Each run is one rs204_bench process; a case's figure is its best (lowest) ns per block over
--runs runs, pinned to --core.  The default cases are the error path's: every implementation's
decode_1_error .. decode_8_erasures_4_errors, batch 1 and 4096.  A baseline holds one CPU's
figures: compare on the CPU it was recorded on (its first lines say which, and the core clock).
bench/baselines/ holds the stored ones; record a new one when a change is meant to move them.
"""
import argparse
import os
import re
import subprocess
import sys
import time

ERROR_CASES = r"/decode_(1_error|4_errors|8_errors|uncorrectable|16_erasures|8_erasures_4_errors)/batch:(1|4096)$"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_BENCH = os.path.join(ROOT, "build-bench", "bench", "rs204_bench")
ROW = re.compile(r"^\| (\S+) \| [0-9.]+ \| ([0-9.]+) \|")


def run_once(bench, core, cases):
    command = [bench, "--benchmark_filter=" + cases]
    if core is not None:
        command = ["taskset", "-c", str(core)] + command
    output = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    figures = {}
    for line in output.splitlines():
        m = ROW.match(line)
        if m:
            figures[m.group(1)] = float(m.group(2))
    if not figures:
        sys.exit("no figures from " + " ".join(command))
    return figures


def best_of(benches, runs, core, cases):
    """Each bench's best figure per case, the benches alternated run by run."""
    best = [{} for _ in benches]
    for _ in range(runs):
        for i, bench in enumerate(benches):
            for name, ns in run_once(bench, core, cases).items():
                best[i][name] = min(ns, best[i].get(name, ns))
    return best


def cpu_and_clock():
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return model


def read_baseline(path):
    figures = {}
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            name, ns = line.split()
            figures[name] = float(ns)
    return figures


def change(before, after):
    return f"{100.0 * (after - before) / before:+.1f} %"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=["record", "compare", "ab"])
    parser.add_argument("paths", nargs="+", help="FILE (record, compare) or BENCH_A BENCH_B (ab)")
    parser.add_argument("--bench", default=DEFAULT_BENCH, help="rs204_bench to run (record, compare)")
    parser.add_argument("--core", type=int, help="the core to pin the runs to (taskset)")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cases", default=ERROR_CASES, help="a --benchmark_filter (default: the error cases)")
    args = parser.parse_args()

    if args.mode == "ab":
        if len(args.paths) != 2:
            parser.error("ab takes two benchmark programs")
        a, b = best_of(args.paths, args.runs, args.core, args.cases)
        print(f"| ns per block, best of {args.runs} | A | B | B against A |\n|---|--:|--:|--:|")
        for name in a:
            if name in b:
                print(f"| {name} | {a[name]:.1f} | {b[name]:.1f} | {change(a[name], b[name])} |")
        return
    if len(args.paths) != 1:
        parser.error(args.mode + " takes one baseline file")
    path = args.paths[0]
    if args.mode == "record":
        (now,) = best_of([args.bench], args.runs, args.core, args.cases)
        with open(path, "w") as f:
            f.write(f"# {cpu_and_clock()}; best ns per block of {args.runs} runs, recorded {time.strftime('%Y-%m-%d')}\n")
            f.write(f"# cases: {args.cases}\n")
            for name, ns in now.items():
                f.write(f"{name} {ns:.1f}\n")
        print(f"{len(now)} cases stored in {path}")
        return
    stored = read_baseline(path)
    (now,) = best_of([args.bench], args.runs, args.core, args.cases)
    print(f"| ns per block, best of {args.runs} | baseline | now | change |\n|---|--:|--:|--:|")
    for name, ns in now.items():
        if name in stored:
            print(f"| {name} | {stored[name]:.1f} | {ns:.1f} | {change(stored[name], ns)} |")
        else:
            print(f"| {name} | | {ns:.1f} | new |")


if __name__ == "__main__":
    main()
