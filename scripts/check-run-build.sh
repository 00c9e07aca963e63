#!/usr/bin/env bash
# `make run` builds the two programs and nothing else: its build folder,
# made here from scratch, holds no test, benchmark or fuzz binary.
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Not the flags of a make that runs the tests around this one.
env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make --no-print-directory -s -C "$source_dir" run-build RUN_BUILD="$scratch/run" JOBS="${JOBS:-2}" >"$scratch/log" 2>&1 ||
  { cat "$scratch/log" >&2; exit 1; }
# The programs the build made, without CMake's own probes.
programs=$(find "$scratch/run" -path "$scratch/run/CMakeFiles" -prune -o -type f -perm -u+x -print |
  sed "s|^$scratch/run/||" | sort | tr '\n' ' ')
if [[ $programs != "quillmod-command quillmod-install " ]]; then
  echo "make run's build folder holds other programs than the two: $programs" >&2
  exit 1
fi
if [[ -e $scratch/run/CTestTestfile.cmake ]]; then
  echo "make run's build folder is configured with the tests" >&2
  exit 1
fi
