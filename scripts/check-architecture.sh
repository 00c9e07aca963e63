#!/usr/bin/env bash
# docs/architecture.md against the tree, as a newcomer would check it: every
# file or folder it names (in backticks, with a slash) exists, and every
# unit of the code folders is named in it.
#   check-architecture.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-.}"
notes=docs/architecture.md
failed=0

# The paths it names: `platform/dos/host_files.*`, `console/console.h`,
# `tests/e2e`; a name with a glob stands for the files it matches.
while IFS= read -r path; do
  path=${path%/}
  case "$path" in /*) continue ;; esac  # an option such as /C, not a path
  # A platform folder is named by itself in the platform's table.
  if ! compgen -G "$path" >/dev/null && ! compgen -G "platform/$path" >/dev/null; then
    echo "$notes names $path, which is not in the tree"
    failed=1
  fi
done < <(grep -o '`[A-Za-z0-9_.*/-]*/[A-Za-z0-9_.*/-]*`' "$notes" | tr -d '`' | sort -u)

# Each unit (a .cpp or .h, by its name without the ending) of the code
# folders, named by itself or with its folder.
while IFS= read -r source; do
  unit=$(basename "${source%.*}")
  if ! grep -q -- "$unit" "$notes"; then
    echo "$notes does not name the unit $unit ($source)"
    failed=1
  fi
done < <(find installer console interpreter platform -name '*.cpp' -o -name '*.h' | sort)
exit $failed
