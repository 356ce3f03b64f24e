#!/bin/sh
# Export benchmark: cut every page of a large PDF in two (one horizontal line
# at the middle) with carvelle-split, and do the same with `mutool poster -y 2`
# as the reference. Prints wall time and output size of each.
#
# Usage: export_bench.sh CARVELLE_SPLIT [INPUT.pdf] [RUNS]
# INPUT defaults to R's reference manual (Debian package r-doc-pdf); RUNS to 3.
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

now() { date +%s.%N; }

# Best (smallest) wall time of $runs runs of the given command, in seconds.
best_of() {
    best=""
    i=0
    while [ "$i" -lt "$runs" ]; do
        start=$(now)
        "$@" >/dev/null
        end=$(now)
        best=$(awk -v s="$start" -v e="$end" -v b="$best" \
            'BEGIN { t = e - s; if (b == "" || t < b) print t; else print b }')
        i=$((i + 1))
    done
    echo "$best"
}

pages() { mutool info "$1" 2>/dev/null | sed -n 's/^Pages: //p'; }
size() { stat -c %s "$1"; }

echo "input: $input ($(pages "$input") pages, $(size "$input") bytes), best of $runs runs"

t_split=$(best_of "$split" --quiet --horizontal 0.5 "$input" "$work/carvelle.pdf")
t_poster=$(best_of mutool poster -y 2 "$input" "$work/poster.pdf")

printf '%-16s %10s %8s %12s\n' tool seconds pages bytes
printf '%-16s %10.2f %8s %12s\n' carvelle-split "$t_split" "$(pages "$work/carvelle.pdf")" "$(size "$work/carvelle.pdf")"
printf '%-16s %10.2f %8s %12s\n' "mutool poster" "$t_poster" "$(pages "$work/poster.pdf")" "$(size "$work/poster.pdf")"
