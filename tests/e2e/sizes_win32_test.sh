# The Windows build under Wine in windows of other sizes than 80x25: what
# the console lets the program show.
source "$(dirname "$0")/wine_lib.sh"
wine_setup "$@"

# wine_after_old_text DIR [VAR=value ...]: the program started by cmd.exe
# after 40 lines of old text, so that the cursor stands on the last row.
wine_after_old_text() {
  local dir=$1
  shift
  printf '@echo off\r\nfor /L %%%%i in (1,1,40) do echo %s\r\n"%s"\r\nexit /b %%errorlevel%%\r\n' \
    "$(repeat '%%%%' 40)" "$(winepath_of "$BIN")" >"$dir/old.bat"
  app_start "$dir" "$@" -- "$WINE_RUN" "$WINEPREFIX" cmd.exe /c "$(winepath_of "$dir/old.bat")"
}

# A window taller and wider than the screen: nothing but the screen in it,
# the console's own colours around it, at the menu and after the end.
large_case() {
  local dir
  dir=$(new_folder large) || fail "cannot make a folder"
  E2E_COLUMNS=100 E2E_ROWS=32 wine_after_old_text "$dir"
  wait_menu
  assert_screen "$(menu_screen; for ((row = 26; row <= 32; row++)); do echo; done)" "the menu"
  type_line ex
  expect_exit 0
  assert_screen "$(goodbye_screen; for ((row = 26; row <= 32; row++)); do echo; done)" "the screen left"
}
run_case "a 100x32 window: the screen alone" large_case

# A window of 24 rows: an error report on row 25 is in view once the
# program has ended, above the words on standard error.
short_error_case() {
  local dir
  dir=$(new_folder short-error) || fail "cannot make a folder"
  printf 'Brevanta\r\nzip -A\r\nC:\\BREVANTA\r\n' >"$dir/VANTRY.DEF"
  E2E_ROWS=24 wine_after_old_text "$dir"
  expect_exit 62
  local text
  text=$(screen_text | grep -v '^%*$')
  [[ "$text" =~ ^Error\ 62\ at\ pgm-ctr:\ [0-9]+$'\n'vantry-update:\ error\ 62:\ VANTRY.DEF\ has\ fewer\ than\ five\ fields$'\n'"$E2E_MARK"$ ]] ||
    fail "expected the report, the words under it and the end mark, got: $text"
  assert_eq 24 "$(mark_row)" "row of the end mark"
}
run_case "a window of 24 rows: the error report from row 25 is shown" short_error_case

# Ctrl+C during the beep ends at the list prompt's row: what comes next is
# on a row of its own. (Started by cmd.exe, Wine's cmd ends with the break
# and takes the console with it before the program's last line is shown.)
beep_break_case() {
  local dir
  dir=$(new_folder beep-break) || fail "cannot make a folder"
  : >"$dir/BOOK.BRC"
  wine_start "$dir"
  beep_break_steps
  expect_exit 0
  local mark
  mark=$(mark_row)
  assert_eq "$E2E_MARK" "$(screen_row "$mark")" "the row of the end mark"
  assert_eq "$LIST_PROMPT-v$(repeat / 8)" "$(screen_row $((mark - 1)))" "the row above the end mark"
}
run_case "Ctrl+C during the beep: the next line on a row of its own" beep_break_case

# Alt with a digit at the last chance is an extended key: the update goes on.
alt_digit_case() {
  local dir
  dir=$(new_folder alt-digit) || fail "cannot make a folder"
  make_win_recorder "$dir" ARC
  printf 'Brevanta\r\nARC -A\r\nC:\\BREVANTA\r\n80\r\n25\r\n' >"$dir/VANTRY.DEF"
  : >"$dir/BOOK.BRC"
  wine_start "$dir" "${RECORDER_ENV[@]}"
  alt_keys_steps
  expect_exit 0
}
run_case "Alt+1 at the last chance continues" alt_digit_case

# A window too small for the screen shows the size notice; grown, it shows
# the menu, though no event tells of it: the size is read again while the
# notice is up. The window alone grows, the buffer being that size
# already, by a program in the same console (tmux's size does not reach
# Wine's console). A key typed at the notice answers nothing.
notice_grows_case() {
  local dir
  dir=$(new_folder notice-grows) || fail "cannot make a folder"
  printf '@start /b "" "%s" "%s" 80 25\r\n@"%s"\r\n@exit /b %%errorlevel%%\r\n' \
    "$(winepath_of "$(dirname "$BIN")/helpers/grow-console.exe")" "$(winepath_of "$dir/grow")" \
    "$(winepath_of "$BIN")" >"$dir/grow.bat"
  E2E_COLUMNS=60 E2E_ROWS=20 app_start "$dir" -- "$WINE_RUN" "$WINEPREFIX" cmd.exe /c \
    "$(winepath_of "$dir/grow.bat")"
  wait_screen "Vantry Update needs a terminal of 80x24; this one is 60x20."
  send_text 2
  tmux_ resize-window -t e2e -x 80 -y 25 || fail "resize-window failed"
  : >"$dir/grow"
  wait_menu
  assert_screen "$(menu_screen)" "the menu once the window fits"
  type_line 2
  expect_exit 0
}
run_case "the size notice goes once the window grows" notice_grows_case

e2e_finish
