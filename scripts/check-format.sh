#!/usr/bin/env bash
# The lines changed since the code's style came in (the commit that added
# .clang-format), committed or not, must follow that style. The rest of the
# tree, written before, is left as it is: a file is brought to the style a
# line at a time, as it is changed, never by a mass reformatting.
#   check-format.sh [SOURCE_DIR]   the check (exit 77, skipped, outside a
#                                  git checkout or in a clone too shallow
#                                  to reach that commit)
#   check-format.sh --fix [DIR]    formats those lines in place (make format)
#   check-format.sh --self-test    plants a badly formatted line in a
#                                  scratch repository and checks the check
set -euo pipefail

self=$(readlink -f "$0")
skipped=77
fix=0
if [ "${1:-}" = "--self-test" ]; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  cd "$scratch"
  git init -q .
  git config user.email check@example.invalid
  git config user.name check
  printf 'int   before_the_style( int x ){return x;}\n' >old.cpp
  git add old.cpp && git commit -qm old
  cp "$(dirname "$self")/../.clang-format" .clang-format
  git add .clang-format && git commit -qm style
  printf 'int after(int x) { return x; }\n' >new.cpp
  git add new.cpp  # a file git does not track yet is not part of a change
  printf '// unchanged lines keep their old layout\n' >>old.cpp
  bash "$self" . >/dev/null || { echo "self-test: a well-formatted change was refused"; exit 1; }
  printf 'int   badly( int x ){return x;}\n' >>new.cpp
  if bash "$self" . >/dev/null; then echo "self-test: a badly formatted line passed"; exit 1; fi
  git add -A && git commit -qm change
  if bash "$self" . >/dev/null; then echo "self-test: a committed bad line passed"; exit 1; fi
  echo "self-test: the check refuses a badly formatted changed line and passes the rest"
  exit 0
fi
if [ "${1:-}" = "--fix" ]; then fix=1; shift; fi
cd "${1:-.}"

if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "not a git checkout: no change to check"
  exit $skipped
fi
base=$(git log --diff-filter=A --format=%H -- .clang-format | tail -n 1)
if [ -z "$base" ] || ! git cat-file -e "$base^{commit}" 2>/dev/null; then
  echo "the commit that brought in .clang-format is not in this clone: no change to check"
  exit $skipped
fi
if [ $fix -eq 1 ]; then
  git clang-format --quiet --extensions cpp,h "$base" -- || true
  exit 0
fi
report=$(git clang-format --diff --extensions cpp,h "$base" -- 2>&1) || true
case "$report" in
  "" | "no modified files to format" | "clang-format did not modify any files")
    exit 0 ;;
esac
printf '%s\n' "$report"
echo "These changed lines do not follow .clang-format; 'make format' formats them."
exit 1
