# One whole update with Info-ZIP zip, the program under valgrind memcheck:
# no memory error and no leak.
source "$(dirname "$0")/update_lib.sh"
e2e_setup "$@"
# AddressSanitizer and valgrind cannot watch the same program.
if ldd "$BIN" | grep -q libasan; then echo "skipped: the sanitizer build is checked by ASan itself"; exit 0; fi
command -v valgrind >/dev/null || { echo "valgrind is not installed"; exit 1; }

ARCHIVE_COMMAND='zip -A'
DELETE_SWITCH=-d
LIST_SWITCH=-sf
make_archive() { zip -q -X "$1" "${@:2}"; }

memcheck_update() {
  new_case memcheck
  book BOOK.BRC "${NEW_BOOK[@]}"
  local log=${WORK%/work}/valgrind.log
  START_ENV=(-- valgrind --quiet --error-exitcode=99 --leak-check=full
    --errors-for-leak-kinds=definite,indirect --log-file="$log" "$BIN")
  start_update book
  send_text x
  # valgrind is slow to start and to run; the harness polls with its own deadline.
  expect_no_question
  type_line ex
  expect_exit 0
  assert_eq $'CH1.BRE\nREADME.TXT' "$(unzip -Z1 "$WORK/BOOK.BRC" | sort)" "members left"
  [ -f "$log" ] || fail "valgrind did not run"
  [ ! -s "$log" ] || fail "valgrind reported: $(cat "$log")"
  assert_empty_dir "$E2E_TMP" "the temporary folder"
}

run_case "a whole update under memcheck" memcheck_update
e2e_finish
