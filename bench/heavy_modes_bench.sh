#!/bin/sh
# The heavy export modes beside the plain export, side by side in one run:
# trim (--trim) and the true cut (--strip-outside: text, images and paths
# outside each region removed) on R's reference manual cut in two, on
# R-intro cut 2 x 2, and on 40 scanned spreads (one 300 dpi JPEG per sheet,
# made with jpeg_spreads.sh) cut at the spine; on 2 cores (taskset -c 0,1)
# and on all cores. Runs alternate (plain, trim, true cut, plain, ...) so
# that a change of the machine's load touches all three; each figure is the
# median of RUNS runs: wall and CPU (user + system) seconds, and the wall
# time as a multiple of the plain export's.
# Goals on 2 cores: the true cut at most 3 x the plain export, trim at most
# 2 x; on more cores the ratios fall further.
#
# Usage: heavy_modes_bench.sh CARVELLE_SPLIT [RUNS] [SPREADS.pdf]
set -eu
split=${1:?usage: heavy_modes_bench.sh CARVELLE_SPLIT [RUNS] [SPREADS.pdf]}
runs=${2:-5}
spreads=${3:-}
manual=/usr/share/R/doc/manual
for f in R-intro.pdf refman.pdf; do
    [ -r "$manual/$f" ] || { echo "heavy_modes_bench: $manual/$f missing (install r-doc-pdf)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "$spreads" ]; then
    spreads=$work/spreads.pdf
    sh "$(dirname "$0")/jpeg_spreads.sh" "$spreads" 2>/dev/null
fi
all=$(nproc)

# Appends "wall cpu" of one run of the command to $work/$1.times.
record() {
    label=$1
    shift
    start=$(date +%s.%N)
    /usr/bin/time -f "%U %S" -o "$work/time" "$@" >/dev/null
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" '{ printf "%.3f %.2f\n", e - s, $1 + $2 }' "$work/time" \
        >> "$work/$label.times"
}
median() {
    cut -d' ' -f"$2" "$work/$1.times" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

echo "cpus: $all, medians of $runs runs in turn"
uptime
printf '%-22s %-6s %-9s %8s %8s %8s %11s\n' input cores mode wall-s cpu-s x-plain bytes
bench() {
    name=$1
    file=$2
    shift 2
    for cores in 2 "$all"; do
        pin="taskset -c 0-$((cores - 1))"
        rm -f "$work"/*.times
        i=0
        while [ $i -lt "$runs" ]; do
            record plain $pin "$split" --quiet "$@" "$file" "$work/plain.pdf"
            record trim $pin "$split" --quiet --trim "$@" "$file" "$work/trim.pdf"
            record cut $pin "$split" --quiet --strip-outside "$@" "$file" "$work/cut.pdf"
            i=$((i + 1))
        done
        p=$(median plain 1)
        for mode in plain trim cut; do
            w=$(median $mode 1)
            label=$mode
            [ $mode = cut ] && label="true cut"
            printf '%-22s %-6s %-9s %8s %8s %7sx %11s\n' "$name" "$cores" "$label" "$w" \
                "$(median $mode 2)" "$(awk -v w="$w" -v p="$p" 'BEGIN { printf "%.1f", w / p }')" \
                "$(stat -c %s "$work/$mode.pdf")"
        done
    done
}
bench "refman cut in two" "$manual/refman.pdf" --horizontal 0.5
bench "R-intro cut 2 x 2" "$manual/R-intro.pdf" --no-auto-rotate --horizontal 0.5 --vertical 0.5
bench "40 spreads at spine" "$spreads" --vertical 0.5
echo "goals on 2 cores: true cut at most 3.0x, trim at most 2.0x"
uptime
