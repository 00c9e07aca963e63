#!/usr/bin/env bash
# Installs, with apt-get, only the build and test packages this machine lacks,
# without their recommended packages. --run: only what building and running
# the two programs needs (make run).
set -euo pipefail
needed=(cmake g++ ninja-build pkg-config libvterm-dev libncurses-dev ncurses-base)
[ "${1:-}" = "--run" ] || needed+=(libgtest-dev libbenchmark-dev ncurses-term locales
  dpkg-dev file man-db groff-base lintian devscripts git clang-format)
# libFuzzer, and a clang whose C++20 library support covers std::source_location.
[ "${1:-}" = "--fuzz" ] && needed+=(clang-16 libclang-rt-16-dev)
missing=()
for pkg in "${needed[@]}"; do
  [[ $(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null) == *'install ok installed'* ]] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing missing packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
install() { DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; }
# A machine that has never read the package lists knows no package yet;
# lists that have gone stale name versions the mirror no longer has.
if ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null || ! install; then
  $sudo apt-get update -qq
  install
fi
