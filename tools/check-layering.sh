#!/usr/bin/env bash
# Checks the direction of dependencies from the #include lines of the
# application's sources: every view includes only its own files and the
# shared layers below the views (the model and services, the engine, the
# core, the shared widgets); only the main window composes views.
# Usage: check-layering.sh SOURCE_DIR. Prints each offending line and exits
# 1 when there is one.
set -euo pipefail
root="${1:-.}"
cd "$root"

# The unit a file belongs to: "shared" for what every view may use,
# "composer" for the main window, otherwise the view it is part of.
unit_of() {
  case "$1" in
    app/main_window.* | app/main.cpp) echo composer ;;
    app/widgets/* | app/theme/* | app/dialogs.* | app/password_dialog.* | app/recent_files.* | \
      app/translations.* | app/window_geometry.* | app/resource_path.*) echo shared ;;
    app/control_panel*) echo control_panel ;;
    app/menu_bar*) echo menu_bar ;;
    app/help_dialog*) echo help_dialog ;;
    app/theme_manager*) echo theme_manager ;;
    app/*) echo "app:${1%.*}" ;;
    workspace/*) echo workspace ;;
    preview/*) echo preview ;;
    export/export_controller.* | export/export_job.* | export/progress_dialog.*) echo export_view ;;
    export/* | model/* | layout/* | gutters/* | pdf/* | platform/*) echo shared ;;
    *) echo other ;;
  esac
}

status=0
while IFS= read -r file; do
  unit=$(unit_of "$file")
  [ "$unit" = composer ] && continue
  while IFS= read -r line; do
    header=$(sed -E 's/^#include "([^"]+)".*/\1/' <<<"$line")
    [ -e "$header" ] || continue  # not one of ours
    target=$(unit_of "$header")
    case "$target" in
      shared) continue ;;
      "$unit") continue ;;
    esac
    # Below the views (the model, the engine, the core) nothing may include
    # a view or the composer.
    echo "$file: includes $header (${target%%:*}) from ${unit%%:*}"
    status=1
  done < <(grep -E '^#include "' "$file" || true)
done < <(find app workspace preview export model layout gutters pdf platform \
              -name '*.h' -o -name '*.cpp' | sort)
exit $status
