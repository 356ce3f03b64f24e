#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs:
# both programs, the desktop entry, the icon at every hicolor size and the
# compiled translations where the program looks for them.
set -euo pipefail
build_dir="$1"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build_dir" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
for program in carvelle carvelle-split; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program missing or not executable"
done
"$prefix/bin/carvelle-split" --version >/dev/null || fail "installed carvelle-split does not run"

desktop="$prefix/share/applications/carvelle.desktop"
[ -f "$desktop" ] || fail "desktop entry missing"
for line in 'Exec=carvelle %f' 'MimeType=application/pdf;' 'Icon=carvelle' 'Type=Application' \
            'Name=Carvelle'; do
  grep -qxF "$line" "$desktop" || fail "desktop entry lacks '$line'"
done
grep -q '^Name\[zh_CN\]=' "$desktop" || fail "desktop entry lacks a Chinese name"

# A PNG's width and height are the big-endian words at bytes 16 and 20.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $3*256+$4 "x" $7*256+$8 }'; }
for size in 16 24 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/carvelle.png"
  [ -f "$icon" ] || fail "icon ${size}x${size} missing"
  [ "$(png_size "$icon")" = "${size}x${size}" ] || fail "icon ${size}x${size} is $(png_size "$icon")"
done
[ -f "$prefix/share/carvelle/APP.PNG" ] || fail "window icon missing"
# <prefix>/share/carvelle is the resource folder of <prefix>/bin/carvelle.
qm="$prefix/share/carvelle/translations/carvelle_en.qm"
[ -s "$qm" ] || fail "English translation missing"
cmp -s "$qm" "$build_dir/resources/translations/carvelle_en.qm" || fail "installed translation is not the built one"
echo "install layout ok"
