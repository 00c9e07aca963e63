#!/usr/bin/env bash
# Removes what `cmake --install BUILD --prefix PREFIX` installs (under
# DESTDIR when that is set), as that build's install rules list it now, and
# then the folders of this program's own (named after it, under PREFIX) that
# are left empty. Nothing else is touched: not another program's file in
# the same folders, not a folder such as PREFIX/bin.
#
#   [DESTDIR=...] uninstall.sh BUILD PREFIX
set -euo pipefail
build=$1
prefix=${2%/}
target=${DESTDIR:-}$prefix
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT

# The list of what an install puts there, from an install into a scratch
# folder.
if ! DESTDIR=$staging cmake --install "$build" --prefix "$prefix" >"$staging.log" 2>&1; then
  cat "$staging.log" >&2
  rm -f "$staging.log"
  echo "uninstall: cannot list what $build installs" >&2
  exit 1
fi
rm -f "$staging.log"
cd "$staging$prefix"
while IFS= read -r -d '' file; do
  if [[ -e $target/$file || -L $target/$file ]]; then
    rm -f -- "$target/$file"
    echo "removed $target/${file#./}"
  fi
done < <(find . ! -type d -print0)
# The deepest first, so that a folder emptied by its subfolder's removal goes too.
while IFS= read -r -d '' folder; do
  if [[ -d $target/$folder ]] && rmdir -- "$target/$folder" 2>/dev/null; then
    echo "removed $target/${folder#./}/"
  fi
done < <(find . -depth -mindepth 1 -type d -path '*quillmod-install*' -print0)
