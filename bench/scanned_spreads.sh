#!/bin/sh
# Writes a PDF of scanned spreads for the gutter benchmarks: every page is one
# landscape sheet holding two pictures side by side, the 150 dpi grey renders
# of two consecutive pages of SOURCE, as a book scanned open two pages at a
# time. Nothing on a page but the two pictures, as in a scan.
#
# Usage: scanned_spreads.sh OUT.pdf [SOURCE.pdf] [SPREADS]
# SOURCE defaults to R's reference manual (Debian package r-doc-pdf); SPREADS
# to 40 (SOURCE needs twice as many pages). Then, for instance:
#   gutter_bench OUT.pdf      open_bench OUT.pdf
set -eu

out=${1:?usage: scanned_spreads.sh OUT.pdf [SOURCE.pdf] [SPREADS]}
source=${2:-/usr/share/R/doc/manual/refman.pdf}
spreads=${3:-40}

command -v mutool >/dev/null || { echo "scanned_spreads: mutool not found (mupdf-tools)" >&2; exit 1; }
[ -r "$source" ] || { echo "scanned_spreads: cannot read $source" >&2; exit 1; }

work=$(mktemp -d)
pages=""
trap 'rm -rf "$work"' EXIT

mutool draw -q -r 150 -c gray -o "$work/p%d.png" "$source" "1-$((2 * spreads))"

# One page description file per spread for `mutool create`: an A4 landscape sheet,
# the left picture on its left half and the right one on its right half.
i=1
while [ "$i" -le "$spreads" ]; do
    left=$((2 * i - 1))
    right=$((2 * i))
    cat >"$work/page$i.txt" <<EOF
%%MediaBox 0 0 842 595
%%Image L $work/p$left.png
%%Image R $work/p$right.png
q 421 0 0 595 0 0 cm /L Do Q
q 421 0 0 595 421 0 cm /R Do Q
EOF
    pages="$pages $work/page$i.txt"
    i=$((i + 1))
done

# shellcheck disable=SC2086 # the list of page files, none with a space in its name
mutool create -o "$out" $pages
