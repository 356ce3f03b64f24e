#!/usr/bin/env bash
# Checks the direction of dependencies twice: in the build, where each of the
# program's targets may link only the layers below it, and in the sources,
# where a file may include only headers of its own target or of a target that
# its target links (directly or through another). Views are libraries of
# their own that link no other view; only app/ composes them. Also: nothing
# above the engine names the document lock, no thread is detached, and the
# engine and the command line hold no Chinese text.
# Usage: check-layering.sh SOURCE_DIR TARGETS_FILE. TARGETS_FILE is written
# by cmake/Layering.cmake: "target: linked targets" per line. Prints each
# offending link or include and exits 1 when there is one.
set -euo pipefail
root="${1:-.}"
targets_file="${2:?usage: check-layering.sh SOURCE_DIR TARGETS_FILE}"
cd "$root"

# What each target may link directly: the layers below it.
engine="carvelle_layout carvelle_gutters carvelle_platform carvelle_pdf carvelle_page_gutters carvelle_exporting"
declare -A allowed=(
  [carvelle_layout]=""
  [carvelle_gutters]=""
  [carvelle_platform]=""
  [carvelle_pdf]="carvelle_layout"
  [carvelle_page_gutters]="carvelle_gutters carvelle_pdf"
  [carvelle_exporting]="carvelle_pdf carvelle_layout"
  [carvelle_model]="$engine"
  [carvelle_ui]="carvelle_layout carvelle_platform"
  [carvelle_workspace]="$engine carvelle_model carvelle_ui"
  [carvelle_preview]="$engine carvelle_model carvelle_ui"
  [carvelle_export_view]="$engine carvelle_model carvelle_ui"
  [carvelle_app]="$engine carvelle_model carvelle_ui carvelle_workspace carvelle_preview carvelle_export_view"
  [carvelle]="carvelle_app"
  [carvelle-split]="$engine"
)

# The target a source file belongs to, from its folder.
target_of() {
  case "$1" in
    layout/*) echo carvelle_layout ;;
    gutters/pdf/*) echo carvelle_page_gutters ;;
    gutters/*) echo carvelle_gutters ;;
    platform/*) echo carvelle_platform ;;
    pdf/*) echo carvelle_pdf ;;
    exporting/*) echo carvelle_exporting ;;
    model/*) echo carvelle_model ;;
    ui/*) echo carvelle_ui ;;
    workspace/*) echo carvelle_workspace ;;
    preview/*) echo carvelle_preview ;;
    export_view/*) echo carvelle_export_view ;;
    app/main.cpp) echo carvelle ;;
    app/*) echo carvelle_app ;;
    cli/*) echo carvelle-split ;;
    *) echo "" ;;
  esac
}

status=0
declare -A links=()
while IFS= read -r line; do
  [ -n "$line" ] || continue
  links["${line%%:*}"]="${line#*: }"
done <"$targets_file"

# Every known target is in the build, and links only what it may.
for target in "${!allowed[@]}"; do
  if [ -z "${links[$target]+set}" ]; then
    echo "$target: not among the built targets"
    status=1
    continue
  fi
  for dep in ${links[$target]}; do
    case " ${allowed[$target]} " in
      *" $dep "*) ;;
      *) echo "$target: links $dep, which is not below it"; status=1 ;;
    esac
  done
done
for target in "${!links[@]}"; do
  [ -n "${allowed[$target]+set}" ] || { echo "$target: has no place in the layers"; status=1; }
done

# What a target reaches through its links.
declare -A reach=()
reach_of() {
  local target="$1"
  if [ -z "${reach[$target]+set}" ]; then
    local all="" dep
    for dep in ${links[$target]:-}; do
      all+=" $dep $(reach_of "$dep")"
    done
    reach[$target]="$all"
  fi
  echo "${reach[$target]}"
}
for target in "${!links[@]}"; do reach_of "$target" >/dev/null; done
for target in "${!links[@]}"; do reach[$target]="$(reach_of "$target")"; done

while IFS= read -r file; do
  unit=$(target_of "$file")
  [ -n "$unit" ] || continue
  while IFS= read -r line; do
    header=$(sed -E 's/^#include "([^"]+)".*/\1/' <<<"$line")
    [ -e "$header" ] || continue  # not one of ours (a generated .moc, a system header)
    owner=$(target_of "$header")
    [ -n "$owner" ] || continue
    [ "$owner" = "$unit" ] && continue
    case " ${reach[$unit]:-} " in
      *" $owner "*) continue ;;
    esac
    echo "$file: includes $header ($owner), which $unit does not link"
    status=1
  done < <(grep -E '^#include "' "$file" || true)
done < <(find layout gutters platform pdf exporting model ui workspace preview export_view app cli \
              -name '*.h' -o -name '*.cpp' | sort)

# Above the engine nothing names the document lock: documents are used
# through their session's steps.
while IFS= read -r hit; do
  echo "$hit: names the document lock"
  status=1
done < <(grep -rn -E 'document_mutex|pdf/document_lock\.h' model ui workspace preview export_view app cli \
           --include='*.h' --include='*.cpp' || true)

# Background work runs on the program's pools; the one thread of its own is
# the engine's render-deadline watcher.
while IFS= read -r hit; do
  echo "$hit: a detached thread"
  status=1
done < <(grep -rn -F '.detach()' layout gutters platform pdf exporting model ui workspace preview \
           export_view app cli --include='*.h' --include='*.cpp' | grep -v '^pdf/render_deadline\.cpp:' || true)

# The engine and the command line hold no user text of the program's: the
# program words its messages from the engine's error kinds, in the UI's
# language, and carvelle-split speaks English.
while IFS= read -r hit; do
  echo "$hit: Chinese text below the UI"
  status=1
done < <(grep -rn -P '[\x{4e00}-\x{9fff}]' layout gutters platform pdf exporting cli \
           --include='*.h' --include='*.cpp' || true)
exit $status
