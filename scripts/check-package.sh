#!/usr/bin/env bash
# Builds the Debian source and binary packages from debian/, as a
# distribution does (without the package build's own run of the test suite:
# this check is part of that suite), twice at once: at umask 022 and at
# umask 002 in another path, time zone and locale. Both give the same bytes,
# and lintian finds no error or warning in either's source and binary
# packages. Then it checks the package: its fields, its dependencies, its
# programs' hardening, its exact contents and modes, its copyright file and
# changelog, that its programs work where dpkg -x puts them (the installer
# copying the packaged demo through the packaged interpreter, with and
# without a terminal, as the autopkgtest tests do), and that dpkg installs,
# upgrades and removes it in a scratch root.
#
#   check-package.sh VERSION [STATIC_INSTALLER]
set -euo pipefail
version=$1
static_installer=${2:-OFF}
source=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export LC_ALL=C.UTF-8
# dpkg runs ldconfig and start-stop-daemon's kin from /usr/sbin, which is
# not on an ordinary user's PATH on Debian.
export PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin
# The package's times are its changelog entry's, as dpkg-buildpackage sets
# them.
unset SOURCE_DATE_EPOCH DEB_BUILD_OPTIONS DEB_BUILD_PROFILES
jobs=$(( ($(nproc) + 1) / 2 ))
jobs=$(( jobs > 3 ? 3 : jobs ))

fail() {
  echo "check-package: $*" >&2
  exit 1
}

# A tool's own words when it fails: the end of its log.
show_log() {
  echo "--- the last lines of $1:" >&2
  tail -n 60 "$1" >&2
}

# What a tool writes is read whole before it is searched: grep -q stops
# reading at its first match, and the writer's SIGPIPE then fails the whole
# pipe under pipefail, at random.

# The objects (an archive's members each) whose notes lack control-flow
# protection.
unprotected() {
  local notes
  notes=$(readelf -n "$1") || { echo "$1"; return; }
  awk -v whole="$1" '
    /^File: / { if (name != "" && !seen) print name; name = $2; seen = 0; next }
    /x86 feature: IBT, SHSTK/ { seen = 1 }
    END { if (name == "") name = whole; if (!seen) print name }' <<<"$notes"
}

# A stack header, and no executable one.
stack_not_executable() {
  local segments
  segments=$(readelf -lW "$1") || return 1
  grep -q 'GNU_STACK' <<<"$segments" && ! grep -q 'GNU_STACK.*RWE' <<<"$segments"
}

# The packages of this tree in FOLDER, built at UMASK in time zone ZONE and
# locale LOCALE.
build_packages() {
  local folder=$1 mask=$2 zone=$3 locale=$4
  mkdir -p "$folder"
  (
    umask "$mask"
    export TZ=$zone LC_ALL=$locale DEB_BUILD_OPTIONS="nocheck parallel=$jobs" \
      QM_STATIC_INSTALLER=$static_installer
    bash "$source/scripts/build-package.sh" "$folder" -Pnocheck
  ) >"$folder.log" 2>&1
}
first=$scratch/022
second=$scratch/elsewhere/umask-002
build_packages "$first" 022 UTC C.UTF-8 &
first_build=$!
build_packages "$second" 002 NPT-5:45 C &
second_build=$!
wait $first_build || { show_log "$first.log"; fail "dpkg-buildpackage failed at umask 022"; }
wait $second_build || { show_log "$second.log"; fail "dpkg-buildpackage failed at umask 002"; }
deb=$first/quillmod-install_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "no $(basename "$deb") among: $(ls "$first")"
echo "built $(cd "$first" && ls ./*.deb ./*.dsc ./*.tar.*)"

