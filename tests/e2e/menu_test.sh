# The main menu in a real 80x25 terminal: its text and colours, the
# selections, the ways out, and the terminal put back afterwards.
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

# column_of TEXT ROW: the column where TEXT last starts in ROW.
column_of() {
  local line
  line=$(screen_row "$2")
  [[ "$line" == *"$1"* ]] || { echo none; return; }
  local before=${line%"$1"*}
  echo $((${#before} + 1))
}

menu_screen_case() {
  local dir
  dir=$(new_folder menu) || fail "cannot make a folder"
  app_start "$dir"
  wait_menu
  assert_screen "$(menu_screen)" "the menu screen"
  assert_eq 40 "$(column_of Update 2)" "column of the title"
  assert_eq 71 "$(column_of "$PROGRAM_VERSION" 2)" "column of the version"
  # Under UTF-8 the frame is Unicode box drawing, not the VT100 set.
  assert_eq "$BOX_TOP" "$(screen_raw | sed -n 1p)" "row 1 as tmux holds it"
  local colours
  colours=$(screen_colours)
  if [ "$colours" != "$(menu_colours 7)" ]; then
    diff <(menu_colours 7) <(echo "$colours")
    fail "menu colours (6 cyan, 7 grey, d default, ! bold/blink/..., # background)"
  fi
  # A typed character is grey between the cyan prompt and mask.
  send_text E
  wait_row 24 'Enter your selection: E/'
  assert_eq "$(paint 'Enter your selection: ' 6)76" "$(screen_colours | sed -n 24p)" "colours of row 24 after typing E"
  type_line ''
  wait_menu
  type_line ex
  expect_exit 0
}
run_case "menu screen: text, box glyphs and colours" menu_screen_case

# Each of these shows the menu again, or (update) starts the update, which
# Escape at the last chance leaves; 'ex' then leaves the program.
again_case() {
  local dir entry selection
  dir=$(new_folder again) || fail "cannot make a folder"
  : >"$dir/BOOK.BRC"
  app_start "$dir"
  wait_menu
  for entry in 3:menu E:menu :menu 0:menu -1:menu 1:update ' 1:update' +1:update 1.:update 1a:update; do
    selection=${entry%:*}
    if [ -n "$selection" ]; then
      send_text "$selection"
      wait_row 24 "Enter your selection: $selection$(repeat / $((2 - ${#selection})))"
    fi
    send_keys Enter
    if [ "${entry#*:}" = update ]; then
      wait_row 24 "$ARCHIVE_PROMPT$(repeat / 40)"
      answer_update book -d -v
      send_keys Escape
    fi
    wait_menu
    assert_screen "$(menu_screen)" "the menu again after selection '$selection'"
  done
  type_line ex
  expect_exit 0
  assert_screen "$(goodbye_screen)" "the screen left behind"
}
run_case "selections 3, E, Enter, 0, -1 show the menu; 1, ' 1', +1, 1., 1a the update" again_case

leave_case() {
  local dir
  dir=$(new_folder leave) || fail "cannot make a folder"
  app_start "$dir"
  wait_menu
  type_line "$1"
  expect_exit 0
  assert_screen "$(goodbye_screen)" "the screen left after '$1'"
  assert_eq 2 "$(column_of "$PROGRAM_NAME" 2)" "column of the name"
  assert_eq 71 "$(column_of "$PROGRAM_VERSION" 2)" "column of the version"
  assert_eq "$(paint "$BOX_EMPTY" 6)" "$(screen_colours | sed -n 2p)" "colours of the empty-title box"
}
for selection in ex Ex eX 2 ' 2'; do
  run_case "'$selection' leaves with the empty-title box" leave_case "$selection"
done

ctrl_c_case() {
  local dir
  dir=$(new_folder ctrlc) || fail "cannot make a folder"
  app_start "$dir"
  wait_menu
  send_text E
  wait_row 24 'Enter your selection: E/'
  send_keys C-c
  expect_exit 0
  # The screen stays as it was; the cursor moved to the start of row 25.
  local expected
  expected=$(menu_screen | sed '24s|.*|Enter your selection: E/|; 25s|.*|'"$E2E_MARK"'|')
  assert_screen "$expected" "the screen after Ctrl+C"
}
run_case "Ctrl+C at the prompt leaves at once" ctrl_c_case

# Backspace, as DEL or ^H, takes a character back; extended keys, Tab,
# Backspace on an empty field and '~' type nothing.
ignored_keys_case() {
  local dir key
  dir=$(new_folder keys) || fail "cannot make a folder"
  app_start "$dir"
  wait_menu
  send_text 3E
  wait_row 24 'Enter your selection: 3E'
  send_keys BSpace
  wait_row 24 'Enter your selection: 3/'
  send_keys C-h
  wait_menu
  for key in Up Down Left Right Home End PPage NPage IC DC F1 F2 F5 F10 F11 F12 Tab BSpace; do
    send_keys "$key"
  done
  send_text '~'
  send_text 2
  wait_row 24 'Enter your selection: 2/'
  assert_screen "$(menu_screen | sed '24s|.*|Enter your selection: 2/|')" "the menu after the ignored keys"
  send_keys Enter
  expect_exit 0
}
run_case "Backspace erases; arrows, function keys, Tab and ~ type nothing" ignored_keys_case

# Not on a terminal: standard error says so and names batch mode and
# --help, status 1, nothing drawn.
no_terminal_case() {
  local out=$E2E_DIR/no-terminal.out err=$E2E_DIR/no-terminal.err status
  "$BIN" </dev/null >"$out" 2>"$err"
  status=$?
  assert_eq 1 "$status" "exit status without a terminal"
  assert_eq 3 "$(wc -l <"$err")" "lines on standard error"
  grep -q terminal "$err" || fail "standard error does not mention a terminal: $(cat "$err")"
  grep -q "batch mode; see vantry-update --help" "$err" || fail "no way without a terminal: $(cat "$err")"
  [ ! -s "$out" ] || fail "standard output is not empty: $(cat -v "$out")"
}
run_case "standard input and output not a terminal" no_terminal_case

# In the window, with only one of the two redirected.
half_terminal_case() {
  local dir
  dir=$(new_folder half) || fail "cannot make a folder"
  app_start "$dir" -- bash -c "$1" vantry "$BIN"
  expect_exit 1
  local text
  text=$(screen_text | grep -v '^$')
  assert_eq 4 "$(wc -l <<<"$text")" "lines on the screen (the message, batch mode and the end mark)"
  grep -q terminal <<<"$text" || fail "no message about a terminal"
  grep -qE '[─│┌┐└┘]' <<<"$text" && fail "a box was drawn"
  true
}
run_case "standard input not a terminal" half_terminal_case 'exec "$1" </dev/null'
run_case "standard output not a terminal" half_terminal_case 'exec "$1" >/dev/null'

# Without UTF-8 the frame is drawn with the VT100 line-drawing set: tmux
# holds such cells as the letters lqkxmj marked as line drawing, which
# screen-cells turns into the glyphs; plain letters would stay letters.
plain_locale_case() {
  local dir
  dir=$(new_folder plain) || fail "cannot make a folder"
  app_start "$dir" LANG=C LC_ALL=C
  wait_menu
  assert_screen "$(menu_screen)" "the menu under LANG=C"
  type_line 2
  expect_exit 0
  assert_screen "$(goodbye_screen)" "the screen left under LANG=C"
}
run_case "LANG=C: the frame still draws as lines" plain_locale_case

# Under UTF-8 on a terminal whose description switches to the line-drawing
# set with ESC ( 0 (xterm), the box's long runs come from that set, a byte a
# glyph: tmux holds them as letters marked as line drawing, the same cells.
xterm_line_drawing_case() {
  local dir
  dir=$(new_folder xterm) || fail "cannot make a folder"
  app_start "$dir" TERM=xterm
  wait_menu
  assert_screen "$(menu_screen)" "the menu under TERM=xterm"
  [[ "$(screen_raw | sed -n 1p)" == *lqqqq* ]] || fail "row 1 not drawn from the line-drawing set"
  type_line 2
  expect_exit 0
  assert_screen "$(goodbye_screen)" "the screen left under TERM=xterm"
}
run_case "TERM=xterm under UTF-8: the box's runs from the line-drawing set" xterm_line_drawing_case

e2e_finish
