# VANTRY.DEF read at start: too few fields end the program with error 62
# before anything is drawn; the second field names the archiver, whatever
# the line ends, separators and quotes; without the file it is PKZIP.
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

# short_file_case CONTENT: VANTRY.DEF holding CONTENT (printf format).
short_file_case() {
  local dir
  dir=$(new_folder short) || fail "cannot make a folder"
  printf "$1" >"$dir/VANTRY.DEF"
  # Standard error apart, so that the screen is the program's alone.
  app_start "$dir" -- bash -c 'exec "$0" 2>"$1"' "$BIN" "$dir.stderr"
  expect_exit 62
  # The report on row 2 (a new line from row 1, where the cursor stood), in
  # grey, and the cursor moved on to row 3; nothing else on the screen.
  local report
  report=$(screen_row 2)
  [[ "$report" =~ ^Error\ 62\ at\ pgm-ctr:\ [0-9]+$ ]] ||
    fail "row 2: expected 'Error 62 at pgm-ctr: N', got '$report'"
  assert_eq "$(sed 's/[^ ]/7/g' <<<"$report")" "$(screen_colours | sed -n 2p)" "colours of the report"
  assert_eq 3 "$(mark_row)" "row of the cursor after the report"
  assert_eq "$report"$'\n'"$E2E_MARK" "$(screen_text | grep -v '^$')" "everything on the screen"
  assert_eq 'vantry-update: error 62: VANTRY.DEF has fewer than five fields' "$(cat "$dir.stderr")" \
    "standard error"
}
run_case "four lines ending in LF: error 62" short_file_case 'Brevanta\nzip -A\nC:\\BREVANTA\n80\n'
run_case "four lines ending in CR LF: error 62" short_file_case 'Brevanta\r\nzip -A\r\nC:\\BREVANTA\r\n80\r\n'
run_case "four fields on one line: error 62" short_file_case 'Brevanta,zip -A,C:\\BREVANTA,80'
run_case "an empty file: error 62" short_file_case ''

# archiver_case FILE CONTENT: VANTRY.DEF saved as FILE, CONTENT a printf
# format whose %s is the recorder's path; the update runs the recorder.
archiver_case() {
  local dir
  dir=$(new_folder archiver) || fail "cannot make a folder"
  make_recorder
  printf "$2" "$RECORDER" >"$dir/$1"
  echo archive >"$dir/BOOK.BRC"
  app_start "$dir" "${RECORDER_ENV[@]}"
  run_update
  assert_eq '[-v] [BOOK.BRC]'$'\n''[-d] [BOOK.BRC] [*.BRF]' "$(recorded_runs)" "the recorder's runs"
}

run_update() {
  wait_menu
  type_line 1
  wait_row_starts 24 "$ARCHIVE_PROMPT"
  answer_update book -d -v
  send_keys Enter
  wait_menu
  type_line ex
  expect_exit 0
}

run_case "LF line ends" archiver_case VANTRY.DEF 'Brevanta\n%s -A\nC:\\BREVANTA\n80\n25\n'
run_case "CR LF line ends" archiver_case VANTRY.DEF 'Brevanta\r\n%s -A\r\nC:\\BREVANTA\r\n80\r\n25\r\n'
run_case "commas, and no line end at the end" archiver_case VANTRY.DEF 'Brevanta,%s -A,C:\\BREVANTA,80,25'
run_case "quoted fields, leading spaces" archiver_case VANTRY.DEF '"Bre, vanta"\n   "%s -A"\n  x\n"80"\n25\n'
run_case "file name in lower case" archiver_case vantry.def 'Brevanta\n%s -A\nC:\\BREVANTA\n80\n25\n'

# Without VANTRY.DEF the archiver is PKZIP, found on PATH.
default_case() {
  local dir
  dir=$(new_folder default) || fail "cannot make a folder"
  make_recorder PKZIP
  echo archive >"$dir/BOOK.BRC"
  app_start "$dir" "${RECORDER_ENV[@]}" PATH="$E2E_DIR/bin:$PATH"
  run_update
  assert_eq '[-v] [BOOK.BRC]'$'\n''[-d] [BOOK.BRC] [*.BRF]' "$(recorded_runs)" "PKZIP's runs"
}
run_case "no VANTRY.DEF: the archiver is PKZIP" default_case

# foreign_case HOW: VANTRY.DEF whose archive command would run 'id>owned'
# through the interpreter. Made world-writable, or (as root) given to
# nobody, it is refused at start with error 75 and the reason on standard
# error, and nothing of it runs; left as the user's own, the same file runs
# its command at the first update, as the control.
foreign_case() {
  local dir
  dir=$(new_folder foreign) || fail "cannot make a folder"
  write_settings "$dir" '$(id>owned)zip -A'
  echo archive >"$dir/BOOK.BRC"
  local why
  case $1 in
    world) chmod 666 "$dir/VANTRY.DEF"; why='every user may write it' ;;
    nobody) chown nobody "$dir/VANTRY.DEF"; why='it is owned by another user (nobody)' ;;
    own) chmod 644 "$dir/VANTRY.DEF" ;;
  esac
  app_start "$dir" -- bash -c 'exec "$0" 2>"$1"' "$BIN" "$dir.stderr"
  if [ "$1" = own ]; then
    wait_menu
    type_line 1
    wait_row_starts 24 "$ARCHIVE_PROMPT"
    answer_update book -d -v
    send_keys Enter
    wait_until "the menu or the confirmation" at_menu_or_question
    [ -f "$dir/owned" ] || fail "the control: the user's own VANTRY.DEF did not run its command"
    row_is 24 "$MENU_PROMPT" || type_line n
    wait_menu
    type_line ex
    expect_exit 0
    return
  fi
  expect_exit 75
  local report
  report=$(screen_row 2)
  assert_eq 'Error 75 at pgm-ctr: 307' "$report" "the report on row 2"
  assert_eq "$report"$'\n'"$E2E_MARK" "$(screen_text | grep -v '^$')" "everything on the screen"
  assert_eq "vantry-update: error 75: VANTRY.DEF is refused: $why" "$(cat "$dir.stderr")" \
    "standard error"
  [ ! -e "$dir/owned" ] || fail "the refused VANTRY.DEF ran its command"
}
run_case "VANTRY.DEF of the user's own runs its command (the control)" foreign_case own
run_case "world-writable VANTRY.DEF: error 75, nothing run" foreign_case world
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
  run_case "VANTRY.DEF owned by nobody: error 75, nothing run" foreign_case nobody
fi

e2e_finish
