#!/usr/bin/env bash
# Builds the Debian source and binary packages of this tree the way a
# distribution does, with dpkg-buildpackage in an unpacked source tree of
# their own: the tree's files (scripts/copy-tree.sh) are copied to
# OUT/NAME-VERSION, and the packages, the .changes and the .buildinfo land
# in OUT. Options go to dpkg-buildpackage.
#
#   build-package.sh OUT [dpkg-buildpackage option...]
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
out=$1
shift
name=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Source)
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
mkdir -p "$out"
out=$(cd "$out" && pwd)
tree=$out/$name-$version
[[ $tree != "$source" ]] || { echo "build-package: $out is the source tree's parent" >&2; exit 1; }
rm -rf "$tree"

bash "$source/scripts/copy-tree.sh" "$tree"
# The modes are set, not left to the umask of whoever checked the tree out:
# folders and programs 0755, the other files 0644.
chmod -R u+rwX,go=rX "$tree"
cd "$tree"
dpkg-buildpackage -us -uc "$@"
