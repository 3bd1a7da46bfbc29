# The terminal the program runs in: what its terminfo description says it
# can do, its size, and whether it answers the question where its cursor is.
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"
HELPERS=$E2E_LIB_DIR/../helpers

# Every cell of the 80x25 screen on a black background.
black_screen() { for ((row = 1; row <= 25; row++)); do repeat 0 80; echo; done; }
assert_all_black() {
  local backgrounds
  backgrounds=$(screen_backgrounds)
  if [ "$backgrounds" != "$(black_screen)" ]; then
    diff <(black_screen) <(echo "$backgrounds")
    fail "$1: backgrounds (0 black, d the terminal's default)"
  fi
}

# A terminal that says it cannot place the cursor: one line on standard
# error, status 1, nothing drawn.
dumb_case() {
  local dir
  dir=$(new_folder dumb) || fail "cannot make a folder"
  app_start "$dir" TERM=dumb
  expect_exit 1
  assert_eq "vantry-update: the terminal (TERM=dumb) cannot place the cursor"$'\n'"$E2E_MARK" \
    "$(screen_text | grep -v '^$')" "everything on the screen"
}
run_case "TERM=dumb: refused in one line, nothing drawn" dumb_case

# Without TERM, and with a type that has no entry: an ANSI terminal.
ansi_case() {
  local dir
  dir=$(new_folder ansi) || fail "cannot make a folder"
  app_start "$dir" -- "$@" "$BIN"
  wait_menu
  assert_screen "$(menu_screen)" "the menu"
  type_line ex
  expect_exit 0
  assert_screen "$(goodbye_screen)" "the screen left behind"
}
run_case "TERM unset: the menu as ever" ansi_case env -u TERM
run_case "TERM without an entry: the menu as ever" ansi_case env TERM=no-such-terminal-type

# update_round CHECK: an update to the last chance and back; CHECK is run
# with what it looks at on the archive prompt and the menu after.
update_round() {
  type_line 1
  wait_row 24 "$ARCHIVE_PROMPT$(repeat / 40)"
  "$1" "the archive prompt"
  answer_update book -d -v
  send_keys Escape
  wait_menu
  assert_screen "$(menu_screen)" "the menu after the update"
  "$1" "the menu after the update"
}

# tmux erases in the background colour, as xterm's description says (its
# capture leaves erased cells out, so only the text is compared).
bce_case() {
  local dir
  dir=$(new_folder bce) || fail "cannot make a folder"
  : >"$dir/BOOK.BRC"
  app_start "$dir" TERM=xterm-256color
  wait_menu
  assert_screen "$(menu_screen)" "the menu"
  update_round true
  type_line ex
  expect_exit 0
}
run_case "TERM=xterm-256color (bce): the screens through erases" bce_case

# Inside GNU screen, which erases in the terminal's default colours: every
# blank cell must still be black in the terminal outside.
gnu_screen_case() {
  command -v screen >/dev/null || fail "GNU screen is not installed (Debian package screen)"
  local dir
  dir=$(new_folder gnu-screen) || fail "cannot make a folder"
  : >"$dir/BOOK.BRC"
  printf 'startup_message off\n' >"$dir/screenrc"
  make_recorder
  printf 'Brevanta\n%s -A\nC:\\BREVANTA\n80\n25\n' "$RECORDER" >"$dir/VANTRY.DEF"
  app_start "$dir" "${RECORDER_ENV[@]}" -- screen -c "$dir/screenrc" -T "$1" "$BIN"
  wait_menu
  assert_screen "$(menu_screen)" "the menu in GNU screen"
  assert_all_black "the menu in GNU screen"
  update_round assert_all_black
  # A whole update: the listing shows a new member, the deletion runs and
  # prints, and the menu is drawn again over what it printed.
  type_line 1
  wait_row 24 "$ARCHIVE_PROMPT$(repeat / 40)"
  answer_update book -d -v
  send_keys Enter
  wait_menu
  assert_screen "$(menu_screen)" "the menu after a whole update"
  assert_all_black "the menu after a whole update"
  assert_eq 2 "$(recorded_runs | wc -l)" "archiver runs"
  type_line ex
  wait_exit
}
run_case "GNU screen, TERM=screen: blank cells black" gnu_screen_case screen
run_case "GNU screen, TERM=screen-256color: blank cells black" gnu_screen_case screen-256color

resize() { tmux_ resize-window -t e2e -x "$1" -y "$2" || fail "resize-window failed"; }

# Too small: a notice, centred, instead of a cut screen; the screen as soon
# as there is room; what was typed at the notice answers nothing, as no
# question could be seen.
small_case() {
  local dir
  dir=$(new_folder small) || fail "cannot make a folder"
  E2E_COLUMNS=50 E2E_ROWS=15 app_start "$dir"
  wait_row 7 "Vantry Update needs a terminal of 80x24; this one"
  assert_eq "$(repeat ' ' 20)is 50x15." "$(screen_row 8)" "the notice's second line"
  assert_eq 2 "$(screen_text | grep -cv '^$')" "rows of the notice"
  send_text 2
  resize 80 25
  wait_menu
  assert_screen "$(menu_screen)" "the menu, the key typed at the notice dropped"
  send_text 2
  wait_row 24 "Enter your selection: 2/"
  resize 70 30
  wait_screen "this one is 70x30."
  # 80x24: the screen without its row 25, as on a terminal of that size.
  resize 80 24
  wait_row 24 "Enter your selection: 2/"
  assert_screen "$(menu_screen | sed '24s|.*|Enter your selection: 2/|; 25d')" "the menu at 80x24"
  send_keys Enter
  expect_exit 0
}
run_case "a 50x15 terminal: the notice, then the screen at 80x25, keys at the notice dropped" small_case

# A terminal that never answers the position request: the first screen
# does not wait for it, and an error report before it comes on a fresh
# bottom line.
no_answer_case() {
  local dir
  dir=$(new_folder no-answer) || fail "cannot make a folder"
  app_start "$dir" -- python3 "$HELPERS/no-position-answer" "$BIN"
  wait_menu
  assert_screen "$(menu_screen)" "the menu"
  type_line ex
  expect_exit 0
  assert_screen "$(goodbye_screen)" "the screen left behind"
}
run_case "no answer to the position request: the menu" no_answer_case

no_answer_error_case() {
  local dir
  dir=$(new_folder no-answer-error) || fail "cannot make a folder"
  printf 'Brevanta\nzip -A\n' >"$dir/VANTRY.DEF"
  app_start "$dir" -- python3 "$HELPERS/no-position-answer" "$BIN"
  expect_exit 62
  local report
  report=$(screen_text | grep -v '^$' | head -1)
  [[ "$report" =~ ^Error\ 62\ at\ pgm-ctr:\ [0-9]+$ ]] ||
    fail "expected 'Error 62 at pgm-ctr: N', got '$report'"
  # The report, then the line in words once the terminal is the shell's again.
  assert_eq "$report"$'\n'"vantry-update: error 62: VANTRY.DEF has fewer than five fields"$'\n'"$E2E_MARK" \
    "$(screen_text | grep -v '^$')" "everything on the screen"
  assert_eq 25 "$(mark_row)" "row of the cursor after the report"
}
run_case "no answer to the position request: an error report at the bottom" no_answer_error_case

e2e_finish
