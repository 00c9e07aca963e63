#!/usr/bin/env bash
# `make uninstall` removes what `make install` installed and nothing else:
# an install of BUILD into a staging folder that already holds other
# programs' files in the same folders is undone to exactly those files.
#
#   check-uninstall.sh BUILD
set -euo pipefail
build=$1
source=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=/opt/board
root=$scratch/root

fail() {
  echo "check-uninstall: $*" >&2
  exit 1
}
listing() { (cd "$root" && find . -mindepth 1 | sort); }

others=(bin/other-program share/man/man1/other-program.1.gz share/doc/other-program/copyright
  share/other-program/data)
for file in "${others[@]}"; do
  mkdir -p "$(dirname "$root$prefix/$file")"
  echo "$file" >"$root$prefix/$file"
done
before=$(listing)

DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }
installed=(bin/quillmod-install bin/quillmod-command share/man/man1/quillmod-install.1.gz
  share/quillmod-install/demo/quilmod.s)
# The Debian package's build leaves the copyright file to debhelper.
grep -q -x 'QM_INSTALL_DOCUMENTS:BOOL=ON' "$build/CMakeCache.txt" && installed+=(share/doc/quillmod-install/copyright)
for file in "${installed[@]}"; do
  [[ -f $root$prefix/$file ]] || fail "make install put no $file"
done
DESTDIR=$root bash "$source/scripts/uninstall.sh" "$build" "$prefix" >"$scratch/uninstall.log" 2>&1 ||
  { cat "$scratch/uninstall.log" >&2; fail "uninstall failed"; }
after=$(listing)
diff <(echo "$before") <(echo "$after") >&2 || fail "after uninstall the tree differs (< before install, > after uninstall)"
echo "uninstall removed what install put, and nothing else:"
cat "$scratch/uninstall.log"
