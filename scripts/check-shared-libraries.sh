#!/usr/bin/env bash
# Fails when the program needs a shared library other than the C library
# and its loader. The bundled interpreter is started once per copied file:
# each further library would be mapped and relocated every time.
set -euo pipefail
program=$1
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
extra=$(grep -v -E '^(libc\.so\.|ld-linux)' <<<"$needed" || true)
if [[ -n $extra ]]; then
  echo "$program also needs:" $extra >&2
  exit 1
fi
echo "$program needs:" $needed
