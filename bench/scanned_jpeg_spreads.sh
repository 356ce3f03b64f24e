#!/bin/sh
# Writes a PDF of scanned spreads held as 300 dpi JPEG pictures, as a scanner
# gives them: every page is one landscape sheet showing two consecutive pages
# of SOURCE side by side in one grey picture, with a shaded spine between
# them that drifts from sheet to sheet (44 % ... 57 % of the width). For the
# every-page detection benchmark (every_page_bench), whose goal per page is
# set for this document.
#
# Usage: scanned_jpeg_spreads.sh OUT.pdf [SOURCE.pdf] [SPREADS]
# SOURCE defaults to R's reference manual (Debian package r-doc-pdf); SPREADS
# to 40. Needs mutool (mupdf-tools) and ImageMagick's convert.
set -eu

out=${1:?usage: scanned_jpeg_spreads.sh OUT.pdf [SOURCE.pdf] [SPREADS]}
source=${2:-/usr/share/R/doc/manual/refman.pdf}
spreads=${3:-40}

command -v mutool >/dev/null || { echo "scanned_jpeg_spreads: mutool not found (mupdf-tools)" >&2; exit 1; }
command -v convert >/dev/null || { echo "scanned_jpeg_spreads: convert not found (imagemagick)" >&2; exit 1; }
[ -r "$source" ] || { echo "scanned_jpeg_spreads: cannot read $source" >&2; exit 1; }

work=$(mktemp -d)
pages=""
trap 'rm -rf "$work"' EXIT

# Pages at 150 dpi, scaled up to 300 dpi pictures below (the picture's size,
# not its sharpness, is what the benchmark is about).
mutool draw -q -r 150 -c gray -o "$work/p%d.png" "$source" "1-$((2 * spreads))"

i=1
while [ "$i" -le "$spreads" ]; do
    left=$((2 * i - 1))
    right=$((2 * i))
    # The spine's place, in per mille of the sheet's width, drifting.
    spine=$((440 + (i * 37) % 131))
    # Both pages side by side on a grey paper, the left one narrowed or
    # widened so that the fold lands at the spine, then a soft shadow.
    w=5100
    h=3300
    lw=$((w * spine / 1000))
    rw=$((w - lw))
    convert -size ${w}x${h} xc:'gray(228)' \
        \( "$work/p$left.png" -resize $((lw - 160))x$((h - 200))! \) -geometry +80+100 -compose multiply -composite \
        \( "$work/p$right.png" -resize $((rw - 160))x$((h - 200))! \) -geometry +$((lw + 80))+100 -compose multiply -composite \
        \( -size ${h}x$((w / 20)) gradient:white-'gray(110)' -rotate 270 \( +clone -flop \) +append -resize $((w / 10))x${h}! \) \
        -geometry +$((lw - w / 20))+0 -compose multiply -composite \
        -colorspace Gray -quality 80 "$work/s$i.jpg"
    cat >"$work/page$i.txt" <<EOT
%%MediaBox 0 0 1224 792
%%Image S $work/s$i.jpg
q 1224 0 0 792 0 0 cm /S Do Q
EOT
    pages="$pages $work/page$i.txt"
    i=$((i + 1))
done

# shellcheck disable=SC2086 # the list of page files, none with a space in its name
mutool create -o "$out" $pages
