#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own.
# The layers, lowest first: platform, then console, then installer; the
# bundled interpreter stands beside the console and uses the platform only.
# Inside platform/ the folders are layers too, lowest first:
#   text, posix                 (the PC character set; descriptors and writes)
#   emulated_console, dos       (video memory; the old system's files)
#   terminal                    (the operator's terminal and its keys)
#   painting, programs, output  (the painter; the process runner; standard
#                                output and the line terminal)
#   display                     (the display: terminal, keyboard, painter)
#   platform/ itself            (linux_platform and script_platform join them; platform.h)
# A folder may include its own headers and those of lower folders only.
#
#   check-layers.sh [SOURCE_DIR]   check the tree (default: this repository)
#   check-layers.sh --self-test    check that the check itself catches a
#                                  planted upward include
set -euo pipefail

# The layers each top-level layer may include, itself among them.
allowed_for() {
  case "$1" in
    platform) echo "platform" ;;
    console) echo "console platform" ;;
    installer) echo "installer console platform" ;;
    interpreter) echo "interpreter platform" ;;
  esac
}

# The rank of a folder of platform/ ("" for platform/ itself).
platform_rank() {
  case "$1" in
    text|posix) echo 0 ;;
    emulated_console|dos) echo 1 ;;
    terminal) echo 2 ;;
    painting|programs|output) echo 3 ;;
    display) echo 4 ;;
    "") echo 5 ;;
    *) echo unknown ;;
  esac
}

# The place a path from the source root names: "console", or
# "platform/<folder>" ("platform/" for platform/ itself).
place_of() {
  local path=$1 first rest second
  first=${path%%/*}
  if [ "$first" != platform ]; then echo "$first"; return; fi
  rest=${path#platform/}
  case "$rest" in
    */*) second=${rest%%/*} ;;
    *) second="" ;;
  esac
  echo "platform/$second"
}

# The place an include names, or nothing when it names no layer of ours.
# Includes are written from the source root ("console/startup.h"), or
# relative to the including file ("../console/startup.h", "startup.h").
included_place() {
  local root=$1 file_dir=$2 from_place=$3 target=$4
  case "$target" in
    ./*|../*) target=$(realpath -m --relative-to="$root" "$root/$file_dir/$target") ;;
    */*) ;;
    *) echo "$from_place"; return ;;
  esac
  case "${target%%/*}" in
    platform|console|installer|interpreter) place_of "$target" ;;
  esac
  return 0
}

# Why an include from one place of another breaks the layers; nothing
# when it keeps them.
fault_of() {
  local from=$1 to=$2 from_layer=${1%%/*} to_layer=${2%%/*}
  if ! grep -qw -- "$to_layer" <<<"$(allowed_for "$from_layer")"; then
    echo "$from_layer may use only: $(allowed_for "$from_layer")"
    return
  fi
  [ "$from_layer" = platform ] && [ "$to_layer" = platform ] || return 0
  [ "$from" = "$to" ] && return 0
  local from_rank to_rank
  from_rank=$(platform_rank "${from#platform/}")
  to_rank=$(platform_rank "${to#platform/}")
  if [ "$from_rank" = unknown ] || [ "$to_rank" = unknown ]; then
    echo "a folder of platform/ that has no place in the layers"
  elif [ "$to_rank" -ge "$from_rank" ]; then
    echo "$from may use only lower folders of platform/"
  fi
}

check_tree() {
  local root=$1 faults=0 layer file relative line target from to why
  for layer in platform console installer interpreter; do
    [ -d "$root/$layer" ] || continue
    while IFS= read -r -d '' file; do
      relative=${file#"$root"/}
      from=$(place_of "$relative")
      while IFS= read -r line; do
        target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">].*/\1/' <<<"$line")
        to=$(included_place "$root" "$(dirname "$relative")" "$from" "$target")
        [ -n "$to" ] || continue
        why=$(fault_of "$from" "$to")
        if [ -n "$why" ]; then
          echo "upward include: ${file#"$root"/} includes \"$target\" ($why)"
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
  mkdir -p "$scratch"/{platform/{text,posix,emulated_console,dos,terminal,painting,programs,output,display},console,installer,interpreter}
  printf '#include "platform/terminal/keys.h"\n#include "keys.h"\n#include <vector>\n' >"$scratch/platform/terminal/a.cpp"
  printf '#include "platform/text/cp437.h"\n#include "platform/terminal/keys.h"\n#include "platform/emulated_console/video_memory.h"\n' >"$scratch/platform/painting/e.cpp"
  printf '#include "platform/posix/posix_io.h"\n#include "platform/text/cp437.h"\n' >"$scratch/platform/dos/f.cpp"
  printf '#include "platform/terminal/terminal.h"\n#include "platform/posix/posix_io.h"\n' >"$scratch/platform/output/g.cpp"
  printf '#include "platform/painting/painter.h"\n#include "platform/programs/process_runner.h"\n#include "platform/output/standard_output.h"\n' >"$scratch/platform/display/h.cpp"
  printf '#include "platform/display/display.h"\n#include "platform/output/line_terminal.h"\n' >"$scratch/platform/linux_platform.cpp"
  printf '#include "platform/terminal/keys.h"\n#include "console/b.h"\n' >"$scratch/console/b.cpp"
  printf '#include "console/b.h"\n#include "platform/terminal/keys.h"\n' >"$scratch/installer/c.cpp"
  printf '#include "platform/terminal/keys.h"\n#include "command.h"\n' >"$scratch/interpreter/d.cpp"
  if ! check_tree "$scratch" >/dev/null; then
    echo "self-test: a tree that keeps its layers was refused"; failures=$((failures + 1))
  fi
  local plant
  for plant in 'platform/p.h:#include "console/b.h"' \
               'platform/text/p.cpp:#include "installer/c.h"' \
               'platform/q.cpp:#include "../console/b.h"' \
               'platform/text/q.cpp:#include "platform/posix/posix_io.h"' \
               'platform/text/r.cpp:#include "platform/terminal/keys.h"' \
               'platform/emulated_console/p.cpp:#include "platform/dos/dos_codes.h"' \
               'platform/terminal/p.cpp:#include "platform/painting/painter.h"' \
               'platform/painting/p.cpp:#include "platform/programs/process_runner.h"' \
               'platform/programs/p.cpp:#include "platform/linux_platform.h"' \
               'platform/output/p.cpp:#include "platform/painting/painter.h"' \
               'platform/painting/q.cpp:#include "platform/output/standard_output.h"' \
               'platform/output/q.cpp:#include "platform/display/display.h"' \
               'platform/display/p.cpp:#include "platform/linux_platform.h"' \
               'platform/dos/p.cpp:#include "../terminal/keys.h"' \
               'platform/posix/p.cpp:#include "platform/nowhere/x.h"' \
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