# Reproducible: the same bytes from another umask, path, time zone and
# locale, the source package too (its modes are set, not the umask's).
for part in "$first"/*.deb "$first"/*.dsc "$first"/*.tar.*; do
  if ! cmp "$part" "$second/$(basename "$part")"; then
    command -v diffoscope >/dev/null && diffoscope "$part" "$second/$(basename "$part")" >&2
    fail "$(basename "$part") differs when built at umask 002 elsewhere"
  fi
done
echo "the packages are the same at umask 022 and 002, in two paths, time zones and locales"

# lintian, as a distribution runs it, on the source and binary packages of
# both builds: no error and no warning (its informational, pedantic and
# experimental tags are not faults). Nothing is overridden in debian/.
# A static installer carries its own copy of the terminfo library, which
# lintian rightly reports (embedded-library) along with a static PIE's
# missing interpreter (shared-library-lacks-prerequisites): such a package
# is for machines that lack those libraries, not for Debian's archive.
lintian_options=(--allow-root --fail-on error,warning)
[[ $static_installer == ON ]] && lintian_options+=(--suppress-tags embedded-library,shared-library-lacks-prerequisites)
for changes in "$first"/*.changes "$second"/*.changes; do
  if ! lintian_report=$(lintian "${lintian_options[@]}" "$changes" 2>&1); then
    echo "$lintian_report" >&2
    fail "lintian finds errors or warnings in $changes"
  fi
done
[[ ! -e $source/debian/source/lintian-overrides && ! -e $source/debian/lintian-overrides ]] ||
  fail "debian/ overrides lintian tags"
echo "lintian on the source and binary packages: no error, no warning"

dpkg-deb --info "$deb"
field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == quillmod-install ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', not the build's $version"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "Architecture is '$(field Architecture)'"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
description=$(field Description)
[[ $(wc -l <<<"$description") -ge 3 ]] || fail "Description has no long text: $description"

# The package's dependencies are the shared libraries its programs need,
# as dpkg-shlibdeps reads them off the programs, each with a version: the
# system's C and C++ runtimes, libvterm and the terminfo library, and no
# library is built in; a static installer (beside an interpreter that
# carries its C++ runtime) needs the C library alone.
root=$scratch/root
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin
if [[ $static_installer == ON ]]; then
  expected_depends=libc6
  [[ $(file "$bin/quillmod-install") == *'static-pie linked'* ]] || fail "the installer is not a static PIE"
else
  expected_depends="libc6 libgcc-s1 libstdc++6 libtinfo6 libvterm0"
  for program in quillmod-install quillmod-command; do
    dynamic=$(readelf -d "$bin/$program")
    grep -q '(NEEDED).*\[libc\.so\.' <<<"$dynamic" || fail "$program does not use the shared C library"
  done
fi
depends=$(field Depends)
entries=$(tr ',' '\n' <<<"$depends")
grep -v -q -E '^ ?[a-z0-9.+-]+ \(>= [0-9][^)]*\)$' <<<"$entries" &&
  fail "Depends '$depends' has an entry without a version"
named=$(tr ',' '\n' <<<"$depends" | awk '{print $1}' | sort | xargs)
[[ $named == "$expected_depends" ]] || fail "Depends names '$named', not '$expected_depends'"

# Hardened as a distribution's own programs, hardening-check (devscripts)
# passing on both; it cannot read a static PIE, whose flags are read here.
# Control-flow protection shows in a program's ELF note only when every
# object linked into it carries it, the C library's start files too; where
# those lack it (Debian's do), no program linked here shows it, and the
# objects of ours the programs are made of are checked for it instead.
objects_folder=$(echo "$first"/quillmod-install-"$version"/obj-*)
[[ -f $objects_folder/CMakeCache.txt ]] || fail "the package build left no build folder"
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$objects_folder/CMakeCache.txt")
start_files=$("$compiler" -print-file-name=Scrt1.o)
hardening_options=()
start_notes=$(readelf -n "$start_files" 2>/dev/null) || start_notes=
if ! grep -q 'x86 feature: IBT, SHSTK' <<<"$start_notes"; then
  hardening_options+=(--nocfprotection)
  if [[ $(uname -m) == x86_64 ]]; then
    mapfile -t objects < <(find "$objects_folder/CMakeFiles" -path '*/quillmod-*.dir/*.o'
      printf '%s\n' "$objects_folder"/libqm_*.a)
    [[ ${#objects[@]} -ge 2 ]] || fail "no objects of the programs in $objects_folder"
    for object in "${objects[@]}"; do
      lacking=$(unprotected "$object")
      [[ -z $lacking ]] || fail "no control-flow protection in" $lacking
    done
  fi
fi
hardened=(quillmod-install quillmod-command)
if [[ $static_installer == ON ]]; then
  hardened=(quillmod-command)
  dynamic=$(readelf -d "$bin/quillmod-install")
  grep -q 'FLAGS_1.*NOW.*PIE' <<<"$dynamic" || fail "the static installer is not bound now"
  segments=$(readelf -lW "$bin/quillmod-install")
  grep -q GNU_RELRO <<<"$segments" || fail "the static installer has no read-only relocations"
  stack_not_executable "$bin/quillmod-install" || fail "the static installer's stack is executable"
fi
for program in "${hardened[@]}"; do
  hardening-check "${hardening_options[@]}" "$bin/$program" || fail "$program is not hardened"
  stack_not_executable "$bin/$program" || fail "$program's stack is executable"
done

# Exactly these files, everything root's, folders and programs 0755, the
# rest 0644.
expected_files=$(sort <<'EOF'
./usr/bin/quillmod-command
./usr/bin/quillmod-install
./usr/share/doc/quillmod-install/changelog.gz
./usr/share/doc/quillmod-install/copyright
./usr/share/man/man1/quillmod-command.1.gz
./usr/share/man/man1/quillmod-install.1.gz
./usr/share/quillmod-install/demo/language.cfg
./usr/share/quillmod-install/demo/quilmod.cod
./usr/share/quillmod-install/demo/quilmod.lit
./usr/share/quillmod-install/demo/quilmod.s
./usr/share/quillmod-install/demo/quilmod.str
./usr/share/quillmod-install/demo/quilmod.v
./usr/share/quillmod-install/demo/syscf.ans
EOF
)
contents=$(dpkg-deb --contents "$deb")
echo "$contents"
actual_files=$(awk '$1 !~ /^d/ {print $6}' <<<"$contents" | sort)
diff <(echo "$expected_files") <(echo "$actual_files") >&2 || fail "the package's files differ (< expected, > packaged)"
awk '$2 != "root/root" {exit 1}' <<<"$contents" || fail "an entry not owned by root/root"
wrong_modes=$(awk '($1 ~ /^d/ || $6 ~ /^\.\/usr\/bin\//) ? $1 != "drwxr-xr-x" && $1 != "-rwxr-xr-x" : $1 != "-rw-r--r--"' <<<"$contents")
[[ -z $wrong_modes ]] || fail "entries of other modes than 0755 (folders, programs) and 0644: $wrong_modes"
wrong_members=$(ar tv "$deb" | awk '$1 != "rw-r--r--"')
[[ -z $wrong_members ]] || fail "archive members not rw-r--r--: $wrong_members"

# Every time inside the package, of its archive members and of each file,
# is at most the changelog entry's.
epoch=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Timestamp)
stamp=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
ar_stamp=$(TZ=UTC date -d "@$epoch" '+%b %-d %H:%M %Y')
times=$(TZ=UTC ar tv "$deb" | awk '{print $4, $5, $6, $7}' | sort -u)
[[ $times == "$ar_stamp" ]] || fail "the archive members' times are '$times', not $ar_stamp"
for part in ctrl fsys; do
  dpkg-deb --$part-tarfile "$deb" >"$scratch/$part.tar"  # tar stops reading at the archive's end
  latest=$(TZ=UTC tar -t -v --full-time -f "$scratch/$part.tar" | awk '{print $4, $5}' | sort | tail -n 1)
  [[ $latest == "$stamp" || $latest < "$stamp" ]] || fail "a time in the package's $part tar is $latest, after $stamp"
done
echo "the package's times are at most the changelog entry's, $stamp"

# The copyright file in the machine-readable format, with the source's
# origin, every file under the MIT licence with the licence's text, that of
# LICENSE word for word; the changelog, compressed without a name or time
# inside, whose latest entry is this version.
doc=$root/usr/share/doc/quillmod-install
copyright=$doc/copyright
cmp "$copyright" "$source/debian/copyright" || fail "the packaged copyright file is not debian/copyright"
[[ $(head -n 1 "$copyright") == 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ]] ||
  fail "the copyright file is not in the machine-readable format"
grep -q '^Source: ' "$copyright" || fail "the copyright file has no Source field"
grep -q -x 'Files: \*' "$copyright" || fail "the copyright file has no 'Files: *'"
holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
grep -q -x "Copyright: $holder" "$copyright" || fail "the copyright file does not name LICENSE's '$holder'"
[[ $(grep -c -x 'License: MIT' "$copyright") -eq 2 ]] || fail "the copyright file gives no MIT licence with its text"
licence_text=$(sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE")
copyright_text=$(sed -n '/^ Permission is hereby granted/,$p' "$copyright" | sed -e 's/^ //' -e 's/^\.$//')
[[ $copyright_text == "$licence_text" ]] ||
  fail "the licence in debian/copyright is not LICENSE's: $(diff <(echo "$licence_text") <(echo "$copyright_text"))"
changelog=$doc/changelog.gz
[[ $(od -A n -t u4 -j 4 -N 4 "$changelog") -eq 0 ]] || fail "changelog.gz carries a time"
(( ($(od -A n -t u1 -j 3 -N 1 "$changelog") & 8) == 0 )) || fail "changelog.gz carries a file name"
gzip -d -c "$changelog" >"$scratch/changelog" || fail "changelog.gz does not decompress"
latest=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version) || fail "the changelog does not parse"
[[ $latest == "$version" ]] || fail "the changelog's latest entry is $latest, not $version"

# The pages as man reads them from the package.
bash "$source/scripts/check-manual.sh" "$root/usr/share/man/man1/quillmod-install.1.gz" \
  "$root/usr/share/man/man1/quillmod-command.1.gz"

# The packaged installer on the packaged demo, with no terminal: it finds
# the interpreter beside itself and copies the seven files.
usage=$("$bin/quillmod-command" /?) || fail "quillmod-command /? failed"
[[ $usage == *"QUILLMOD-COMMAND /C"* ]] || fail "quillmod-command /? gives no usage: $usage"
drive=$scratch/drive_c
mkdir -p "$drive/VBBS/TXT" "$drive/VBBS/V"
demo=$root/usr/share/quillmod-install/demo
status=0
(cd "$demo" && printf 'y\r' | setsid --wait env -u COMSPEC DOS_DRIVE_C="$drive" "$bin/quillmod-install" \
  >"$scratch/screen" 2>"$scratch/errors") || status=$?
[[ $status -eq 0 ]] || fail "the packaged installer ended with status $status"
grep -q "All Done!" "$scratch/screen" || { cat -v "$scratch/screen" "$scratch/errors" >&2; fail "no \"All Done!\""; }
for file in quilmod.s:TXT quilmod.str:TXT quilmod.v:V quilmod.lit:V quilmod.cod:V syscf.ans:V language.cfg:; do
  name=${file%%:*}
  folder=$drive/VBBS/${file#*:}
  cmp "$demo/$name" "$folder/$name" || fail "$name did not arrive in $folder"
done
echo "the packaged installer copied the demo package"
# The autopkgtest tests, on the unpacked package.
tests=$(sed -n 's/^Tests: //p' "$source/debian/tests/control" | tr ',' ' ')
for test in $tests; do
  QM_PACKAGE_ROOT=$root AUTOPKGTEST_TMP=$scratch bash "$source/debian/tests/$test" >"$scratch/$test.log" 2>&1 ||
    { show_log "$scratch/$test.log"; fail "the autopkgtest test $test fails on the package"; }
done
echo "the autopkgtest tests pass on the package:" $tests

# Installed, upgraded to a later version, and removed by dpkg in a scratch
# root (its database empty, so the C library is not there to depend on).
admin=$scratch/dpkg-root
mkdir -p "$admin/var/lib/dpkg/info" "$admin/var/lib/dpkg/updates"
touch "$admin/var/lib/dpkg/status"
# --path-include undoes any path-exclude of the machine's dpkg settings
# (minimal images leave out /usr/share/man and /usr/share/doc).
dpkg_in_root() {
  dpkg --root="$admin" --log=/dev/null --force-not-root --path-include="/*" "$@" >"$scratch/dpkg.log" 2>&1 ||
    { show_log "$scratch/dpkg.log"; fail "dpkg $* failed"; }
}
dpkg_in_root --force-depends -i "$deb"
[[ -x $admin/usr/bin/quillmod-install && -f $admin/usr/share/man/man1/quillmod-install.1.gz ]] ||
  fail "dpkg -i left no installer"
# The later version is this package with another version in its control file.
later_version=$version.1
dpkg-deb --raw-extract "$deb" "$scratch/later"
sed -i "s/^Version: .*/Version: $later_version/" "$scratch/later/DEBIAN/control"
dpkg-deb --root-owner-group --build "$scratch/later" "$scratch/later.deb" >"$scratch/later.log" 2>&1 ||
  { show_log "$scratch/later.log"; fail "dpkg-deb cannot build version $later_version"; }
dpkg_in_root --force-depends -i "$scratch/later.deb"
installed=$(dpkg-query --admindir="$admin/var/lib/dpkg" -W -f='${Version}' quillmod-install)
[[ $installed == "$later_version" ]] || fail "after the upgrade dpkg has version '$installed'"
dpkg_in_root -r quillmod-install
left=$(find "$admin" -path "$admin/var" -prune -o -print | grep -v -x "$admin" || true)
[[ -z $left ]] || fail "dpkg -r left: $left"
echo "dpkg installs, upgrades and removes the package"
