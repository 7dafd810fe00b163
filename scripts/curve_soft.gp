# SPDX-License-Identifier: MIT
# Draws the soft-decision curve that `rs204 curve --channel awgn` measured: block failure against
# Eb/N0 for hard decoding (with its theory), erasure-only GMD and the soft decoder, and the
# fraction of blocks each delivered as wrong data.  Variables (gnuplot -e): csv, png, blocks_label.
# CSV columns: 1 ebn0_db, 3 hard_theory, then per decoder (hard 4.., gmd 9.., soft 14..):
# failed_fraction, low95, high95, uncorrectable, miscorrected; 2 blocks.
set datafile separator ","
set terminal pngcairo size 900,640 enhanced font "sans,11"
set output png
set logscale y
set format y "10^{%L}"
set yrange [1e-9:1]
set grid xtics ytics mytics lc rgb "#dddddd"
set key right top box opaque
set xlabel "E_b/N_0 per information bit (dB), BPSK over white Gaussian noise"
set ylabel "fraction of blocks"
set title "rs204: blocks not decoded to their data, hard, GMD and soft decoding\n".blocks_label
plot csv skip 1 using 1:3 with lines lw 2 lc rgb "#1f77b4" title "hard decoding, theory: P(more than 8 wrong bytes)", \
     csv skip 1 using 1:($4 > 0 ? $4 : 1/0):5:6 with yerrorbars pt 7 ps 1.1 lc rgb "#1f77b4" \
         title "hard decoding, measured (95% interval)", \
     csv skip 1 using 1:($9 > 0 ? $9 : 1/0):10:11 with yerrorbars pt 9 ps 1.1 lc rgb "#9467bd" \
         title "GMD: 2, 4, ..., 16 least reliable bytes erased", \
     csv skip 1 using 1:($14 > 0 ? $14 : 1/0):15:16 with linespoints pt 5 ps 1.1 lw 2 lc rgb "#d62728" \
         title "soft decoding (rs204\\_decode\\_many\\_soft)", \
     csv skip 1 using 1:($14 == 0 ? $16 : 1/0) with points pt 11 ps 1.4 lc rgb "#d62728" \
         title "soft: no failure measured, 95% upper bound", \
     csv skip 1 using 1:($13 > 0 ? $13 / $2 : 1/0) with points pt 4 ps 1.0 lc rgb "#9467bd" \
         title "GMD: wrong data delivered", \
     csv skip 1 using 1:($8 > 0 ? $8 / $2 : 1/0) with points pt 6 ps 1.3 lc rgb "#1f77b4" \
         title "hard: wrong data delivered", \
     csv skip 1 using 1:($18 > 0 ? $18 / $2 : 1/0) with points pt 2 ps 1.0 lc rgb "#d62728" \
         title "soft: wrong data delivered"
