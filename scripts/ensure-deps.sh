#!/usr/bin/env bash
# Installs, with apt-get, only the build and test packages this machine lacks,
# without their recommended packages. --run: only what building and running
# the two programs needs (make run). With every package present it needs
# neither root nor sudo; a user who has neither is told in one paragraph
# what is missing and the command that installs it, and the script exits 1.
set -euo pipefail
option=${1:-}
needed=(cmake g++ ninja-build pkg-config libvterm-dev libncurses-dev ncurses-base)
# The tests, the benchmarks, the manual pages' check, the Debian package's
# build (debhelper) and checks (lintian, hardening-check of devscripts,
# reprotest with the faketime and disorderfs of its variations and the
# diffoscope it reports with), the style check of changed lines (git,
# clang-format), and the witness runs inside a real tmux and a real GNU
# screen.
[ "$option" = "--run" ] || needed+=(libgtest-dev libbenchmark-dev ncurses-term locales
  dpkg-dev debhelper file man-db groff-base lintian devscripts reprotest faketime disorderfs
  diffoscope-minimal git clang-format tmux screen)
# libFuzzer, and a clang whose C++20 library support covers std::source_location.
[ "$option" = "--fuzz" ] && needed+=(clang-16 libclang-rt-16-dev)
missing=()
for pkg in "${needed[@]}"; do
  [[ $(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null) == *'install ok installed'* ]] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# A machine that has never read the package lists knows no package yet.
lists_read() { compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; }

# The one command that installs them, for the operator to run as root.
tell_and_stop() {
  local command="apt-get install --no-install-recommends ${missing[*]}"
  lists_read || command="apt-get update && $command"
  local needs="building the programs needs"
  [ "$option" = "--run" ] || needs="building and testing need"
  echo "This machine lacks the Debian packages ${missing[*]}, which $needs;" \
    "$1 Install them as root with: $command" | fmt -w 78 >&2
  exit 1
}

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || tell_and_stop "this user is not root and has no sudo to install them with."
  sudo="sudo"
fi
echo "Installing missing packages: ${missing[*]}"
install() { DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; }
# Lists that have gone stale name versions the mirror no longer has.
if ! lists_read || ! install; then
  $sudo apt-get update -qq && install || tell_and_stop "installing them failed (above)."
fi
