# The update against 7-Zip: VANTRY.DEF names '7z a', the user types d to
# delete and l to list. The archives are in 7z's own format (7z works on
# them whatever the extension); one case uses a zip archive made by 7z.
source "$(dirname "$0")/update_lib.sh"
e2e_setup "$@"
command -v 7z >/dev/null || { echo "7z is not installed (Debian package p7zip-full)" >&2; exit 2; }

ARCHIVE_COMMAND='7z a'
DELETE_SWITCH=d
LIST_SWITCH=l
ARCHIVE_TYPE=7z
make_archive() { 7z a -t"$ARCHIVE_TYPE" "$@"; }
archive_members() { 7z l -slt -- "$1" | sed -n 's/^Path = //p' | tail -n +2 | sort; }
archive_ok() { 7z t -- "$1" >/dev/null; }

run_update_cases
ARCHIVE_TYPE=zip
run_case "zip archive made by 7z: every *.BRF member removed" new_members_case
# 7-Zip shows a zip archive's comment; zip itself sets it.
if command -v zip >/dev/null; then
  run_case "a comment 'Brevanta books': the question, unchanged after n" trap_case comment
fi
e2e_finish
