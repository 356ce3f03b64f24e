#!/usr/bin/env bash
# The committed translation source is up to date with the program's texts:
# refreshing a copy of it from the sources (as `make translations` does)
# changes nothing. A difference lists the texts added or gone.
set -euo pipefail
source_dir="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ts in "$source_dir"/translations/*.ts; do
  cp "$ts" "$work/"
  "$source_dir/tools/update-translations.sh" "$source_dir" "$work/$(basename "$ts")"
  if ! diff -u "$ts" "$work/$(basename "$ts")"; then
    echo "FAIL: $(basename "$ts") is out of date: run make translations and translate what is new" >&2
    exit 1
  fi
done
echo "translation sources up to date"
