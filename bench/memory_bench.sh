#!/bin/sh
# Memory benchmark: the peak resident memory of carvelle-split cutting every
# page of a long document in two (one horizontal line at the middle), for
# 50,000 and for 100,000 output pages. The inputs are written here: a flat
# page tree of one-line pages, each with a content stream of its own and one
# shared font (as a long generated report is made). Goal: 100,000 output
# pages under 500 MB, and memory that grows with the page count by no more
# than the output itself (compare the KB per output page of both sizes and
# of the output file).
#
# With a second carvelle-split (a build from before a change) the two run in
# turn, one run of each per round (ABAB ...), and each figure is the median of
# RUNS runs: peak memory from /usr/bin/time, wall time, output size.
#
# Usage: memory_bench.sh CARVELLE_SPLIT [BASELINE_SPLIT] [RUNS]
# RUNS defaults to 3. On two cores: taskset -c 0,1 memory_bench.sh ...
set -eu

split=${1:?usage: memory_bench.sh CARVELLE_SPLIT [BASELINE_SPLIT] [RUNS]}
baseline=${2:-}
runs=${3:-3}
[ -x "$split" ] || { echo "memory_bench: cannot run $split" >&2; exit 1; }
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "memory_bench: cannot run $baseline" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "memory_bench: /usr/bin/time not found (package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Writes a PDF of $1 one-line pages to $2: catalog 1, page tree 2, font 3,
# then page n at 4 + 2n and its content at 5 + 2n, and a classic xref.
make_input() {
    LC_ALL=C awk -v n="$1" 'BEGIN {
        ORS = ""
        offset = 0
        count = 4 + 2 * n
        out("%PDF-1.4\n")
        obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        kids = ""
        for (i = 0; i < n; ++i) kids = kids (4 + 2 * i) " 0 R "
        obj(2, "<< /Type /Pages /Count " n " /Kids [" kids "] >>")
        obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        for (i = 0; i < n; ++i) {
            s = "BT /F1 12 Tf 72 720 Td (Line of page " (i + 1) ") Tj ET"
            obj(4 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " \
                "/Resources << /Font << /F1 3 0 R >> >> /Contents " (5 + 2 * i) " 0 R >>")
            obj(5 + 2 * i, "<< /Length " length(s) " >>\nstream\n" s "\nendstream")
        }
        xref = offset
        out("xref\n0 " count "\n0000000000 65535 f \n")
        for (i = 1; i < count; ++i) out(sprintf("%010d 00000 n \n", at[i]))
        out("trailer\n<< /Size " count " /Root 1 0 R >>\nstartxref\n" xref "\n%%EOF\n")
    }
    function out(text) { printf "%s", text; offset += length(text) }
    function obj(num, body) { at[num] = offset; out(num " 0 obj\n" body "\nendobj\n") }' >"$2"
}

# Appends "peak-KB wall-s output-bytes" of one cut of $2 by $1 to $3.
record() {
    start=$(date +%s.%N)
    /usr/bin/time -f "%M" -o "$work/time" "$1" --quiet --horizontal 0.5 "$2" "$work/out.pdf" \
        >/dev/null
    end=$(date +%s.%N)
    echo "$(cat "$work/time") $(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }')" \
        "$(stat -c %s "$work/out.pdf")" >>"$3"
    rm -f "$work/out.pdf"
}

# The median of column $2 of file $1 (the upper middle one for an even count).
median() {
    cut -d' ' -f"$2" "$1" | sort -n | awk '{ v[NR] = $1 } END { print v[int(NR / 2) + 1] }'
}

echo "medians of $runs runs in turn, cpus: $(nproc)"
printf '%-10s %8s %8s %10s %8s %12s %10s\n' build outpages peak-MB KB/page wall-s out-bytes out-KB/page
for source_pages in 25000 50000; do
    input="$work/in-$source_pages.pdf"
    make_input "$source_pages" "$input"
    rm -f "$work/new.times" "$work/base.times"
    i=0
    while [ "$i" -lt "$runs" ]; do
        record "$split" "$input" "$work/new.times"
        [ -z "$baseline" ] || record "$baseline" "$input" "$work/base.times"
        i=$((i + 1))
    done
    pages=$((source_pages * 2))
    for build in new base; do
        [ -f "$work/$build.times" ] || continue
        peak=$(median "$work/$build.times" 1)
        wall=$(median "$work/$build.times" 2)
        bytes=$(median "$work/$build.times" 3)
        awk -v b="$build" -v p="$pages" -v k="$peak" -v w="$wall" -v o="$bytes" 'BEGIN {
            printf "%-10s %8d %8.0f %10.2f %8.2f %12d %10.2f\n", b, p, k / 1024, k / p, w, o,
                o / 1024 / p }'
    done
    rm -f "$input"
done
echo "goal: 100000 output pages under 500 MB, and KB/page about the same for both sizes"
