#!/usr/bin/env bash
# Fails when the program needs a shared library other than the C library
# and its loader (with --c++-runtime, the C++ runtime's too; with
# --terminal-libraries, libvterm's and the terminfo library's). The
# bundled interpreter is started once per copied file: each further library
# would be mapped and relocated every time. Neither program needs the maths
# library.
#
#   check-shared-libraries.sh [--c++-runtime] [--terminal-libraries] PROGRAM
set -euo pipefail
allowed='libc\.so\.|ld-linux'
while [[ $1 == --* ]]; do
  case $1 in
    --c++-runtime) allowed+='|libstdc\+\+\.so\.|libgcc_s\.so\.' ;;
    --terminal-libraries) allowed+='|libvterm\.so\.|libtinfo\.so\.' ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
program=$1
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
extra=$(grep -v -E "^($allowed)" <<<"$needed" || true)
if [[ -n $extra ]]; then
  echo "$program also needs:" $extra >&2
  exit 1
fi
echo "$program needs:" $needed
