#!/bin/sh
# Writes a PDF of scanned spreads as a scanner makes them: every page is one
# landscape sheet holding a single JPEG picture (300 dpi colour, quality 85)
# of two consecutive pages of SOURCE side by side, a book scanned open. The
# true cut's worst case: each picture is cut at the spine.
#
# Usage: jpeg_spreads.sh OUT.pdf [SOURCE.pdf] [SPREADS]
# SOURCE defaults to R's reference manual (Debian package r-doc-pdf); SPREADS
# to 40 (SOURCE needs twice as many pages).
set -eu

out=${1:?usage: jpeg_spreads.sh OUT.pdf [SOURCE.pdf] [SPREADS]}
source=${2:-/usr/share/R/doc/manual/refman.pdf}
spreads=${3:-40}

for tool in mutool convert; do
    command -v $tool >/dev/null || { echo "jpeg_spreads: $tool not found (mupdf-tools, imagemagick)" >&2; exit 1; }
done
[ -r "$source" ] || { echo "jpeg_spreads: cannot read $source" >&2; exit 1; }

work=$(mktemp -d)
pages=""
trap 'rm -rf "$work"' EXIT

mutool draw -q -r 300 -o "$work/p%d.png" "$source" "1-$((2 * spreads))"
i=1
while [ "$i" -le "$spreads" ]; do
    convert "$work/p$((2 * i - 1)).png" "$work/p$((2 * i)).png" +append -quality 85 "$work/s$i.jpg"
    cat >"$work/page$i.txt" <<END
%%MediaBox 0 0 1224 792
%%Image S $work/s$i.jpg
q 1224 0 0 792 0 0 cm /S Do Q
END
    pages="$pages $work/page$i.txt"
    i=$((i + 1))
done
# shellcheck disable=SC2086
mutool create -o "$out" $pages
