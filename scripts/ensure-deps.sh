#!/usr/bin/env bash
# Installs, with apt-get, only the build and test packages this machine lacks.
set -euo pipefail
needed=(cmake g++ ninja-build pkg-config libgtest-dev libbenchmark-dev libvterm-dev libncurses-dev ncurses-base locales
  dpkg-dev file man-db groff-base)
[ "${1:-}" = "--fuzz" ] && needed+=(clang libclang-rt-dev)
missing=()
for pkg in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing missing packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
