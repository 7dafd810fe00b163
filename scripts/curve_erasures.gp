# SPDX-License-Identifier: MIT
# Draws the erasure curves that `rs204 curve --channel erasures` and `--channel mixed` measured.
# Variables (gnuplot -e): erasures_csv, mixed_csv, png, blocks_label, error_rate.  CSV columns as
# in curve.gp: 1 erasure_rate, 3 theory, 4 failed_fraction, 5/6 its 95% interval, 8 miscorrected_fraction.
set datafile separator ","
set terminal pngcairo size 900,620 enhanced font "sans,11"
set output png
set logscale xy
set format x "10^{%L}"
set format y "10^{%L}"
set xrange [9e-3:0.22]
set yrange [1e-9:2]
set grid xtics ytics mxtics mytics lc rgb "#dddddd"
set key right bottom box opaque
set xlabel "erasure probability p_e of each byte (flagged, decoded with the flags)"
set ylabel "fraction of blocks"
set title "rs204: blocks not restored after erasure decoding, measured against theory\n".blocks_label
plot erasures_csv skip 1 using 1:3 with lines lw 2 lc rgb "#1f77b4" \
         title "erasures alone, theory: P(e > 16), e of Bin(204, p_e)", \
     erasures_csv skip 1 using 1:($4 > 0 ? $4 : 1/0):5:6 with yerrorbars pt 7 ps 1.1 lc rgb "#d62728" \
         title "erasures alone, measured (95% interval)", \
     erasures_csv skip 1 using 1:($4 == 0 ? $6 : 1/0) with points pt 11 ps 1.4 lc rgb "#d62728" \
         title "no failure measured: 95% upper bound", \
     mixed_csv skip 1 using 1:3 with lines lw 2 dt 2 lc rgb "#9467bd" \
         title "with errors at ".error_rate.", theory: P(e + 2f > 16), f of Bin(204 - e, ".error_rate.")", \
     mixed_csv skip 1 using 1:($4 > 0 ? $4 : 1/0):5:6 with yerrorbars pt 9 ps 1.1 lc rgb "#ff7f0e" \
         title "with errors, measured (95% interval)", \
     mixed_csv skip 1 using 1:($8 > 0 ? $8 : 1/0) with points pt 5 ps 1.0 lc rgb "#2ca02c" \
         title "with errors, miscorrected"
