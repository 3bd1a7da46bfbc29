#!/bin/bash
# The command as installed: --version and --help, the manual page, and the
# Debian package built by cpack, installed and started.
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

# The package holds the command and the manual, and the command runs.
(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null) || fail "cpack failed"
deb=$(ls "$work"/package/vantry-update_*.deb)
dpkg-deb -x "$deb" "$work/root"
[[ -x $work/root/usr/bin/vantry-update ]] || fail "no usr/bin/vantry-update in the package"
[[ -f $work/root/usr/share/man/man1/vantry-update.1 ]] || fail "no manual page in the package"
"$work/root/usr/bin/vantry-update" --version | grep -q "Ver 8.00a" || fail "packaged command does not run"
# On CI (root, a machine of its own) the package is installed for real.
if [[ ${CI:-} == true && $(id -u) == 0 ]]; then
  dpkg -i "$deb" >/dev/null || fail "dpkg -i failed"
  /usr/bin/vantry-update --version | grep -q "Ver 8.00a" || fail "installed command does not run"
  man -w vantry-update >/dev/null 2>&1 || man -l /usr/share/man/man1/vantry-update.1 >/dev/null || fail "no manual"
  dpkg -r vantry-update >/dev/null
fi
echo "package: ok"
