#!/bin/sh
# Page sets benchmark: the export of a large PDF cut once across the middle,
# laid three ways that give the same output pages: the default layout alone,
# the same cut given again by an odd and an even set, and a layout file with
# a set of its own for every page (the worst a detection can leave). They
# run in turn, one run of each per round (ABC ABC ...), so that a change in
# the machine's load falls on all of them alike. Each figure is the median
# of RUNS runs: wall time and CPU time (user + system, when /usr/bin/time is
# there) per output page, and each laid-out run as a multiple of the plain
# one. Goal: at most 1.05 x.
#
# Usage: page_sets_bench.sh CARVELLE_SPLIT [INPUT.pdf] [RUNS]
# INPUT defaults to R's reference manual (Debian package r-doc-pdf); RUNS to 5.
# On two cores: taskset -c 0,1 page_sets_bench.sh ...
set -eu

split=${1:?usage: page_sets_bench.sh CARVELLE_SPLIT [INPUT.pdf] [RUNS]}
input=${2:-/usr/share/R/doc/manual/refman.pdf}
runs=${3:-5}

if [ ! -r "$input" ]; then
    echo "page_sets_bench: cannot read $input (install r-doc-pdf or pass a PDF)" >&2
    exit 1
fi
[ -x "$split" ] || { echo "page_sets_bench: cannot run $split" >&2; exit 1; }
command -v mutool >/dev/null || { echo "page_sets_bench: mutool not found (mupdf-tools)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pages=$(mutool info "$input" 2>/dev/null | awk '/^Pages:/ { print $2; exit }')
[ -n "$pages" ] || { echo "page_sets_bench: cannot count the pages of $input" >&2; exit 1; }

# One set per page, each with the default layout's cut.
awk -v n="$pages" 'BEGIN {
    printf "{\"format\": \"carvelle-layout\", \"version\": 1,\n"
    printf " \"default\": {\"horizontal\": [0.5]},\n \"sets\": ["
    for (p = 1; p <= n; p++) printf "%s\n  {\"pages\": \"%d\", \"horizontal\": [0.5]}", (p > 1 ? "," : ""), p
    printf "\n ]}\n"
}' >"$work/per-page.json"

# Prints "wall cpu" of one run of the command, in seconds (cpu is "-"
# without /usr/bin/time).
measure() {
    start=$(date +%s.%N)
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f "%U %S" -o "$work/time" "$@" >/dev/null
    else
        "$@" >/dev/null
    fi
    end=$(date +%s.%N)
    if [ -x /usr/bin/time ]; then
        awk -v s="$start" -v e="$end" '{ printf "%.3f %.2f\n", e - s, $1 + $2 }' "$work/time"
    else
        awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f -\n", e - s }'
    fi
}

median() {  # column $1 of file $2
    cut -d' ' -f"$1" "$2" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

i=0
while [ "$i" -lt "$runs" ]; do
    measure "$split" --quiet --horizontal 0.5 "$input" "$work/plain.pdf" >>"$work/plain.times"
    measure "$split" --quiet --horizontal 0.5 --on odd --horizontal 0.5 --on even \
        --horizontal 0.5 "$input" "$work/parity.pdf" >>"$work/parity.times"
    measure "$split" --quiet --layout "$work/per-page.json" "$input" \
        "$work/per-page.pdf" >>"$work/per-page.times"
    i=$((i + 1))
done

out_pages=$(mutool info "$work/plain.pdf" 2>/dev/null | awk '/^Pages:/ { print $2; exit }')
for label in parity per-page; do
    other=$(mutool info "$work/$label.pdf" 2>/dev/null | awk '/^Pages:/ { print $2; exit }')
    [ "$other" = "$out_pages" ] || echo "page_sets_bench: $label wrote $other pages, not $out_pages" >&2
done

echo "input: $input ($pages pages, $out_pages output pages), median of $runs runs"
plain_wall=$(median 1 "$work/plain.times")
plain_cpu=$(median 2 "$work/plain.times")
for label in plain parity per-page; do
    wall=$(median 1 "$work/$label.times")
    cpu=$(median 2 "$work/$label.times")
    awk -v l="$label" -v w="$wall" -v c="$cpu" -v pw="$plain_wall" -v pc="$plain_cpu" \
        -v n="$out_pages" 'BEGIN {
        printf "%-9s wall %.3f s (%.3f ms/page, %.3f x plain)", l, w, 1000 * w / n, w / pw
        if (c != "-") printf ", cpu %.2f s (%.3f x plain)", c, c / pc
        printf "%s\n", (l == "plain") ? "" : "   goal: at most 1.05 x"
    }'
done
