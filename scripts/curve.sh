#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures the tool's curve (blocks uncorrectable or miscorrected against byte error rate, next to
# the theory) and draws it: docs/curve.csv and docs/curve.png; the burst curves; and the erasure
# curves, docs/curve_erasures.png.  Needs a built rs204 and gnuplot.
# Usage: scripts/curve.sh [path/to/rs204]   (default build/cli/rs204)
# Environment: BLOCKS per rate (default 2000000), POINTS (16), SEED (2024), THREADS (all cores),
# BURST_BLOCKS per rate of the burst channel (500000), ERASURE_BLOCKS per rate of the erasure
# curves (1000000), ERROR_RATE beside the erasures of the mixed curve (0.005), SOFT_BLOCKS per level
# of the soft-decision curve (4000000) and SOFT_POINTS (17), CONV_BLOCKS per level of the
# concatenated curve (200000) and CODE_RATE (1/2).
set -euo pipefail
cd "$(dirname "$0")/.."
rs204=${1:-build/cli/rs204}
blocks=${BLOCKS:-2000000} points=${POINTS:-16} seed=${SEED:-2024}
[ -x "$rs204" ] || { echo "curve: no rs204 at $rs204; build it first" >&2; exit 1; }
command -v gnuplot > /dev/null || { echo "curve: gnuplot is missing; run scripts/setup.sh test" >&2; exit 1; }

mkdir -p docs
"$rs204" curve -f --blocks "$blocks" --points "$points" --from 1e-3 --to 6e-2 --seed "$seed" \
  ${THREADS:+--threads "$THREADS"} docs/curve.csv
miscorrected=$(awk -F, 'NR > 1 { m += $11 } END { print m + 0 }' docs/curve.csv)
if [ "$miscorrected" -eq 0 ]; then miscorrected_label="miscorrected: none seen"
else miscorrected_label="miscorrected ($miscorrected blocks in all)"; fi
gnuplot -e "csv='docs/curve.csv'; png='docs/curve.png'" \
        -e "blocks_label='$blocks random blocks per rate, seed $seed'" \
        -e "miscorrected_label='$miscorrected_label'" scripts/curve.gp
# The burst channel: runs of 96 bytes (12 x 8, what the interleaver spreads into 8 bytes per
# block) without and with the depth-12 interleaver.
burst_blocks=${BURST_BLOCKS:-500000}
for il in plain interleaved; do
  "$rs204" curve -f --blocks "$burst_blocks" --points 5 --from 1e-5 --to 1e-3 --burst 96 --seed "$seed" \
    $([ $il = interleaved ] && echo --interleave 12) ${THREADS:+--threads "$THREADS"} docs/curve_bursts_$il.csv
done
# Erasures: each byte flagged with probability p_e, alone and with errors at ERROR_RATE among the
# other bytes; decoded with the flags.
erasure_blocks=${ERASURE_BLOCKS:-1000000} error_rate=${ERROR_RATE:-0.005}
"$rs204" curve -f --channel erasures --blocks "$erasure_blocks" --points "$points" --from 1e-2 --to 0.2 --seed "$seed" \
  ${THREADS:+--threads "$THREADS"} docs/curve_erasures.csv
"$rs204" curve -f --channel mixed --error-rate "$error_rate" --blocks "$erasure_blocks" --points "$points" --from 1e-2 \
  --to 0.2 --seed "$seed" ${THREADS:+--threads "$THREADS"} docs/curve_mixed.csv
gnuplot -e "erasures_csv='docs/curve_erasures.csv'; mixed_csv='docs/curve_mixed.csv'; png='docs/curve_erasures.png'" \
        -e "blocks_label='$erasure_blocks random blocks per rate, seed $seed'; error_rate='$error_rate'" \
        scripts/curve_erasures.gp
# Soft bits: BPSK over white Gaussian noise, hard decoding, GMD and the soft decoder on the same
# blocks, SOFT_POINTS levels from 5.5 to 7.5 dB.
soft_blocks=${SOFT_BLOCKS:-4000000} soft_points=${SOFT_POINTS:-17}
"$rs204" curve -f --channel awgn --blocks "$soft_blocks" --points "$soft_points" --from 5.5 --to 7.5 --seed "$seed" \
  ${THREADS:+--threads "$THREADS"} docs/curve_soft.csv
gnuplot -e "csv='docs/curve_soft.csv'; png='docs/curve_soft.png'" \
        -e "blocks_label='$soft_blocks random blocks per level, seed $seed'" scripts/curve_soft.gp
# Behind the inner code: the convolutional code at CODE_RATE, interleaved, 9 levels from 1.6 to 2.4 dB.
conv_blocks=${CONV_BLOCKS:-200000} code_rate=${CODE_RATE:-1/2}
"$rs204" curve -f --channel conv --code-rate "$code_rate" --interleave 12 --blocks "$conv_blocks" --points 9 \
  --from 1.6 --to 2.4 --seed "$seed" ${THREADS:+--threads "$THREADS"} docs/curve_concatenated.csv
gnuplot -e "csv='docs/curve_concatenated.csv'; png='docs/curve_concatenated.png'; rate_label='$code_rate'" \
        -e "blocks_label='$conv_blocks random blocks per level, interleaved, seed $seed'" scripts/curve_concatenated.gp
echo "curve: wrote docs/curve.csv, docs/curve.png, docs/curve_bursts_{plain,interleaved}.csv," \
     "docs/curve_erasures.{csv,png}, docs/curve_mixed.csv, docs/curve_soft.{csv,png} and" \
     "docs/curve_concatenated.{csv,png}" >&2
