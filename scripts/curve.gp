# SPDX-License-Identifier: MIT
# Draws the curve that `rs204 curve` measured.  Variables (gnuplot -e): csv, png, blocks_label,
# miscorrected_label.  CSV columns: 1 byte_error_rate, 3 theory, 4 failed_fraction,
# 5/6 its 95% interval, 8 miscorrected_fraction, 10 uncorrectable, 11 miscorrected.
set datafile separator ","
set terminal pngcairo size 900,620 enhanced font "sans,11"
set output png
set logscale xy
set format x "10^{%L}"
set format y "10^{%L}"
set xrange [9e-4:7e-2]
set yrange [1e-9:2]
set grid xtics ytics mxtics mytics lc rgb "#dddddd"
set key right bottom box opaque
set xlabel "byte error rate p of the channel"
set ylabel "fraction of blocks"
set title "rs204: blocks not restored after decoding, measured against theory\n".blocks_label
theory_label = "theory: {/Symbol S}_{j=9}^{204} C(204,j) p^j (1-p)^{204-j}"
plot csv skip 1 using 1:3 with lines lw 2 lc rgb "#1f77b4" title theory_label, \
     csv skip 1 using 1:($4 > 0 ? $4 : 1/0):5:6 with yerrorbars pt 7 ps 1.1 lc rgb "#d62728" \
         title "measured: uncorrectable + miscorrected (95% interval)", \
     csv skip 1 using 1:($4 == 0 ? $6 : 1/0) with points pt 11 ps 1.4 lc rgb "#d62728" \
         title "no failure measured: 95% upper bound", \
     csv skip 1 using 1:($8 > 0 ? $8 : 1/0) with points pt 5 ps 1.1 lc rgb "#2ca02c" title miscorrected_label
