#!/bin/sh
# Export benchmark: cut every page of a large PDF in two (one horizontal line
# at the middle) with carvelle-split, and do the same with `mutool poster -y 2`
# as the reference. Prints wall time, CPU time (user + system, when
# /usr/bin/time is there) and output size of each; the best of RUNS runs.
# On a busy machine the CPU time is the steadier figure.
#
# Then the export of the input's first and of its last page alone (opening
# included), which shows whether a page lookup depends on the page count.
#
# Usage: export_bench.sh CARVELLE_SPLIT [INPUT.pdf] [RUNS]
# INPUT defaults to R's reference manual (Debian package r-doc-pdf); RUNS to 3.
# A long input made of copies of it (a flat page tree of 19,320 pages):
#   qpdf --empty --pages refman.pdf refman.pdf ... (8 times) -- big.pdf
set -eu

split=${1:?usage: export_bench.sh CARVELLE_SPLIT [INPUT.pdf] [RUNS]}
input=${2:-/usr/share/R/doc/manual/refman.pdf}
runs=${3:-3}

if [ ! -r "$input" ]; then
    echo "export_bench: cannot read $input (install r-doc-pdf or pass a PDF)" >&2
    exit 1
fi
command -v mutool >/dev/null || { echo "export_bench: mutool not found (mupdf-tools)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints "wall cpu" of one run of the command (cpu is "-" without /usr/bin/time).
measure() {
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >/dev/null
        awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$work/time"
    else
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f -\n", e - s }'
    fi
}

# Best wall time of $runs runs, and the smallest CPU time seen.
best_of() {
    best_wall=""
    best_cpu=""
    i=0
    while [ "$i" -lt "$runs" ]; do
        result=$(measure "$@")
        wall=${result% *}
        cpu=${result#* }
        best_wall=$(awk -v t="$wall" -v b="$best_wall" 'BEGIN { print (b == "" || t < b) ? t : b }')
        best_cpu=$(awk -v t="$cpu" -v b="$best_cpu" 'BEGIN { print (b == "" || t < b) ? t : b }')
        i=$((i + 1))
    done
    echo "$best_wall $best_cpu"
}

# qpdf counts the pages of a long file at once; mutool info reads every page.
pages() {
    if command -v qpdf >/dev/null; then
        qpdf --show-npages "$1" 2>/dev/null || true
    else
        mutool info "$1" 2>/dev/null | sed -n 's/^Pages: //p'
    fi
}
size() { stat -c %s "$1"; }

echo "input: $input ($(pages "$input") pages, $(size "$input") bytes), best of $runs runs"

split_times=$(best_of "$split" --quiet --horizontal 0.5 "$input" "$work/carvelle.pdf")
poster_times=$(best_of mutool poster -y 2 "$input" "$work/poster.pdf")

printf '%-16s %9s %9s %7s %12s\n' tool wall-s cpu-s pages bytes
printf '%-16s %9s %9s %7s %12s\n' carvelle-split ${split_times} \
    "$(pages "$work/carvelle.pdf")" "$(size "$work/carvelle.pdf")"
printf '%-16s %9s %9s %7s %12s\n' "mutool poster" ${poster_times} \
    "$(pages "$work/poster.pdf")" "$(size "$work/poster.pdf")"

last=$(pages "$input")
first_times=$(best_of "$split" --quiet --page 1 --horizontal 0.5 "$input" "$work/first.pdf")
last_times=$(best_of "$split" --quiet --page "$last" --horizontal 0.5 "$input" "$work/last.pdf")
printf '%-16s %9s %9s\n' "page 1 alone" ${first_times}
printf '%-16s %9s %9s\n' "page $last alone" ${last_times}
