# Terminals of other sizes than 80x25, and resized while a command runs:
# what the user sees stays the screen, in tmux and in GNU screen.
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

OLD_LINE=$(repeat '%' 100)

# in_terminal DIR KIND COMMAND...: the command as the pane runs it, in tmux
# itself (KIND a TERM) or in GNU screen inside it (KIND screen:TERM), after
# 40 lines of old text, so that the cursor stands on the last row. In GNU
# screen the window stays once the command has ended: the end mark and the
# status are written there.
in_terminal() {
  local dir=$1 kind=$2
  shift 2
  cat >"$dir/old-text" <<'EOF'
#!/bin/sh
i=0
while [ $i -lt 40 ]; do echo "$OLD_LINE"; i=$((i + 1)); done
[ -z "$IN_SCREEN" ] && exec "$@"
"$@"
echo $? >"$IN_SCREEN/status.new"
printf '%s' "$E2E_MARK"
mv "$IN_SCREEN/status.new" "$IN_SCREEN/status"
exec sleep 600
EOF
  chmod +x "$dir/old-text"
  if [[ $kind == screen:* ]]; then
    command -v screen >/dev/null || fail "GNU screen is not installed (Debian package screen)"
    # The bell goes on to tmux, where the tests see it.
    printf 'startup_message off\nvbell off\nbell_msg "^G"\n' >"$dir/screenrc"
    IN_SCREEN=$dir/screen-run
    mkdir -p "$IN_SCREEN"
    # The previous case's session ends here, the last one with the test.
    e2e_end_screens
    local screendir
    screendir=$(e2e_screendir) || fail "cannot make screen's folder"
    TERMINAL_COMMAND=(env OLD_LINE="$OLD_LINE" IN_SCREEN="$IN_SCREEN" SCREENDIR="$screendir"
      screen -S vantry-e2e -c "$dir/screenrc" -T "${kind#screen:}" "$dir/old-text" "$@")
  else
    IN_SCREEN=
    TERMINAL_COMMAND=(env TERM="$kind" OLD_LINE="$OLD_LINE" IN_SCREEN= "$dir/old-text" "$@")
  fi
}

# The program's end, and its status, wherever it ran.
wait_end() {
  if [ -n "$IN_SCREEN" ]; then
    wait_until "the program to end in GNU screen" test -f "$IN_SCREEN/status"
    STATUS=$(cat "$IN_SCREEN/status")
  else
    wait_exit
  fi
  wait_until "the end mark" mark_shown
}

no_old_text() {
  if screen_text | grep -qF '%'; then fail "$1: old text left on the screen"; fi
}

# Outside the 80x25 cells the terminal's default background, on every row.
default_around() {
  local backgrounds row=0 line
  backgrounds=$(screen_backgrounds)
  while IFS= read -r line; do
    row=$((row + 1))
    if ((row <= 25)); then line=${line:80}; fi
    [[ $line =~ ^d*$ ]] || fail "$1: row $row has other than the default background outside the screen: '$line'"
  done <<<"$backgrounds"
}

# 80x24 with the cursor on the last row: an error report at start goes to
# row 25; once the program has ended it is on the screen, above the words
# on standard error.
short_error_case() {
  local dir
  dir=$(new_folder short-error) || fail "cannot make a folder"
  printf 'Brevanta\nzip -A\nC:\\BREVANTA\n' >"$dir/VANTRY.DEF"
  in_terminal "$dir" "$1" "$BIN"
  E2E_ROWS=24 app_start "$dir" -- "${TERMINAL_COMMAND[@]}"
  wait_end
  assert_eq 62 "$STATUS" "exit status"
  local text
  text=$(screen_text | grep -v '^%*$')
  [[ "$text" =~ ^Error\ 62\ at\ pgm-ctr:\ [0-9]+$'\n'vantry-update:\ error\ 62:\ VANTRY.DEF\ has\ fewer\ than\ five\ fields$'\n'"$E2E_MARK"$ ]] ||
    fail "expected the report, the words under it and the end mark, got: $text"
  assert_eq 24 "$(mark_row)" "row of the end mark"
}
run_case "80x24, TERM=tmux-256color: the error report from the last row is shown" short_error_case tmux-256color
run_case "80x24, TERM=xterm-256color: the error report from the last row is shown" short_error_case xterm-256color
run_case "80x24 in GNU screen: the error report from the last row is shown" short_error_case screen:screen

