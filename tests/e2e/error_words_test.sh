# After an error report: the screen's report exactly as it always was, and,
# once the terminal is restored, one line on standard error that says in
# words what went wrong and where.
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

# start_logged DIR ERRFILE [VAR=value ...]: the program in DIR with its
# standard error going to ERRFILE.
start_logged() {
  local dir=$1 err=$2
  shift 2
  app_start "$dir" "$@" -- bash -c 'exec "$0" 2>"$1"' "$BIN" "$err"
}

# screen_of ROW=TEXT...: 25 lines, empty but for the rows given.
screen_of() {
  local -A rows=()
  local pair row
  for pair in "$@"; do rows[${pair%%=*}]=${pair#*=}; done
  for ((row = 1; row <= 25; row++)); do echo "${rows[$row]-}"; done
}

# The report after a failed update: the Updating box, the report on row 5,
# the cursor below it.
updating_report() {
  screen_of 1="$BOX_TOP" 2="$BOX_UPDATING" 3="$BOX_BOTTOM" 5="$1" 6="$E2E_MARK"
}

# to_last_chance: from the start through the update's questions.
to_last_chance() {
  wait_menu
  type_line 1
  wait_row_starts 24 "$ARCHIVE_PROMPT"
  answer_update book -d -v
}

four_fields() { printf 'Brevanta\r\nzip -A\r\nC:\\BREVANTA\r\n80\r\n' >"$1/VANTRY.DEF"; }

four_field_settings_case() {
  local dir err
  dir=$(new_folder four) || fail "cannot make a folder"
  err=$dir.stderr
  four_fields "$dir"
  start_logged "$dir" "$err"
  expect_exit 62
  assert_screen "$(screen_of 2='Error 62 at pgm-ctr: 306' 3="$E2E_MARK")" "the screen after the report"
  assert_eq "$(paint 'Error 62 at pgm-ctr: 306' 7)" "$(screen_colours | sed -n 2p)" \
    "colours of the report"
  assert_eq 'vantry-update: error 62: VANTRY.DEF has fewer than five fields' "$(cat "$err")" \
    "standard error"
}
run_case "four fields in VANTRY.DEF: error 62 in words" four_field_settings_case

# Standard error on the terminal itself: the words stand right under the
# report, in the terminal's own colours, after its modes came back.
words_on_the_terminal_case() {
  local dir line
  dir=$(new_folder terminal) || fail "cannot make a folder"
  four_fields "$dir"
  app_start "$dir"
  expect_exit 62
  line='vantry-update: error 62: VANTRY.DEF has fewer than five fields'
  assert_screen "$(screen_of 2='Error 62 at pgm-ctr: 306' 3="$line" 4="$E2E_MARK")" \
    "the screen after the report and the words"
  assert_eq "${line//[^ ]/d}" "$(screen_colours | sed -n 3p)" \
    "colours of the words (d: the terminal's default)"
}
run_case "the words on the terminal, under the report" words_on_the_terminal_case

missing_tmpdir_case() {
  local dir err missing
  dir=$(new_folder tmpdir) || fail "cannot make a folder"
  err=$dir.stderr
  missing=$E2E_DIR/no-such-folder
  echo archive >"$dir/BOOK.BRC"
  printf 'Brevanta\r\nzip -A\r\nx\r\nx\r\nx\r\n' >"$dir/VANTRY.DEF"
  start_logged "$dir" "$err" TMPDIR="$missing"
  to_last_chance
  send_keys Enter
  expect_exit 76
  assert_screen "$(updating_report 'Error 76 at pgm-ctr: 403')" "the screen after the report"
  assert_eq "vantry-update: error 76: no such folder: $missing (TMPDIR)" "$(cat "$err")" "standard error"
  [ ! -e "$missing" ] || fail "the missing TMPDIR was created"
}
run_case "TMPDIR that does not exist: error 76 in words" missing_tmpdir_case

missing_interpreter_case() {
  local dir err comspec
  dir=$(new_folder comspec) || fail "cannot make a folder"
  err=$dir.stderr
  comspec=$E2E_DIR/no-such/COMMAND.COM
  echo archive >"$dir/BOOK.BRC"
  start_logged "$dir" "$err" COMSPEC="$comspec"
  to_last_chance
  send_keys Enter
  expect_exit 53
  assert_screen "$(updating_report 'Error 53 at pgm-ctr: 404')" "the screen after the report"
  assert_eq "vantry-update: error 53: no such command interpreter: $comspec (COMSPEC)" "$(cat "$err")" \
    "standard error"
  assert_empty_dir "$E2E_TMP" "TMPDIR after the run"
}
run_case "COMSPEC naming no file: error 53 in words" missing_interpreter_case

# A run without an error says nothing on standard error.
no_error_case() {
  local dir err
  dir=$(new_folder quiet) || fail "cannot make a folder"
  err=$dir.stderr
  start_logged "$dir" "$err"
  wait_menu
  type_line ex
  expect_exit 0
  assert_eq "" "$(cat "$err")" "standard error"
}
run_case "no error, no words" no_error_case

e2e_finish
