# The update against Info-ZIP zip: VANTRY.DEF names 'zip -A', the user types
# -d to delete and -sf to list; archives are checked with unzip.
source "$(dirname "$0")/update_lib.sh"
e2e_setup "$@"
for tool in zip unzip; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (Debian package $tool)" >&2; exit 2; }
done

ARCHIVE_COMMAND='zip -A'
DELETE_SWITCH=-d
LIST_SWITCH=-sf
make_archive() { zip -q "$@"; }
archive_members() { unzip -Z1 "$1" | sort; }
archive_ok() { unzip -tq "$1" >/dev/null; }

run_update_cases
run_case "a comment 'Brevanta books': the question, unchanged after n" trap_case comment
run_case "archiver not installed: the shell's message, the question, no change" \
  missing_archiver_case nosucharchiver
run_case "the same under LANG=C, where the frame uses the line-drawing set" \
  missing_archiver_case missing-lqkxjm LANG=C LC_ALL=C
e2e_finish
