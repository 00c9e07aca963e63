#!/usr/bin/env bash
# Copies the source tree's files to DEST (made if missing): in a git
# checkout the tracked ones and the new ones git does not ignore, as they are
# now; elsewhere every file but the build folders and .git.
#
#   copy-tree.sh DEST
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
dest=$1
mkdir -p "$dest"

tree_files() {
  if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$source" ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' file; do
        [[ -e $source/$file || -L $source/$file ]] && printf '%s\0' "$file"
      done
  else
    (cd "$source" && find . -mindepth 1 \( -name .git -o -path ./build -o -path './build-*' \) -prune \
      -o -print0)
  fi
}
tree_files | tar -C "$source" --null --no-recursion -T - -cf - | tar -C "$dest" -xf -