# screen_is TEXT COLUMNSxROWS: the pane is of that size and shows TEXT.
screen_is() {
  [ "$(tmux_ display -p -t e2e '#{pane_width}x#{pane_height}')" = "$2" ] && [ "$(screen_text)" = "$1" ]
}

# A 100x32 terminal full of old text: none of it at the menu or after the
# end, the terminal's own background around the screen.
large_case() {
  local dir
  dir=$(new_folder large) || fail "cannot make a folder"
  in_terminal "$dir" "$1" "$BIN"
  E2E_COLUMNS=100 E2E_ROWS=32 app_start "$dir" -- "${TERMINAL_COMMAND[@]}"
  wait_menu
  assert_screen "$(menu_screen; for ((row = 26; row <= 32; row++)); do echo; done)" "the menu"
  default_around "the menu"
  # Grown and shrunk: still nothing but the screen, no stray prompt line.
  local size columns rows
  for size in 120x40 90x26 100x32; do
    columns=${size%x*} rows=${size#*x}
    tmux_ resize-window -t e2e -x "$columns" -y "$rows" || fail "resize-window failed"
    wait_until "the menu alone at $size" screen_is \
      "$(menu_screen; for ((row = 26; row <= rows; row++)); do echo; done)" "$size"
    default_around "the menu at $size"
  done
  type_line ex
  wait_end
  assert_eq 0 "$STATUS" "exit status"
  assert_screen "$(goodbye_screen; for ((row = 26; row <= 32; row++)); do echo; done)" "the screen left"
  default_around "the screen left"
}
run_case "100x32, TERM=tmux-256color: no old text anywhere" large_case tmux-256color
run_case "100x32, TERM=xterm-256color: no old text anywhere" large_case xterm-256color
run_case "100x32, TERM=screen: no old text anywhere" large_case screen
run_case "100x32 in GNU screen: no old text anywhere" large_case screen:screen

resize() { tmux_ resize-window -t e2e -x "$1" -y "$2" || fail "resize-window failed"; }

# make_gated_archiver DIR: an archiver whose listing waits until the file
# $GATE appears and shows no new member; its deletion records and ends.
make_gated_archiver() {
  GATE=$1/gate
  cat >"$1/gated" <<EOF
#!/bin/sh
if [ "\$1" = -v ]; then
  while [ ! -e '$GATE' ]; do sleep 0.02; done
  rm -f '$GATE'
  echo '  CH1.BRF'
else
  echo "\$@" >>'$1/deleted'
fi
EOF
  chmod +x "$1/gated"
  write_settings "$1" "$1/gated -A"
  : >"$1/BOOK.BRC"
}

# Resized while the archiver lists: the question in its place at the new
# size, the size notice when too small, and a clean menu after the answer.
resize_case() {
  local dir
  dir=$(new_folder resized) || fail "cannot make a folder"
  make_gated_archiver "$dir"
  in_terminal "$dir" "$1" "$BIN"
  app_start "$dir" -- "${TERMINAL_COMMAND[@]}"
  wait_menu
  type_line 1
  answer_update book -d -v
  send_keys x
  wait_row 2 "$BOX_UPDATING"
  resize 90 25
  : >"$GATE"
  wait_row 24 "$CONFIRM_PROMPT/"
  assert_screen "$(menu_screen | sed "2s/.*/$BOX_UPDATING/; 6,7s/.*//; 24s|.*|$CONFIRM_PROMPT/|")" \
    "the question after growing"
  type_line n
  wait_menu
  assert_screen "$(menu_screen)" "the menu after the question"
  type_line 1
  answer_update book -d -v
  send_keys x
  wait_row 2 "$BOX_UPDATING"
  resize 70 25
  : >"$GATE"
  wait_screen "this one is 70x25."
  resize 80 25
  wait_row 24 "$CONFIRM_PROMPT/"
  type_line y
  wait_menu
  assert_screen "$(menu_screen)" "the menu after the deletion"
  assert_eq 1 "$(wc -l <"$dir/deleted")" "deletions"
  type_line ex
  wait_end
  assert_eq 0 "$STATUS" "exit status"
}
run_case "resized during the listing, TERM=tmux-256color" resize_case tmux-256color
run_case "resized during the listing in GNU screen" resize_case screen:screen

# Keys typed at the size notice answer nothing: the question it hid, and
# the last chance, are asked again once they can be seen.
notice_keys_case() {
  local dir
  dir=$(new_folder notice-keys) || fail "cannot make a folder"
  make_gated_archiver "$dir"
  in_terminal "$dir" "$1" "$BIN"
  app_start "$dir" -- "${TERMINAL_COMMAND[@]}"
  wait_menu
  type_line 1
  answer_update book -d -v
  wait_row_starts 24 "$LAST_CHANCE"
  resize 70 25
  wait_screen "this one is 70x25."
  send_keys x
  resize 80 25
  wait_row_starts 24 "$LAST_CHANCE"
  assert_eq "$BOX_UPDATE" "$(screen_row 2)" "the box after a key at the notice"
  send_keys x
  wait_row 2 "$BOX_UPDATING"
  resize 70 25
  : >"$GATE"
  wait_screen "this one is 70x25."
  type_line y
  resize 80 25
  wait_row 24 "$CONFIRM_PROMPT/"
  if [ -e "$dir/deleted" ]; then fail "the deletion ran on a key typed at the notice"; fi
  type_line n
  wait_menu
  if [ -e "$dir/deleted" ]; then fail "the deletion ran after 'n'"; fi
  type_line ex
  wait_end
  assert_eq 0 "$STATUS" "exit status"
}
run_case "keys typed at the size notice answer nothing, TERM=tmux-256color" notice_keys_case tmux-256color
run_case "keys typed at the size notice answer nothing in GNU screen" notice_keys_case screen:screen

# Ctrl+C during the beep ends at column 1 of the list prompt's row: what
# the shell prints next is on a row of its own.
beep_break_case() {
  local dir
  dir=$(new_folder beep-break) || fail "cannot make a folder"
  : >"$dir/BOOK.BRC"
  in_terminal "$dir" "$1" "$BIN"
  E2E_ROWS=$2 app_start "$dir" -- "${TERMINAL_COMMAND[@]}"
  beep_break_steps
  wait_end
  assert_eq 0 "$STATUS" "exit status"
  local mark
  mark=$(mark_row)
  assert_eq "$E2E_MARK" "$(screen_row "$mark")" "the row of the end mark"
  assert_eq "$LIST_PROMPT-v$(repeat / 8)" "$(screen_row $((mark - 1)))" "the row above the end mark"
}
run_case "Ctrl+C during the beep at 80x25: the shell's line on a row of its own" beep_break_case tmux-256color 25
run_case "Ctrl+C during the beep at 80x24: the shell's line on a row of its own" beep_break_case tmux-256color 24
run_case "Ctrl+C during the beep in GNU screen" beep_break_case screen:screen 25

# Alt with a digit at the last chance is an extended key: the update goes on.
alt_digit_case() {
  local dir
  dir=$(new_folder alt-digit) || fail "cannot make a folder"
  : >"$dir/BOOK.BRC"
  make_recorder
  write_settings "$dir" "$RECORDER -A"
  in_terminal "$dir" "$1" "$BIN"
  app_start "$dir" "${RECORDER_ENV[@]}" -- "${TERMINAL_COMMAND[@]}"
  alt_keys_steps
  wait_end
}
run_case "Alt+1 at the last chance continues, TERM=tmux-256color" alt_digit_case tmux-256color
run_case "Alt+1 at the last chance continues in GNU screen" alt_digit_case screen:screen

e2e_finish
