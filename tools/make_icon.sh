#!/usr/bin/env bash
# Draws the window icon resources/APP.PNG: a page on a blue tile, cut into
# four by dashed red lines. Needs ImageMagick.
set -euo pipefail
out="${1:-$(dirname "$0")/../resources/APP.PNG}"
convert -size 256x256 xc:none \
  -fill '#2780e3' -draw 'roundrectangle 8,8 247,247 44,44' \
  -fill '#1b5fae' -draw 'polygon 78,52 190,52 190,212 78,212' \
  -fill white -draw 'polygon 66,40 178,40 178,200 66,200' \
  -stroke '#ff3333' -strokewidth 8 -draw 'stroke-dasharray 14 10 line 50,120 194,120' \
  -draw 'stroke-dasharray 14 10 line 122,26 122,214' \
  -stroke none -fill '#ff3333' -draw 'circle 204,120 214,120' -draw 'circle 122,224 122,234' \
  "$out"
