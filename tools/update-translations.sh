#!/usr/bin/env bash
# Refreshes the translation sources from the program's texts with Qt's
# lupdate: every tr() / translate() / QT_TRANSLATE_NOOP text of the program's
# folders (all top-level folders with a CMakeLists.txt except the tests, the
# benchmarks, the fuzzer, the command line tool and the data folders) is
# added, texts gone from the sources are dropped, translations kept. New
# texts come in unfinished: translate them in the .ts (Qt Linguist or by hand).
#
# Usage: update-translations.sh [SOURCE_DIR [TS_FILE...]]
#   SOURCE_DIR  the source tree (default: the one this script is in)
#   TS_FILE     the files to update (default: SOURCE_DIR/translations/*.ts)
# LUPDATE=path chooses the lupdate program.
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
[ $# -gt 0 ] && shift
ts_files=("$@")
if [ ${#ts_files[@]} -eq 0 ]; then
  ts_files=("$root"/translations/*.ts)
fi

lupdate=${LUPDATE:-}
if [ -z "$lupdate" ]; then
  for candidate in "$(qtpaths6 --query QT_HOST_LIBEXECS 2>/dev/null)/lupdate" \
                   "$(qtpaths6 --query QT_HOST_BINS 2>/dev/null)/lupdate" \
                   /usr/lib/qt6/bin/lupdate "$(command -v lupdate || true)"; do
    if [ -x "$candidate" ]; then lupdate=$candidate; break; fi
  done
fi
[ -n "$lupdate" ] || { echo "lupdate not found (Debian: qt6-l10n-tools); set LUPDATE" >&2; exit 1; }

cd "$root"
folders=()
for dir in */; do
  dir=${dir%/}
  case "$dir" in
    tests | bench | fuzz | cli | resources | translations | tools | cmake | build*) continue ;;
  esac
  [ -f "$dir/CMakeLists.txt" ] && folders+=("$dir")
done

# No file locations: the .ts changes only when a text does, which keeps
# merges of branches that move code around quiet.
"$lupdate" -silent -locations none -no-obsolete -no-ui-lines -extensions cpp,h \
  -source-language zh_CN -I "$root" "${folders[@]}" -ts "${ts_files[@]}"
