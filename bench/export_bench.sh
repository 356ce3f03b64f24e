#!/bin/sh
# Export benchmark: cut every page of a large PDF in two (one horizontal line
# at the middle) with carvelle-split, and do the same with `mutool poster -y 2`
# and rewrite the whole file with `mutool clean` as the references. They run
# in turn, one run of each per round (ABC ABC ...), so that a change in the
# machine's load falls on all of them alike. Each figure is the median of
# RUNS runs: wall time, CPU time (user + system, when /usr/bin/time is there)
# and output size, and carvelle-split's wall time as a multiple of each
# reference's. On a busy machine the CPU time is the steadier figure.
#
# Then the export of the input's first and of its last page alone (opening
# included), also in turn, which shows whether a page lookup depends on the
# page count.
#
# Usage: export_bench.sh CARVELLE_SPLIT [INPUT.pdf] [RUNS] [BASELINE_SPLIT]
# INPUT defaults to R's reference manual (Debian package r-doc-pdf); RUNS to 5.
# BASELINE_SPLIT, a carvelle-split built from before a change, joins each
# round of the cut in two (A B C D A B C D ...) for a figure side by side.
# On two cores: taskset -c 0,1 export_bench.sh ...
# A long input made of copies of it (a flat page tree of 19,320 pages):
#   qpdf --empty --pages refman.pdf refman.pdf ... (8 times) -- big.pdf
set -eu

split=${1:?usage: export_bench.sh CARVELLE_SPLIT [INPUT.pdf] [RUNS]}
input=${2:-/usr/share/R/doc/manual/refman.pdf}
runs=${3:-5}
baseline=${4:-}

if [ ! -r "$input" ]; then
    echo "export_bench: cannot read $input (install r-doc-pdf or pass a PDF)" >&2
    exit 1
fi
[ -x "$split" ] || { echo "export_bench: cannot run $split" >&2; exit 1; }
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "export_bench: cannot run $baseline" >&2; exit 1; }
command -v mutool >/dev/null || { echo "export_bench: mutool not found (mupdf-tools)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints "wall cpu" of one run of the command, in seconds (cpu is "-"
# without /usr/bin/time). The wall time is taken here, to the millisecond;
# /usr/bin/time gives it only to 10 ms.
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

# Appends one run's "wall cpu" of the command to $work/$1.times.
record() {
    label=$1
    shift
    measure "$@" >>"$work/$label.times"
}

# "wall cpu": the median of each column of $work/$1.times (the upper one of
# the middle two for an even count).
median_of() {
    wall=$(cut -d' ' -f1 "$work/$1.times" | sort -n | awk '{ v[NR] = $1 } END { print v[int(NR / 2) + 1] }')
    cpu=$(cut -d' ' -f2 "$work/$1.times" | sort -n | awk '{ v[NR] = $1 } END { print v[int(NR / 2) + 1] }')
    echo "$wall $cpu"
}

# A's wall time as a multiple of B's ("wall cpu" pairs).
ratio() {
    awk -v a="${1% *}" -v b="${2% *}" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "-" }'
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

echo "input: $input ($(pages "$input") pages, $(size "$input") bytes)," \
    "medians of $runs runs in turn, cpus: $(nproc)"
uptime

i=0
while [ "$i" -lt "$runs" ]; do
    record split "$split" --quiet --horizontal 0.5 "$input" "$work/carvelle.pdf"
    [ -z "$baseline" ] ||
        record baseline "$baseline" --quiet --horizontal 0.5 "$input" "$work/baseline.pdf"
    record poster mutool poster -y 2 "$input" "$work/poster.pdf"
    record clean mutool clean "$input" "$work/clean.pdf"
    i=$((i + 1))
done
split_times=$(median_of split)
poster_times=$(median_of poster)
clean_times=$(median_of clean)

printf '%-16s %9s %9s %7s %12s %12s\n' tool wall-s cpu-s pages bytes split/this
printf '%-16s %9s %9s %7s %12s %12s\n' carvelle-split ${split_times} \
    "$(pages "$work/carvelle.pdf")" "$(size "$work/carvelle.pdf")" ""
if [ -n "$baseline" ]; then
    baseline_times=$(median_of baseline)
    printf '%-16s %9s %9s %7s %12s %12s\n' baseline ${baseline_times} \
        "$(pages "$work/baseline.pdf")" "$(size "$work/baseline.pdf")" \
        "$(ratio "$split_times" "$baseline_times")"
fi
printf '%-16s %9s %9s %7s %12s %12s\n' "mutool poster" ${poster_times} \
    "$(pages "$work/poster.pdf")" "$(size "$work/poster.pdf")" \
    "$(ratio "$split_times" "$poster_times")"
printf '%-16s %9s %9s %7s %12s %12s\n' "mutool clean" ${clean_times} \
    "$(pages "$work/clean.pdf")" "$(size "$work/clean.pdf")" \
    "$(ratio "$split_times" "$clean_times")"
echo "goals: split/this at most 0.80x for mutool poster, at most 1.00x for mutool clean"

last=$(pages "$input")
i=0
while [ "$i" -lt "$runs" ]; do
    record first "$split" --quiet --page 1 --horizontal 0.5 "$input" "$work/first.pdf"
    record last "$split" --quiet --page "$last" --horizontal 0.5 "$input" "$work/last.pdf"
    i=$((i + 1))
done
printf '%-16s %9s %9s\n' "page 1 alone" $(median_of first)
printf '%-16s %9s %9s\n' "page $last alone" $(median_of last)
uptime
