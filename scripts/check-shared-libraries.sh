#!/usr/bin/env bash
# Fails when the program needs a shared library other than the C library
# and its loader (with --c++-runtime, the C++ runtime's too). The bundled
# interpreter is started once per copied file: each further library would
# be mapped and relocated every time.
#
#   check-shared-libraries.sh [--c++-runtime] PROGRAM
set -euo pipefail
allowed='libc\.so\.|ld-linux'
if [[ $1 == --c++-runtime ]]; then
  allowed+='|libstdc\+\+\.so\.|libgcc_s\.so\.|libm\.so\.'
  shift
fi
program=$1
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
extra=$(grep -v -E "^($allowed)" <<<"$needed" || true)
if [[ -n $extra ]]; then
  echo "$program also needs:" $extra >&2
  exit 1
fi
echo "$program needs:" $needed
