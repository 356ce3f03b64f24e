#!/bin/sh
# True-cut benchmark (carvelle-split --strip-outside):
#  1. R-intro cut 2 x 2: words wholly outside a region still extractable from
#     its page (goal 0) and words wholly inside kept at their place (goal all),
#     plain export beside the stripped one (strip_bench);
#  2. a scanned spread (one full-page image) cut at the spine: pixels kept
#     per output page against the scan's;
#  3. time and size on R's reference manual cut in two, plain and stripped
#     (goal: stripped at most 5 x the plain time); medians of RUNS runs.
#
# Usage: strip_bench.sh CARVELLE_SPLIT STRIP_BENCH [RUNS]
set -eu
split=${1:?usage: strip_bench.sh CARVELLE_SPLIT STRIP_BENCH [RUNS]}
words=${2:?usage: strip_bench.sh CARVELLE_SPLIT STRIP_BENCH [RUNS]}
runs=${3:-5}
manual=/usr/share/R/doc/manual
for f in R-intro.pdf refman.pdf; do
    [ -r "$manual/$f" ] || { echo "strip_bench: $manual/$f missing (install r-doc-pdf)" >&2; exit 1; }
done
command -v mutool >/dev/null || { echo "strip_bench: mutool not found (mupdf-tools)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== R-intro cut 2 x 2 (words)"
grid="--no-auto-rotate --horizontal 0.5 --vertical 0.5"
"$split" --quiet $grid "$manual/R-intro.pdf" "$work/plain.pdf"
"$split" --quiet $grid --strip-outside "$manual/R-intro.pdf" "$work/strip.pdf"
"$words" "$manual/R-intro.pdf" "$work/plain.pdf" "$work/strip.pdf"

echo "== scanned spread cut at the spine (pixels)"
mutool draw -q -r 150 -o "$work/scan.png" "$manual/R-intro.pdf" 10 2>/dev/null
cat > "$work/spread.txt" <<END
%%MediaBox 0 0 1224 792
%%Image Im0 $work/scan.png
q 1224 0 0 792 0 0 cm /Im0 Do Q
END
mutool create -o "$work/spread.pdf" "$work/spread.txt"
"$split" --quiet "$work/spread.pdf" "$work/spread-plain.pdf"
"$split" --quiet --strip-outside "$work/spread.pdf" "$work/spread-strip.pdf"
pixels() { mutool info -I "$1" 2>/dev/null | sed -n 's/.*\] *\([0-9][0-9]*\)x\([0-9][0-9]*\).*/\1 \2/p' | awk '{ s += $1 * $2 } END { print s + 0 }'; }
echo "scan: $(pixels "$work/spread.pdf") pixels; plain output: $(pixels "$work/spread-plain.pdf") pixels in its image objects; stripped output: $(pixels "$work/spread-strip.pdf") pixels over 2 pages"

echo "== refman cut in two (time, size)"
# RUNS runs of each, plain and stripped in turn so that a change of the
# machine's load touches both; medians of wall and CPU (user + system) seconds.
median_of() {
    for column in 1 2; do
        cut -d' ' -f$column "$1" | sort -n | awk '{ v[NR] = $1 } END { printf "%s ", v[int((NR + 1) / 2)] }'
    done
}
i=0
while [ $i -lt "$runs" ]; do
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$split" --quiet "$manual/refman.pdf" "$work/rp.pdf"
    awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$work/time" >> "$work/plain.times"
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$split" --quiet --strip-outside "$manual/refman.pdf" "$work/rs.pdf"
    awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$work/time" >> "$work/strip.times"
    i=$((i + 1))
done
p=$(median_of "$work/plain.times")
s=$(median_of "$work/strip.times")
echo "plain:    wall/cpu s $p($runs runs: median), $(stat -c %s "$work/rp.pdf") bytes"
echo "stripped: wall/cpu s $s($runs runs: median), $(stat -c %s "$work/rs.pdf") bytes"
echo "$p $s" | awk '{ printf "stripped / plain: wall %.1fx, cpu %.1fx\n", $3 / $1, $4 / $2 }'
