#!/bin/bash
# The command as installed: --version and --help, the manual page,
# cmake --install, and the Debian package built by cpack, checked by
# lintian, installed and started.
set -eu
binary=$1
build=$(cd "$(dirname "$binary")" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Both options answer without a terminal and without a single escape byte.
out=$("$binary" --version </dev/null 2>&1) || fail "--version exit status $?"
[[ $out == "vantry-update (Vantry Update) Ver 8.00a" ]] || fail "--version printed: $out"
out=$("$binary" --help </dev/null 2>&1) || fail "--help exit status $?"
[[ $out == *"VANTRY.DEF"* && $out == *"vantry-update(1)"* ]] || fail "--help printed: $out"
[[ $out != *$'\e'* ]] || fail "--help wrote escape sequences"
"$binary" </dev/null 2>"$work/err" && fail "started without a terminal"
grep -q terminal "$work/err" || fail "no word about the terminal: $(cat "$work/err")"
# Any other argument is for batch mode, which needs no terminal.
status=0
"$binary" --frobnicate </dev/null 2>"$work/err" || status=$?
[[ $status == 2 ]] || fail "an unknown option: exit status $status, not 2"
grep -q "unknown option" "$work/err" || fail "no word about the option: $(cat "$work/err")"

# The manual page formats without a warning.
warnings=$(groff -man -t -ww -z "$build/vantry-update.1" 2>&1)
[[ -z $warnings ]] || fail "groff warnings: $warnings"

# cmake --install puts the command, the compressed manual, the copyright
# and the changelog under the prefix, and the command runs from there.
cmake --install "$build" --prefix "$work/prefix" >/dev/null || fail "cmake --install failed"
for file in bin/vantry-update share/man/man1/vantry-update.1.gz \
  share/doc/vantry-update/copyright share/doc/vantry-update/changelog.gz; do
  [[ -f $work/prefix/$file ]] || fail "cmake --install left out $file"
done
"$work/prefix/bin/vantry-update" --version | grep -q "Ver 8.00a" || fail "installed command does not run"
cmp -s <(zcat "$work/prefix/share/man/man1/vantry-update.1.gz") "$build/vantry-update.1" ||
  fail "the compressed manual is not the manual"

# The package holds the same files, owned by root, and the command runs.
(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null) || fail "cpack failed"
deb=$(ls "$work"/package/vantry-update_*.deb)
[[ $(basename "$deb") == vantry-update_8.00a_amd64.deb ]] || fail "package named $(basename "$deb")"
dpkg-deb -x "$deb" "$work/root"
for file in bin/vantry-update share/man/man1/vantry-update.1.gz \
  share/doc/vantry-update/copyright share/doc/vantry-update/changelog.gz; do
  [[ -f $work/root/usr/$file ]] || fail "no usr/$file in the package"
done
others=$(dpkg-deb -c "$deb" | awk '$2 != "root/root"')
[[ -z $others ]] || fail "entries not owned by root: $others"
"$work/root/usr/bin/vantry-update" --version | grep -q "Ver 8.00a" || fail "packaged command does not run"

# The copyright file carries LICENSE's holder and text; the changelog's
# latest entry is this version.
copyright=$work/root/usr/share/doc/vantry-update/copyright
grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")" "$copyright" ||
  fail "the copyright file does not name LICENSE's holder"
diff <(sed '1,/^Copyright (c)/d' "$source_dir/LICENSE" | sed '/./,$!d') \
  <(sed -n '/^License: /,$p' "$copyright" | sed '1d; s/^ //; s/^\.$//') >/dev/null ||
  fail "the licence text in the copyright file differs from LICENSE"
version=$(zcat "$work/root/usr/share/doc/vantry-update/changelog.gz" | head -1)
[[ $version == "vantry-update (8.00a) "* ]] || fail "changelog starts: $version"

# Debian's package checker finds no error and no warning (the info and
# pedantic tags it prints are for reading).
command -v lintian >/dev/null || fail "lintian is not installed (scripts/deps installs it)"
# Its scratch files (mldbm-elf-* and more) go into a folder of the test's.
mkdir "$work/lintian-tmp"
report=$(TMPDIR="$work/lintian-tmp" lintian --fail-on error,warning --display-info --pedantic "$deb" 2>/dev/null) ||
  fail "lintian: $report"
echo "lintian: ${report:-no tags}"

# On CI (root, a machine of its own) the package is installed for real.
if [[ ${CI:-} == true && $(id -u) == 0 ]]; then
  (cd "$work/package" && apt-get install -y -qq ./"$(basename "$deb")" >/dev/null) || fail "apt install failed"
  /usr/bin/vantry-update --version | grep -q "Ver 8.00a" || fail "installed command does not run"
  man -w vantry-update >/dev/null 2>&1 || man -l /usr/share/man/man1/vantry-update.1.gz >/dev/null || fail "no manual"
  dpkg -r vantry-update >/dev/null
fi
echo "package: ok"
