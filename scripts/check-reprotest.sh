#!/usr/bin/env bash
# reprotest builds the source package twice, the second time with every one
# of its default variations that can run here (the build path, umask, time
# zone, locale, environment, PATH, HOME, kernel name, address randomisation,
# number of CPUs, and where they can: the time, the order of a folder's
# entries, the host and domain name), and finds no difference between the
# binary packages. The variations left out are named. Skipped (77) where
# reprotest is not installed.
#
#   check-reprotest.sh
set -euo pipefail
command -v reprotest >/dev/null || { echo "reprotest is not installed: nothing to check"; exit 77; }
source=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export LC_ALL=C.UTF-8 PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin
unset SOURCE_DATE_EPOCH
# The package build's own run of the test suite is this suite.
export DEB_BUILD_OPTIONS=nocheck DEB_BUILD_PROFILES=nocheck
jobs=$(( ($(nproc) + 1) / 2 ))
jobs=$(( jobs > 3 ? 3 : jobs ))

if ! bash "$source/scripts/build-package.sh" "$scratch/source" -S -d >"$scratch/source.log" 2>&1; then
  tail -n 40 "$scratch/source.log" >&2
  echo "check-reprotest: the source package does not build" >&2
  exit 1
fi

# Each left out with the reason; reprotest would otherwise stop or warn.
options=(--min-cpus="$jobs" --vary=-user_group)
left_out=("user_group (needs sudo and a second user)")
if ! command -v disorderfs >/dev/null || ! [[ -r /dev/fuse && -w /dev/fuse ]]; then
  options+=(--vary=-fileordering)
  left_out+=("fileordering (needs disorderfs and /dev/fuse)")
fi
# The time always faked, more than a year ahead: reprotest would otherwise
# leave it as it is in half the runs. faketime needs a semaphore in
# /dev/shm, which some machines let only root make.
if command -v faketime >/dev/null && faketime +1days true 2>/dev/null; then
  options+=(--vary=time.faketimes+=+400days)
else
  options+=(--vary=-time)
  left_out+=("time (needs faketime, and /dev/shm open to this user)")
fi
# Not root, reprotest changes the host name in a user namespace, in which
# faketime cannot open its semaphore and the build fails.
if [[ $(id -u) -ne 0 ]]; then
  options+=(--vary=-domain_host)
  left_out+=("domain_host (needs root)")
fi
command -v diffoscope >/dev/null || options+=(--no-diffoscope)
echo "reprotest varies all but: ${left_out[*]}"

cd "$scratch/source"
if ! reprotest "${options[@]}" quillmod-install_*.dsc -- null >"$scratch/reprotest.log" 2>&1; then
  grep -v '^perl: warning\|^	L\|are supported and installed' "$scratch/reprotest.log" | tail -n 80 >&2
  echo "check-reprotest: reprotest finds the packages differ, or a build failed" >&2
  exit 1
fi
sed -n '/Reproduction successful/,$p' "$scratch/reprotest.log"
