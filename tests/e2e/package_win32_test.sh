#!/bin/bash
# The Windows zip: cpack -G ZIP gives the program with its version
# resource, the Windows manual with its tables, a README, the licence and
# the changelog as text with CR LF line ends; the program needs no DLL but
# Windows' own and answers --version and --help from the zip under Wine.
#   bash package_win32_test.sh vantry-update.exe record-args-win.exe WINEPREFIX
set -eu
exe=$(realpath "$1")
prefix=$(realpath -m "$3")
build=$(dirname "$exe")
wine_run=$(cd "$(dirname "$0")/../../cmake" && pwd)/wine-run.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G ZIP -B "$work/out" >/dev/null) || fail "cpack -G ZIP failed"
zip=$(ls "$work"/out/vantry-update-*-win64.zip) || fail "no zip made"
listing=$(unzip -Z1 "$zip" | sort)
texts=(LICENSE.txt README.txt changelog.txt vantry-update.txt)
expected=$(printf '%s\n' "${texts[@]}" vantry-update.exe |
  sed 's|^|vantry-update-8.00a-win64/|' | sort)
[[ $listing == "$expected" ]] || fail "the zip holds: $listing"
unzip -q "$zip" -d "$work/unzipped"
dir=$work/unzipped/vantry-update-8.00a-win64

# Linked statically: only system DLLs.
dlls=$(x86_64-w64-mingw32-objdump -p "$dir/vantry-update.exe" | sed -n 's/.*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
for dll in $dlls; do
  case $dll in
    kernel32.dll | user32.dll | advapi32.dll | bcrypt.dll | msvcrt.dll | shell32.dll) ;;
    *) fail "needs $dll (all: $dlls)" ;;
  esac
done

# Text for Notepad: every line ends in CR LF, nothing but printable ASCII.
for text in "${texts[@]}"; do
  [[ -s $dir/$text ]] || fail "$text is empty"
  ! grep -qP '(?<!\r)$' "$dir/$text" || fail "$text has lines without CR LF"
  ! grep -qP '[^\x20-\x7e\r]' "$dir/$text" || fail "$text has overstrikes, escapes or other bytes"
done
# Its application manifest: long paths where the system allows them, run
# as the user who starts it, and the system's own ANSI code page.
manifest=$(LC_ALL=C grep -ao '<assembly xmlns.*' "$dir/vantry-update.exe" | head -1)
LC_ALL=C grep -aq '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' "$dir/vantry-update.exe" ||
  fail "no longPathAware in the manifest"
LC_ALL=C grep -aq '<requestedExecutionLevel level="asInvoker"' "$dir/vantry-update.exe" ||
  fail "the manifest asks for no asInvoker"
! LC_ALL=C grep -aq '<activeCodePage' "$dir/vantry-update.exe" || fail "the manifest sets a code page"
[[ -n $manifest ]] || fail "no manifest"

# The Windows manual: with its table, for cmd.exe and the console, and
# none of the POSIX build's words.
manual=$(tr -d '\r' <"$dir/vantry-update.txt")
for words in 'vantry-update - remove old-generation members' '%COMSPEC%' 'cmd.exe /D /V:OFF /C' \
  '%TMP%\vantry-XXXXXXXX\listing.lst' 'Ctrl+Break' 'EXIT STATUS' 'exit 9009' \
  '--jobs' '--backup' '--suffix' '--recursive' '--files-from' '--null' '--quiet' '-j, --jobs' \
  '.BRC.lock' icacls 'UTF-16'; do
  [[ $manual == *"$words"* ]] || fail "the manual does not say '$words'"
done
grep -qP '^ +7-Zip +7za a +d +l$' <<<"$manual" || fail "the manual's archiver table is not laid out"
for words in TMPDIR /bin/sh Ctrl+Z SIGTERM SIGINT terminfo print0 'shelf\\'; do
  [[ $manual != *"$words"* ]] || fail "the manual says '$words', which is not Windows'"
done
grep -q '^vantry-update (8.00a)' "$dir/changelog.txt" || fail "the changelog does not start with this version"
cmp -s <(tr -d '\r' <"$dir/LICENSE.txt") "$(dirname "$0")/../../LICENSE" || fail "LICENSE.txt is not LICENSE"

# The version resource: file and product version 8.0, the product's name.
version=$(perl -0777 -ne '
  my $at = index($_, pack("V", 0xFEEF04BD));
  exit 1 if $at < 0;
  my ($sig, $struct, $file_ms, $file_ls, $product_ms, $product_ls) = unpack("V6", substr($_, $at, 24));
  printf "%d.%d.%d.%d %d.%d\n", $file_ms >> 16, $file_ms & 0xffff, $file_ls >> 16, $file_ls & 0xffff,
    $product_ms >> 16, $product_ms & 0xffff;
  ' "$dir/vantry-update.exe") || fail "no version resource"
[[ $version == "8.0.0.0 8.0" ]] || fail "the version resource says $version"
for pair in 'ProductName:Vantry Update' 'FileVersion:8.00a' 'OriginalFilename:vantry-update.exe'; do
  perl -0777 -e '
    my ($name, $value) = map { join("", map { $_ . "\0" } split //, $_) . "\0" } @ARGV[0, 1];
    local $/; open(my $in, "<:raw", $ARGV[2]) or exit 2; my $exe = <$in>;
    exit(index($exe, $name) >= 0 && index($exe, $value) >= 0 ? 0 : 1);
    ' "${pair%%:*}" "${pair#*:}" "$dir/vantry-update.exe" ||
    fail "the version resource lacks ${pair%%:*} ${pair#*:}"
done

out=$("$wine_run" "$prefix" "$dir/vantry-update.exe" --version </dev/null 2>&1 | tr -d '\r')
[[ $out == "vantry-update (Vantry Update) Ver 8.00a" ]] || fail "--version printed: $out"
out=$("$wine_run" "$prefix" "$dir/vantry-update.exe" --help </dev/null 2>&1 | tr -d '\r')
[[ $out == *"VANTRY.DEF"* && $out == *"cmd.exe /D /V:OFF /C"* && $out == *"vantry-update.txt"* ]] || fail "--help printed: $out"
echo PASS
