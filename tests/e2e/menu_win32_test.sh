# The Windows build under Wine, at the menu: the screens cell for cell, the
# prompt line's editing, and every way out.
source "$(dirname "$0")/wine_lib.sh"
wine_setup "$@"

menu_case() {
  local dir colours
  dir=$(new_folder menu) || fail "cannot make a folder"
  wine_start "$dir"
  wait_menu
  assert_screen "$(menu_screen)" "the menu screen"
  colours=$(screen_colours)
  if [ "$colours" != "$(menu_colours d)" ]; then
    diff <(menu_colours d) <(echo "$colours")
    fail "menu colours (6 cyan, d colour 7)"
  fi
  assert_eq 0 "$(cursor_visible)" "cursor hidden during the run"
  send_text E
  wait_row 24 'Enter your selection: E/'
  assert_eq "$(paint 'Enter your selection: ' 6)d6" "$(screen_colours | sed -n 24p)" "colours of row 24 after typing E"
  # Backspace takes it back; extended keys and Tab type nothing.
  send_keys BSpace
  wait_menu
  local key
  for key in Up Down Left Right PPage NPage IC DC F1 F5 F10 F12 Tab BSpace M-x; do
    send_keys "$key"
  done
  send_text 3
  wait_row 24 'Enter your selection: 3/'
  send_keys Enter
  wait_menu
  assert_screen "$(menu_screen)" "the menu again after 3"
  type_line ex
  expect_exit 0
  assert_screen "$(goodbye_screen)" "the screen left behind"
}
run_case "menu: text, box glyphs, colours, editing, 3 and ex" menu_case

leave_case() {
  local dir
  dir=$(new_folder leave) || fail "cannot make a folder"
  wine_start "$dir"
  wait_menu
  type_line "$1"
  expect_exit 0
  assert_screen "$(goodbye_screen)" "the screen left after '$1'"
  assert_eq "$(paint "$BOX_EMPTY" 6)" "$(screen_colours | sed -n 2p)" "colours of the empty-title box"
}
for selection in 2 EX eX; do
  run_case "'$selection' leaves with the empty-title box" leave_case "$selection"
done

ctrl_c_case() {
  local dir
  dir=$(new_folder ctrlc) || fail "cannot make a folder"
  wine_start "$dir"
  wait_menu
  send_text 1
  wait_row 24 'Enter your selection: 1/'
  send_keys C-c
  expect_exit 0
  # The screen stays as it was; the cursor moved to the start of row 25.
  assert_screen "$(menu_screen | sed '24s|.*|Enter your selection: 1/|; 25s|.*|'"$E2E_MARK"'|')" "the screen after Ctrl+C"
}
run_case "Ctrl+C at the prompt leaves at once, the screen as it was" ctrl_c_case

# A settings file with too few fields: the report on the screen, the
# error number as exit status, the words on standard error.
error_62_case() {
  local dir
  dir=$(new_folder error62) || fail "cannot make a folder"
  printf 'only one field\r\n' >"$dir/VANTRY.DEF"
  wine_start "$dir"
  wait_row_starts 2 'Error 62 at pgm-ctr: 30'
  expect_exit 62
  row_is 2 'Error 62 at pgm-ctr: 303' || fail "the report is not on row 2"
  row_is 3 "vantry-update: error 62: VANTRY.DEF has fewer than five fields" ||
    fail "the words on standard error are not below the report"
}
run_case "error 62 from VANTRY.DEF: report and exit status 62" error_62_case

# A VANTRY.DEF that every user may write (Wine shows the Unix mode as
# Everyone's rights) is refused before its command could run.
foreign_settings_case() {
  local dir
  dir=$(new_folder foreign) || fail "cannot make a folder"
  printf 'Vantry\r\n"mkdir OWNED & zip" -A\r\nx\r\ny\r\nz\r\n' >"$dir/VANTRY.DEF"
  chmod 666 "$dir/VANTRY.DEF"
  wine_start "$dir"
  wait_row_starts 2 'Error 75 at pgm-ctr: 30'
  expect_exit 75
  row_is 2 'Error 75 at pgm-ctr: 307' || fail "the report is not on row 2"
  # The words, and how to make it the user's own, over the rows they take.
  local words='vantry-update: error 75: VANTRY.DEF is refused: Everyone may write it; to make it yours alone: icacls VANTRY.DEF /inheritance:r /grant:r "%USERNAME%:F"'
  [[ $(screen_text | sed -n '3,5p' | tr -d '\n ') == "${words// /}${E2E_MARK// /}"* ]] ||
    fail "the words on standard error are not below the report"
  [ ! -e "$dir/OWNED" ] || fail "the refused VANTRY.DEF ran its command"
}
run_case "world-writable VANTRY.DEF: error 75, nothing run" foreign_settings_case

e2e_finish
