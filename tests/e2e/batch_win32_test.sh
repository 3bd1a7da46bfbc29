#!/bin/bash
# Batch mode of the Windows build under Wine: archives named on the command
# line, commands through Wine's cmd.exe to a recording archiver, the report
# on standard output, the archiver's output on standard error.
#   bash batch_win32_test.sh vantry-update.exe record-args-win.exe WINEPREFIX
set -eu
exe=$(realpath "$1")
recorder=$(realpath "$2")
prefix=$(realpath -m "$3")
wine_run=$(cd "$(dirname "$0")/../../cmake" && pwd)/wine-run.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cd "$work"
cp "$recorder" REC.EXE
mkdir 'a&b %PATH% (x)'
: >BOOK.BRC
: >'a&b %PATH% (x)/Old^One.BRC'
: >'a&b %PATH% (x)/notes.txt'
export VANTRY_RECORD='Z:'${work//\//\\}'\record' VANTRY_RECORD_PRINT='  CH1.BRE'

status=0
"$wine_run" "$prefix" "$exe" --archiver REC --field-rule --list-switch -v --delete-switch -d \
  BOOK.BRC 'a&b %PATH% (x)' >out 2>err </dev/null || status=$?
[[ $status == 0 ]] || fail "exit status $status: $(cat err)"
report=$(tr -d '\r' <out)
expected=$(printf '%s\t%s\t%s\n' BOOK.BRC deleted 'new members: deleted old members' \
  'a&b %PATH% (x)\Old^One.BRC' deleted 'new members: deleted old members' \
  '' summary '2 archives: 2 deleted, 0 would-delete, 0 skipped, 0 failed')
[[ $report == "$expected" ]] || fail "report: $report"
runs=$("$wine_run" "$prefix" "$(dirname "$exe")/helpers/recorded-runs.exe" "$VANTRY_RECORD" \
  </dev/null | tr -d '\r')
expected=$(printf '%s\n' '[-v] [BOOK.BRC]' '[-d] [BOOK.BRC] [*.BRF]' \
  '[-v] [a&b %PATH% (x)\Old^One.BRC]' '[-d] [a&b %PATH% (x)\Old^One.BRC] [*.BRF]')
[[ $runs == "$expected" ]] || fail "the archiver's runs: $runs"
# The deletions' own output went through a pipe to standard error, after
# the archive's path; the listings to files of their own in Windows'
# temporary folder, gone now.
[[ $(tr -d '\r' <err) == $'BOOK.BRC:   CH1.BRE\na&b %PATH% (x)\\Old^One.BRC:   CH1.BRE' ]] ||
  fail "standard error: $(cat -A err)"
while read -r where; do
  where=${where%$'\r'}
  case $where in
    *\\Temp\\vantry-*\\listing.lst)
      unix=${where#\\\\?\\}
      unix=$prefix/drive_c/${unix:3}
      unix=${unix//\\//}
      [[ ! -e $unix && ! -e ${unix%/*} ]] || fail "listing left: $unix"
      ;;
    console | *err) ;;
    *) fail "an archiver's output went to $where" ;;
  esac
done <record.stdout
[[ $(ls) == $'BOOK.BRC\nREC.EXE\na&b %PATH% (x)\nerr\nout\nrecord\nrecord.stdout' ]] ||
  fail "the folder holds: $(ls)"

# An archiver not found on PATH nor beside the program: a usage error, and
# nothing run.
rm record
status=0
VANTRY_RECORD_PRINT='  CH1.BRE' "$wine_run" "$prefix" "$exe" --archiver NOSUCH --list-switch -v \
  --delete-switch -d BOOK.BRC >out 2>err </dev/null || status=$?
[[ $status == 2 ]] || fail "a missing archiver gave status $status"
[[ ! -s out ]] || fail "report: $(cat out)"
grep -q "the archiver 'NOSUCH' is not found on PATH" err || fail "standard error: $(cat err)"
[[ ! -e record ]] || fail "an archiver ran"
echo PASS
