#!/usr/bin/env bash
# Builds the Debian package from a configured and built build folder and
# checks it: its fields, its dependencies, its programs' hardening, its
# exact contents, lintian's verdict, its copyright file and changelog, that
# its programs work where dpkg -x puts them (the installer copying the
# packaged demo through the packaged interpreter), and that dpkg installs,
# upgrades and removes it in a scratch root.
#
#   check-package.sh BUILD_FOLDER VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export LC_ALL=C.UTF-8
# The packages' times are then the last commit's (or the changelog's).
unset SOURCE_DATE_EPOCH
source=$(cd "$(dirname "$0")/.." && pwd)

fail() {
  echo "check-package: $*" >&2
  exit 1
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

# The package of this build, of its own version or of the one given, in
# the folder given.
build_package() {
  local folder=$1
  shift
  if ! cpack --config "$build/CPackConfig.cmake" "$@" -B "$folder" >"$folder.log" 2>&1; then
    cat "$folder.log" >&2
    fail "cpack $* failed"
  fi
}

build_package "$scratch/out"
debs=("$scratch"/out/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}
echo "built $(basename "$deb")"
dpkg-deb --info "$deb"

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == quillmod-install ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', not $version"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "Architecture is '$(field Architecture)'"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
description=$(field Description)
[[ $(wc -l <<<"$description") -ge 3 ]] || fail "Description has no long text: $description"

# The package's dependencies are the shared libraries its programs need,
# as dpkg-shlibdeps reads them off the programs, each with a version: the
# system's C and C++ runtimes, libvterm and the terminfo library, and no
# library is built in; a static installer (beside an interpreter that
# carries its C++ runtime) needs the C library alone.
dpkg-deb -x "$deb" "$scratch/root"
bin=$scratch/root/usr/bin
static_installer=$(sed -n 's/^QM_STATIC_INSTALLER:BOOL=//p' "$build/CMakeCache.txt")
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
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
start_files=$("$compiler" -print-file-name=Scrt1.o)
hardening_options=()
start_notes=$(readelf -n "$start_files" 2>/dev/null) || start_notes=
if ! grep -q 'x86 feature: IBT, SHSTK' <<<"$start_notes"; then
  hardening_options+=(--nocfprotection)
  if [[ $(uname -m) == x86_64 ]]; then
    mapfile -t objects < <(find "$build/CMakeFiles" -path '*/quillmod-*.dir/*.o'; printf '%s\n' "$build"/libqm_*.a)
    [[ ${#objects[@]} -ge 2 ]] || fail "no objects of the programs in $build"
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

# Exactly these files, the programs executable by all, everything root's.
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
for program in quillmod-install quillmod-command; do
  grep -q -E "^-rwxr-xr-x .* \./usr/bin/$program\$" <<<"$contents" || fail "$program is not mode 755"
done

# Reproducible: every time inside the package, of its archive members and
# of each file, is the last commit's (outside a git checkout the changelog
# entry's), and a build a second later gives the same bytes.
epoch=$(git -C "$source" log -1 --format=%ct 2>/dev/null) ||
  epoch=$(dpkg-parsechangelog -l "$source/packaging/changelog" -S Timestamp)
stamp=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
ar_stamp=$(TZ=UTC date -d "@$epoch" '+%b %-d %H:%M %Y')
times=$(TZ=UTC ar tv "$deb" | awk '{print $4, $5, $6, $7}' | sort -u)
[[ $times == "$ar_stamp" ]] || fail "the archive members' times are '$times', not $ar_stamp"
for part in ctrl fsys; do
  dpkg-deb --$part-tarfile "$deb" >"$scratch/$part.tar"  # tar stops reading at the archive's end
  times=$(TZ=UTC tar -t -v --full-time -f "$scratch/$part.tar" | awk '{print $4, $5}' | sort -u)
  [[ $times == "$stamp" ]] || fail "the times in the package's $part tar are '$times', not $stamp"
done
sleep 1
build_package "$scratch/again"
cmp "$deb" "$scratch"/again/*.deb || fail "a second build gives other bytes"
echo "the package is reproducible, its times those of $stamp"

# lintian, as a distribution runs it: no error and no warning (its
# informational tags are not faults). Nothing is overridden: the list of
# files above has no overrides file.
if ! lintian_report=$(lintian --allow-root --fail-on error,warning "$deb" 2>&1); then
  echo "$lintian_report" >&2
  fail "lintian finds errors or warnings"
fi
echo "lintian: no error, no warning"

# The copyright file in the machine-readable format, every file under the
# MIT licence with the licence's text; the changelog, compressed without a
# name or time inside, whose latest entry is this version.
doc=$scratch/root/usr/share/doc/quillmod-install
copyright=$doc/copyright
[[ $(head -n 1 "$copyright") == 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ]] ||
  fail "the copyright file is not in the machine-readable format"
grep -q -x 'Files: \*' "$copyright" || fail "the copyright file has no 'Files: *'"
grep -q -x 'Copyright: [0-9]\{4\} the quillmod-install authors' "$copyright" || fail "the copyright file names no authors"
[[ $(grep -c -x 'License: MIT' "$copyright") -eq 2 ]] || fail "the copyright file gives no MIT licence with its text"
grep -q '^ Permission is hereby granted, free of charge' "$copyright" || fail "the copyright file lacks the licence's text"
grep -q '^ THE SOFTWARE IS PROVIDED "AS IS"' "$copyright" || fail "the copyright file lacks the licence's disclaimer"
changelog=$doc/changelog.gz
[[ $(od -A n -t u4 -j 4 -N 4 "$changelog") -eq 0 ]] || fail "changelog.gz carries a time"
(( ($(od -A n -t u1 -j 3 -N 1 "$changelog") & 8) == 0 )) || fail "changelog.gz carries a file name"
gzip -d -c "$changelog" >"$scratch/changelog" || fail "changelog.gz does not decompress"
latest=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version) || fail "the changelog does not parse"
[[ $latest == "$version" ]] || fail "the changelog's latest entry is $latest, not $version"

# The pages as man reads them from the package.
bash "$(dirname "$0")/check-manual.sh" "$scratch/root/usr/share/man/man1/quillmod-install.1.gz" \
  "$scratch/root/usr/share/man/man1/quillmod-command.1.gz"

# The packaged installer on the packaged demo, with no terminal: it finds
# the interpreter beside itself and copies the seven files.
usage=$("$bin/quillmod-command" /?) || fail "quillmod-command /? failed"
[[ $usage == *"QUILLMOD-COMMAND /C"* ]] || fail "quillmod-command /? gives no usage: $usage"
drive=$scratch/drive_c
mkdir -p "$drive/VBBS/TXT" "$drive/VBBS/V"
demo=$scratch/root/usr/share/quillmod-install/demo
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

# Installed, upgraded to a later version, and removed by dpkg in a scratch
# root (its database empty, so the C library is not there to depend on).
admin=$scratch/dpkg-root
mkdir -p "$admin/var/lib/dpkg/info" "$admin/var/lib/dpkg/updates"
touch "$admin/var/lib/dpkg/status"
# --path-include undoes any path-exclude of the machine's dpkg settings
# (minimal images leave out /usr/share/man and /usr/share/doc).
dpkg_in_root() { dpkg --root="$admin" --log=/dev/null --force-not-root --path-include="/*" "$@"; }
dpkg_in_root --force-depends -i "$deb" >/dev/null 2>&1 || fail "dpkg -i failed"
[[ -x $admin/usr/bin/quillmod-install && -f $admin/usr/share/man/man1/quillmod-install.1.gz ]] ||
  fail "dpkg -i left no installer"
later_version=$version.1
build_package "$scratch/later" -D CPACK_PACKAGE_VERSION="$later_version"
dpkg_in_root --force-depends -i "$scratch"/later/*.deb >/dev/null 2>&1 || fail "dpkg -i of $later_version failed"
installed=$(dpkg-query --admindir="$admin/var/lib/dpkg" -W -f='${Version}' quillmod-install)
[[ $installed == "$later_version" ]] || fail "after the upgrade dpkg has version '$installed'"
dpkg_in_root -r quillmod-install >/dev/null 2>&1 || fail "dpkg -r failed"
left=$(find "$admin" -path "$admin/var" -prune -o -print | grep -v -x "$admin" || true)
[[ -z $left ]] || fail "dpkg -r left: $left"
echo "dpkg installs, upgrades and removes the package"
