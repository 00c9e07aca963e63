#!/usr/bin/env bash
# Fails when a manual page (roff source, plain or gzipped) would not read
# well: any warning of groff or man, a line wider than 80 columns, a NAME
# line that man's index cannot take, or one of the usual sections missing
# or out of order.
#
#   check-manual.sh PAGE...
#   check-manual.sh --self-test    (each kind of broken page is caught)
set -euo pipefail
export LC_ALL=C.UTF-8 MANWIDTH=80

sections=(NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS" EXAMPLES "SEE ALSO")

check_page() {
  local page=$1 problems=0 warnings rendered wide missing
  warnings=$(zcat -f "$page" | groff -ww -z -man -Tutf8 2>&1 >/dev/null)
  if [[ -n $warnings ]]; then echo "$page: groff: $warnings" >&2; problems=1; fi
  warnings=$(man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  if [[ -n $warnings ]]; then echo "$page: man: $warnings" >&2; problems=1; fi
  rendered=$(man -E UTF-8 -l "$page" 2>/dev/null)
  wide=$(while IFS= read -r line; do
    (( $(wc -L <<<"$line") > 80 )) && echo "$line"
  done <<<"$rendered")
  if [[ -n $wide ]]; then echo "$page: wider than 80 columns:" >&2; echo "$wide" >&2; problems=1; fi
  if ! lexgrog "$page" >/dev/null 2>&1; then echo "$page: man's index cannot read its NAME section" >&2; problems=1; fi
  # The headings in the page's order, and the usual ones among them in theirs.
  local headings expected_order
  headings=$(zcat -f "$page" | sed -n 's/^\.SH  *"\{0,1\}\([^"]*\)"\{0,1\} *$/\1/p')
  expected_order=$(printf '%s\n' "${sections[@]}")
  missing=$(grep -F -x -f <(echo "$headings") -v <<<"$expected_order" || true)
  if [[ -n $missing ]]; then echo "$page: sections missing:" $missing >&2; problems=1; fi
  if [[ $(grep -F -x -f <(echo "$expected_order") <<<"$headings") != "$expected_order" ]]; then
    echo "$page: sections out of order:" $headings >&2
    problems=1
  fi
  return $problems
}

self_test() {
  local scratch good status=0
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' RETURN
  good='.TH T 1 2026-01-01 "t 1" "User Commands"
.SH NAME
t \- a page
.SH SYNOPSIS
.B t
.SH DESCRIPTION
Text.
.SH ENVIRONMENT
None.
.SH FILES
None.
.SH EXIT STATUS
Zero.
.SH EXAMPLES
.B t
.SH SEE ALSO
.BR man (1)'
  echo "$good" >"$scratch/good.1"
  check_page "$scratch/good.1" || { echo "self-test: a sound page was refused" >&2; return 1; }
  local -A broken=(
    [unknown_glyph]="${good/Text./Text \\(u2665.}"
    [wide_line]="${good/Text./.nf
$(printf '%081d' 0)
.fi}"
    [no_files_section]="${good/.SH FILES/.SH MORE}"
    [sections_swapped]="${good/.SH ENVIRONMENT
None.
.SH FILES/.SH FILES
None.
.SH ENVIRONMENT}"
    [no_name_line]="${good/t \\- a page/a page}"
  )
  for kind in "${!broken[@]}"; do
    echo "${broken[$kind]}" >"$scratch/$kind.1"
    if check_page "$scratch/$kind.1" 2>"$scratch/$kind.why"; then
      echo "self-test: a page with $kind passed" >&2
      status=1
    else
      echo "caught $kind: $(head -n 1 "$scratch/$kind.why")"
    fi
  done
  gzip -9 -n -c "$scratch/good.1" >"$scratch/good.1.gz"
  check_page "$scratch/good.1.gz" || { echo "self-test: a sound gzipped page was refused" >&2; status=1; }
  [[ $status -eq 0 ]] && echo "self-test: every broken page was caught"
  return $status
}

if [[ ${1:-} == --self-test ]]; then
  self_test
  exit
fi
[[ $# -gt 0 ]] || { echo "usage: $0 PAGE... | --self-test" >&2; exit 2; }
status=0
for page in "$@"; do
  if check_page "$page"; then echo "$page: reads well"; else status=1; fi
done
exit $status
