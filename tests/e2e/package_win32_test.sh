#!/bin/bash
# The Windows zip: cpack -G ZIP gives the program, the README, the licence
# and the manual as plain text; the program needs no DLL but Windows' own
# and answers --version and --help from the zip under Wine.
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
expected=$(printf '%s\n' LICENSE README.md vantry-update.exe vantry-update.txt |
  sed 's|^|vantry-update-8.00a-win64/|' | sort)
[[ $listing == "$expected" ]] || fail "the zip holds: $listing"
unzip -q "$zip" -d "$work/unzipped"
dir=$work/unzipped/vantry-update-8.00a-win64

# Linked statically: only system DLLs.
dlls=$(x86_64-w64-mingw32-objdump -p "$dir/vantry-update.exe" | sed -n 's/.*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
for dll in $dlls; do
  case $dll in
    kernel32.dll | user32.dll | advapi32.dll | bcrypt.dll | msvcrt.dll) ;;
    *) fail "needs $dll (all: $dlls)" ;;
  esac
done

# The manual as text, no formatting left in it.
grep -q 'vantry-update - remove old-generation members' "$dir/vantry-update.txt" ||
  fail "no manual text in vantry-update.txt"
! grep -qP '\x08|\x1b' "$dir/vantry-update.txt" || fail "overstrikes or escapes in the manual"

out=$("$wine_run" "$prefix" "$dir/vantry-update.exe" --version </dev/null 2>&1 | tr -d '\r')
[[ $out == "vantry-update (Vantry Update) Ver 8.00a" ]] || fail "--version printed: $out"
out=$("$wine_run" "$prefix" "$dir/vantry-update.exe" --help </dev/null 2>&1 | tr -d '\r')
[[ $out == *"VANTRY.DEF"* && $out == *"%COMSPEC%"* && $out == *"vantry-update.txt"* ]] || fail "--help printed: $out"
echo PASS
