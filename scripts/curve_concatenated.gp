# SPDX-License-Identifier: MIT
# Draws the concatenated curve that `rs204 curve --channel conv` measured: behind the convolutional
# inner code and its max-log-MAP decoder, the inner decoder's bit error rate and the blocks not
# decoded to their data by hard decoding, erasure-only GMD and the soft decoder, against Eb/N0 per
# RS-coded bit, with the quasi-error-free point (bit error rate 2e-4 after the inner decoder).
# Variables (gnuplot -e): csv, png, blocks_label, rate_label.  CSV columns: 1 ebn0_db, 2 blocks,
# 3 inner_bit_error_rate, then per decoder (hard 4.., gmd 9.., soft 14..): failed_fraction, low95,
# high95, uncorrectable, miscorrected.
set datafile separator ","
set terminal pngcairo size 900,640 enhanced font "sans,11"
set output png
set logscale y
set format y "10^{%L}"
set yrange [1e-7:1]
set grid xtics ytics mytics lc rgb "#dddddd"
set key left bottom box opaque
set xlabel "E_b/N_0 per RS-coded bit (dB), BPSK over white Gaussian noise"
set ylabel "fraction of bits or blocks"
set title "rs204 behind the convolutional code, rate ".rate_label.", max-log-MAP\n".blocks_label
plot csv skip 1 using 1:3 with linespoints pt 1 lw 1 dt 2 lc rgb "#7f7f7f" title "bit error rate after the inner decoder", \
     2e-4 with lines dt 3 lc rgb "#2ca02c" title "quasi error free: bit error rate 2·10^{-4}", \
     csv skip 1 using 1:($4 > 0 ? $4 : 1/0):5:6 with yerrorbars pt 7 ps 1.1 lc rgb "#1f77b4" \
         title "hard decoding (95% interval)", \
     csv skip 1 using 1:($4 > 0 ? $4 : 1/0) with lines lc rgb "#1f77b4" notitle, \
     csv skip 1 using 1:($9 > 0 ? $9 : 1/0) with linespoints pt 9 ps 1.0 lc rgb "#9467bd" \
         title "GMD: 2, 4, ..., 16 least reliable bytes erased", \
     csv skip 1 using 1:($14 > 0 ? $14 : 1/0):15:16 with yerrorbars pt 5 ps 1.1 lc rgb "#d62728" \
         title "soft decoding (rs204\\_decode\\_many\\_soft)", \
     csv skip 1 using 1:($14 > 0 ? $14 : 1/0) with lines lw 2 lc rgb "#d62728" notitle, \
     csv skip 1 using 1:($13 > 0 ? $13 / $2 : 1/0) with points pt 4 ps 1.0 lc rgb "#9467bd" \
         title "GMD: wrong data delivered", \
     csv skip 1 using 1:($18 > 0 ? $18 / $2 : 1/0) with points pt 2 ps 1.0 lc rgb "#d62728" \
         title "soft: wrong data delivered"
