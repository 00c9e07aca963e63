#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own.
# The layers, lowest first: platform, then console, then installer; the
# bundled interpreter stands beside the console and uses the platform only.
#
#   check-layers.sh [SOURCE_DIR]   check the tree (default: this repository)
#   check-layers.sh --self-test    check that the check itself catches a
#                                  planted upward include
set -euo pipefail

# The layers each layer may include, itself among them.
allowed_for() {
  case "$1" in
    platform) echo "platform" ;;
    console) echo "console platform" ;;
    installer) echo "installer console platform" ;;
    interpreter) echo "interpreter platform" ;;
  esac
}

# The layer an include names, or nothing when it names no layer of ours.
# Includes are written from the source root ("console/startup.h"), or
# relative to the including file ("../console/startup.h", "startup.h").
included_layer() {
  local from_layer=$1 target=$2
  case "$target" in
    */*) ;;
    *) echo "$from_layer"; return ;;
  esac
  while [[ "$target" == ./* || "$target" == ../* ]]; do
    target=${target#./}
    target=${target#../}
  done
  local first=${target%%/*}
  case "$first" in
    platform|console|installer|interpreter) echo "$first" ;;
  esac
  return 0
}

check_tree() {
  local root=$1 faults=0 layer file line target to
  for layer in platform console installer interpreter; do
    [ -d "$root/$layer" ] || continue
    while IFS= read -r -d '' file; do
      while IFS= read -r line; do
        target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">].*/\1/' <<<"$line")
        to=$(included_layer "$layer" "$target")
        [ -n "$to" ] || continue
        if ! grep -qw -- "$to" <<<"$(allowed_for "$layer")"; then
          echo "upward include: ${file#"$root"/} includes \"$target\" ($layer may use only: $(allowed_for "$layer"))"
          faults=$((faults + 1))
        fi
      done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$file" || true)
    done < <(find "$root/$layer" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) -print0)
  done
  if [ "$faults" -ne 0 ]; then
    echo "$faults upward include(s)"
    return 1
  fi
  return 0
}

self_test() {
  local scratch failures=0
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' RETURN
  mkdir -p "$scratch"/{platform,console,installer,interpreter}
  printf '#include "platform/keys.h"\n#include "keys.h"\n#include <vector>\n' >"$scratch/platform/a.cpp"
  printf '#include "platform/keys.h"\n#include "console/b.h"\n' >"$scratch/console/b.cpp"
  printf '#include "console/b.h"\n#include "platform/keys.h"\n' >"$scratch/installer/c.cpp"
  printf '#include "platform/keys.h"\n#include "command.h"\n' >"$scratch/interpreter/d.cpp"
  if ! check_tree "$scratch" >/dev/null; then
    echo "self-test: a tree that keeps its layers was refused"; failures=$((failures + 1))
  fi
  local plant
  for plant in 'platform/p.h:#include "console/b.h"' \
               'platform/p.cpp:#include "installer/c.h"' \
               'platform/q.cpp:#include "../console/b.h"' \
               'console/p.cpp:#include "installer/c.h"' \
               'console/q.h:  #  include <installer/c.h>' \
               'interpreter/p.cpp:#include "console/b.h"' \
               'interpreter/q.cpp:#include "installer/c.h"'; do
    local path=${plant%%:*} text=${plant#*:}
    printf '%s\n' "$text" >"$scratch/$path"
    if check_tree "$scratch" >/dev/null; then
      echo "self-test: missed $text in $path"; failures=$((failures + 1))
    fi
    rm "$scratch/$path"
  done
  if [ "$failures" -ne 0 ]; then return 1; fi
  echo "self-test passed"
}

if [ "${1:-}" = "--self-test" ]; then
  self_test
else
  check_tree "${1:-$(cd "$(dirname "$0")/.." && pwd)}"
fi
