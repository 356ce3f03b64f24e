#!/bin/sh
# Trim and true-cut benchmark (carvelle-split --trim, --strip-outside):
#  1. R-intro cut 2 x 2 with --trim: how far the content of each output page
#     spans the fitted side of the page (rendered with mutool draw at 36 dpi;
#     goal: every page with content at least 90%), beside the plain export;
#  2. time of the plain export, --trim and --strip-outside (text, images and
#     paths wholly outside removed) side by side, on refman cut in two and on
#     R-intro cut 2 x 2, on 2 cores and on all cores; medians of RUNS runs,
#     taken in turn so that a change of the machine's load touches all.
#     Goals on 2 cores: trim at most 2 x the plain export, the true cut at
#     most 3 x.
#
# Usage: trim_bench.sh CARVELLE_SPLIT [RUNS]
set -eu
split=${1:?usage: trim_bench.sh CARVELLE_SPLIT [RUNS]}
runs=${2:-5}
manual=/usr/share/R/doc/manual
for f in R-intro.pdf refman.pdf; do
    [ -r "$manual/$f" ] || { echo "trim_bench: $manual/$f missing (install r-doc-pdf)" >&2; exit 1; }
done
command -v mutool >/dev/null || { echo "trim_bench: mutool not found (mupdf-tools)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "trim_bench: python3 not found" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The share of the fitted side of each page that its content spans: the
# larger of the content's width / page width and height / page height.
spans() {
    mkdir -p "$2"
    mutool draw -q -r 36 -c gray -o "$2/p%05d.pgm" "$1" 2>/dev/null
    python3 - "$2" <<'PY'
import glob, sys
spans, blank = [], 0
for name in sorted(glob.glob(sys.argv[1] + "/*.pgm")):
    data = open(name, "rb").read().split(b"\n", 3)
    w, h = map(int, data[1].split())
    px = data[3]
    xs, ys = [], []
    for y in range(h):
        row = px[y * w:(y + 1) * w]
        ink = [x for x, v in enumerate(row) if v < 200]
        if ink:
            xs += [ink[0], ink[-1]]
            ys.append(y)
    if not xs:
        blank += 1
        continue
    spans.append(max((max(xs) - min(xs) + 1) / w, (max(ys) - min(ys) + 1) / h))
spans.sort()
print("%d pages (%d blank): span of the fitted side min %.1f%%, median %.1f%%, under 90%%: %d"
      % (len(spans) + blank, blank, 100 * spans[0], 100 * spans[len(spans) // 2],
         sum(1 for s in spans if s < 0.9)))
PY
}

echo "== R-intro cut 2 x 2: content span of the fitted side (goal with trim: every page >= 90%)"
grid="--horizontal 0.5 --vertical 0.5"
"$split" --quiet $grid "$manual/R-intro.pdf" "$work/plain.pdf"
"$split" --quiet $grid --trim "$manual/R-intro.pdf" "$work/trim.pdf"
echo "plain: $(spans "$work/plain.pdf" "$work/plain")"
echo "trim:  $(spans "$work/trim.pdf" "$work/trim")"

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { printf "%.2f", v[int((NR + 1) / 2)] }'; }

# time_modes LABEL INPUT CORES OPTIONS...: medians of plain, trim and strip.
time_modes() {
    label=$1 input=$2 cores=$3
    shift 3
    run=""
    [ "$cores" = all ] || run="taskset -c $cores"
    rm -f "$work"/*.times
    i=0
    while [ $i -lt "$runs" ]; do
        for mode in plain trim strip; do
            case $mode in
                plain) extra="" ;;
                trim) extra="--trim" ;;
                strip) extra="--strip-outside" ;;
            esac
            /usr/bin/time -f "%e" -o "$work/time" $run "$split" --quiet "$@" $extra "$input" "$work/t.pdf"
            cat "$work/time" >> "$work/$mode.times"
        done
        i=$((i + 1))
    done
    p=$(median "$work/plain.times") t=$(median "$work/trim.times") s=$(median "$work/strip.times")
    echo "$label, cores $cores: plain ${p} s, trim ${t} s, true cut ${s} s" \
        "(trim / plain $(echo "$t $p" | awk '{ printf "%.1f", $1 / $2 }')x, goal <= 2x;" \
        "true cut / plain $(echo "$s $p" | awk '{ printf "%.1f", $1 / $2 }')x, goal <= 3x)"
}

echo "== time, medians of $runs runs"
if command -v taskset >/dev/null && [ "$(nproc)" -ge 2 ]; then two=0,1; else two=all; fi
for cores in "$two" all; do
    time_modes "refman cut in two" "$manual/refman.pdf" "$cores" --vertical 0.5
    time_modes "R-intro cut 2 x 2" "$manual/R-intro.pdf" "$cores" $grid
done
echo "(the export runs on one thread: more cores change little)"
