#!/bin/sh
# The true cut on scanned spreads (one 300 dpi JPEG per sheet) cut at the
# spine, against the plain export of the same file: wall seconds and peak
# memory, runs alternated (plain, true cut, plain, ...), medians of RUNS.
# Goal: the true cut at most 3 x the plain export's time.
#
# Usage: jpeg_cut_bench.sh CARVELLE_SPLIT [SPREADS.pdf] [RUNS]
# Without SPREADS.pdf, 40 spreads are made with jpeg_spreads.sh.
set -eu
split=${1:?usage: jpeg_cut_bench.sh CARVELLE_SPLIT [SPREADS.pdf] [RUNS]}
input=${2:-}
runs=${3:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "$input" ]; then
    input=$work/spreads.pdf
    sh "$(dirname "$0")/jpeg_spreads.sh" "$input"
fi
i=0
while [ $i -lt "$runs" ]; do
    for mode in plain strip; do
        option=
        [ $mode = strip ] && option=--strip-outside
        /usr/bin/time -f "%e %M" -o "$work/time" "$split" --quiet --vertical 0.5 $option \
            "$input" "$work/$mode.pdf"
        cat "$work/time" >> "$work/$mode.times"
    done
    i=$((i + 1))
done
median() { cut -d' ' -f"$2" "$1" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
p=$(median "$work/plain.times" 1)
s=$(median "$work/strip.times" 1)
echo "plain export: $p s, peak $(median "$work/plain.times" 2) KB, $(wc -c < "$work/plain.pdf") bytes"
echo "true cut:     $s s, peak $(median "$work/strip.times" 2) KB, $(wc -c < "$work/strip.pdf") bytes"
awk -v p="$p" -v s="$s" 'BEGIN { if (p > 0) printf "true cut / plain: %.1f x (goal at most 3 x)\n", s / p }'
