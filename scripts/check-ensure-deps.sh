#!/usr/bin/env bash
# The front door for a user who is neither root nor has sudo: with every
# package present, scripts/ensure-deps.sh passes without either; with
# packages missing, it names them and the one command that installs them in
# one short paragraph, and exits 1. dpkg-query and id are stand-ins here, on
# a PATH without sudo or apt-get.
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bin=$scratch/bin
mkdir "$bin"
ln -s "$(command -v fmt)" "$bin/fmt"
printf '#!%s\necho 1000\n' "$BASH" >"$bin/id"
# QM_INSTALLED: the packages the stand-in says are installed ("all": every one).
cat >"$bin/dpkg-query" <<QUERY
#!$BASH
package=\${!#}
[[ \$QM_INSTALLED == all || " \$QM_INSTALLED " == *" \$package "* ]] || exit 1
echo 'install ok installed'
QUERY
chmod +x "$bin/id" "$bin/dpkg-query"

fail() {
  echo "check-ensure-deps: $*" >&2
  exit 1
}
ensure_deps() { env -i PATH="$bin" QM_INSTALLED="$1" "$BASH" "$source/scripts/ensure-deps.sh" "${@:2}"; }

status=0
output=$(ensure_deps all 2>&1) || status=$?
[[ $status -eq 0 && -z $output ]] || fail "with every package present: status $status, said: $output"

# What make run needs, less the two said to be installed; make test needs
# those and more, the package's build and checks among them.
run_missing="ninja-build pkg-config libvterm-dev libncurses-dev ncurses-base"
for target in --run --all; do
  status=0
  output=$(ensure_deps "cmake g++" ${target#--all} 2>&1) || status=$?
  [[ $status -eq 1 ]] || fail "ensure-deps.sh $target without packages, root or sudo: status $status, not 1: $output"
  joined=$(tr '\n' ' ' <<<"$output" | tr -s ' ')
  named=$(sed -n 's/.*Debian packages \([^,]*\),.*/\1/p' <<<"$joined")
  if [[ $target == --run ]]; then
    [[ $named == "$run_missing" ]] || fail "make run's missing packages named as '$named', not '$run_missing'"
  else
    [[ " $named " == *" $run_missing "*" debhelper "*" lintian "*" reprotest "* ]] ||
      fail "make test's missing packages named as '$named'"
  fi
  [[ $joined == *"as root with: apt-get "*"install --no-install-recommends $named " ]] ||
    fail "ensure-deps.sh $target gives no command that installs $named: $output"
  [[ $(wc -l <<<"$output") -le 12 ]] && ! grep -q '^$' <<<"$output" || fail "not one short paragraph: $output"
done
echo "without root or sudo: nothing asked when all is there, else one paragraph:"
echo "$output"
