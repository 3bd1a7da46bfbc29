# Cases of the update (menu entry 1) against a real archiver, shared by
# update_zip_test.sh and update_7z_test.sh. The sourcing file defines:
#   ARCHIVE_COMMAND        the second field of VANTRY.DEF, e.g. 'zip -A'
#   DELETE_SWITCH, LIST_SWITCH   what the user types at the two prompts
#   make_archive PATH FILE...    builds PATH from FILEs in the current folder
#   archive_members PATH         prints the member names, one a line, sorted
#   archive_ok PATH              the archiver's own integrity test
source "$(dirname "$0")/lib.sh"

# new_case NAME: a folder with work/ (the program's current folder, with
# VANTRY.DEF and a user's abcdef.ghi) and orig/ (copies to compare with).
# Sets WORK and ORIG.
new_case() {
  local dir
  dir=$(new_folder "$1") || fail "cannot make a folder"
  WORK=$dir/work
  ORIG=$dir/orig
  mkdir "$WORK" "$ORIG" "$dir/members"
  write_settings "$WORK" "$ARCHIVE_COMMAND"
  echo "the user's own file" >"$WORK/abcdef.ghi"
  cp "$WORK/abcdef.ghi" "$ORIG/abcdef.ghi"
}

# start_update NAME: starts the program (with the variables in START_ENV),
# chooses entry 1 and answers the questions up to the last chance.
START_ENV=()
start_update() {
  app_start "$WORK" "${START_ENV[@]}"
  wait_menu
  type_line 1
  wait_row 24 "$ARCHIVE_PROMPT$(repeat / 40)"
  answer_update "$1" "$DELETE_SWITCH" "$LIST_SWITCH"
}

# expect_no_question: the update went through without asking.
expect_no_question() {
  wait_until "the menu or the confirmation" at_menu_or_question
  row_is 24 "$MENU_PROMPT" || fail "the confirmation was asked although the archive has new members"
}

# expect_question: the confirmation on row 24, under the "Updating" box.
expect_question() {
  wait_until "the menu or the confirmation" at_menu_or_question
  row_is 24 "$CONFIRM_PROMPT/" || fail "no confirmation asked for an archive without new members"
  assert_eq "$BOX_UPDATING" "$(screen_row 2)" "title box while asking"
}

# finish: back at the menu, redrawn whole over whatever the archiver
# printed; leaves the program and checks what every update must leave: no
# listing file in TMPDIR, the user's abcdef.ghi as it was.
finish() {
  wait_menu
  assert_screen "$(menu_screen)" "the menu after the update"
  type_line ex
  expect_exit 0
  assert_empty_dir "$E2E_TMP" "the temporary folder after the run"
  assert_same_file "$ORIG/abcdef.ghi" "$WORK/abcdef.ghi" "the user's abcdef.ghi"
}

# expect_members PATH MEMBERS: the archive's members, and it tests sound.
expect_members() {
  assert_eq "$2" "$(archive_members "$WORK/$1")" "members of $1"
  archive_ok "$WORK/$1" || fail "$1 does not pass the archiver's test"
}

new_members_case() {
  new_case new
  book BOOK.BRC "${NEW_BOOK[@]}"
  start_update book
  send_keys Enter
  expect_no_question
  finish
  expect_members BOOK.BRC "$NEW_BOOK_AFTER"
}

# confirmation_case ANSWER DELETES
confirmation_case() {
  new_case confirm
  book BOOK.BRC "${OLD_BOOK[@]}"
  start_update book
  send_text x  # any key but Escape goes on
  expect_question
  if [ -n "$1" ]; then
    send_text "$1"
    wait_row 24 "$CONFIRM_PROMPT$1"
  fi
  send_keys Enter
  finish
  if [ "$2" = deletes ]; then
    expect_members BOOK.BRC "$OLD_BOOK_AFTER"
  else
    assert_same_file "$ORIG/BOOK.BRC" "$WORK/BOOK.BRC" "the archive after answer '$1'"
  fi
}

escape_case() {
  new_case escape
  book BOOK.BRC "${NEW_BOOK[@]}"
  start_update book
  send_keys Escape
  wait_menu
  assert_screen "$(menu_screen)" "the menu after Escape"
  finish
  assert_same_file "$ORIG/BOOK.BRC" "$WORK/BOOK.BRC" "the archive after Escape"
}

subfolder_case() {
  new_case subfolder
  book arc/book.brc "${NEW_BOOK[@]}"
  book BOOK.BRC "${NEW_BOOK[@]}"
  start_update arc/book
  send_keys Enter
  expect_no_question
  finish
  expect_members arc/book.brc "$NEW_BOOK_AFTER"
  assert_same_file "$ORIG/BOOK.BRC" "$WORK/BOOK.BRC" "the same-named archive in the current folder"
}

# quoted_name_case FILE: the only archive in the folder, taken with '*'.
quoted_name_case() {
  new_case quoting
  book "$1" "${NEW_BOOK[@]}"
  cp "$WORK/$1" "$WORK/keep.zip"
  cp "$WORK/$1" "$ORIG/keep.zip"
  start_update '*'
  send_keys Enter
  expect_no_question
  finish
  expect_members "$1" "$NEW_BOOK_AFTER"
  assert_same_file "$ORIG/keep.zip" "$WORK/keep.zip" "the other file in the folder"
  local made
  made=$(find "$E2E_DIR" -name x)
  [ -z "$made" ] || fail "the archive's name ran a command: $made"
}

# own_name_case PATH TYPED: an archive whose own name holds BRE and that has
# no new members: the archiver's listing names it, yet the question comes.
own_name_case() {
  new_case ownname
  book "$1" "${OLD_BOOK[@]}"
  start_update "$2"
  send_keys Enter
  expect_question
  type_line n
  finish
  assert_same_file "$ORIG/$1" "$WORK/$1" "the archive after answer 'n'"
}

# *.BRF files in the current folder do not take the place of the pattern.
disk_files_case() {
  new_case diskfiles
  book BOOK.BRC "${NEW_BOOK[@]}"
  echo "on disk" >"$WORK/CH1.BRF"
  echo "old on disk" >"$WORK/OLD.BRF"
  cp "$WORK/CH1.BRF" "$WORK/OLD.BRF" "$ORIG/"
  start_update book
  send_keys Enter
  expect_no_question
  finish
  expect_members BOOK.BRC "$NEW_BOOK_AFTER"
  assert_same_file "$ORIG/CH1.BRF" "$WORK/CH1.BRF" "CH1.BRF on disk"
  assert_same_file "$ORIG/OLD.BRF" "$WORK/OLD.BRF" "OLD.BRF on disk"
}

# missing_archiver_case NAME [VAR=value ...]: the archiver NAME is not
# installed: the shell says so under the "Updating" box, the empty listing
# leads to the question, and even 'y' changes nothing. A NAME with the
# letters lqkxjm shows that the shell's message is not drawn in the
# line-drawing set.
missing_archiver_case() {
  local name=$1
  shift
  START_ENV=("$@")
  new_case missing
  write_settings "$WORK" "$name -A"
  book BOOK.BRC "${NEW_BOOK[@]}"
  start_update book
  send_keys Enter
  expect_question
  local below
  below=$(screen_text | sed -n '4,23p')
  grep -qE -- "$name: (command )?not found" <<<"$below" ||
    fail "no '$name: not found' from the shell under the box"
  type_line y
  finish
  assert_same_file "$ORIG/BOOK.BRC" "$WORK/BOOK.BRC" "the archive"
}

# trap_case KIND: an archive of the old generation only whose listing still
# holds "BRE" where no new member is: in the old members' own names, in
# their folder, in the archive's comment, in the archive's folder with a
# comma in it. The question comes, and after 'n' the archive is unchanged.
trap_case() {
  new_case trap
  local typed=book path=BOOK.BRC
  case $1 in
    old-names) book BOOK.BRC BREAD.BRF TOAST.BRF ;;
    old-folder) book BOOK.BRC BREVANTA/CH1.BRF BREVANTA/CH2.BRF README.TXT ;;
    comment)
      book BOOK.BRC "${OLD_BOOK[@]}"
      printf 'Brevanta books, generation 7\n' | zip -qz "$WORK/BOOK.BRC" ||
        fail "could not set the comment"
      cp -p "$WORK/BOOK.BRC" "$ORIG/BOOK.BRC"
      ;;
    comma-folder)
      path='Brevanta, old/book.brc'
      typed='Brevanta, old/book'
      book "$path" "${OLD_BOOK[@]}"
      ;;
  esac
  start_update "$typed"
  send_keys Enter
  expect_question
  type_line n
  finish
  assert_same_file "$ORIG/$path" "$WORK/$path" "the archive after answer 'n'"
}

# A file named '?.BRC' is no DOS name: the search for '?' passes it over
# and takes A.BRC, which alone is updated; handed to the archiver, '?.BRC'
# would have been a pattern for both.
wildcard_case() {
  new_case wildcard
  book '?.BRC' "${OLD_BOOK[@]}"
  book A.BRC "${NEW_BOOK[@]}"
  start_update '?'
  send_keys Enter
  expect_no_question
  finish
  expect_members A.BRC "$NEW_BOOK_AFTER"
  assert_same_file "$ORIG/?.BRC" "$WORK/?.BRC" "?.BRC"
}

# Ctrl+C while the archiver lists: the whole listing, with its new member,
# is written, then the archiver waits. The break ends the program there:
# no question, no deletion, no listing file left.
break_case() {
  new_case break
  book BOOK.BRC "${NEW_BOOK[@]}"
  local archiver=${ARCHIVE_COMMAND%% *} slow=$E2E_DIR/slow real
  real=$(command -v "$archiver") || fail "no $archiver"
  mkdir -p "$slow"
  cat >"$slow/$archiver" <<SCRIPT
#!/bin/sh
if [ "\$1" = '$LIST_SWITCH' ]; then
  '$real' "\$@"
  printf '\nlisted; waiting\n' >&2  # row 4 stays for the end mark
  exec sleep 60
fi
exec '$real' "\$@"
SCRIPT
  chmod +x "$slow/$archiver"
  write_settings "$WORK" "$slow/$archiver -A"
  start_update book
  send_keys Enter
  wait_screen 'listed; waiting'
  send_keys C-c
  expect_exit 0
  screen_has "$CONFIRM_PROMPT" && fail "the question was asked after the break"
  assert_eq "$BOX_UPDATING" "$(screen_row 2)" "title box at the end"
  assert_empty_dir "$E2E_TMP" "the temporary folder after the run"
  assert_same_file "$ORIG/BOOK.BRC" "$WORK/BOOK.BRC" "the archive after the break"
  assert_same_file "$ORIG/abcdef.ghi" "$WORK/abcdef.ghi" "the user's abcdef.ghi"
}

# run_update_cases: every case above but the missing archiver.
run_update_cases() {
  run_case "new members: every *.BRF member removed, no question" new_members_case
  run_case "no new members, answer N: archive unchanged" confirmation_case N keeps
  run_case "no new members, Enter alone: archive unchanged" confirmation_case '' keeps
  run_case "no new members, answer y: *.BRF members removed" confirmation_case y deletes
  run_case "no new members, answer Y: *.BRF members removed" confirmation_case Y deletes
  run_case "Escape at the last chance: archive unchanged" escape_case
  run_case "archive typed as arc/book, BOOK.BRC in the current folder untouched" subfolder_case
  local name
  for name in 'my book.brc' "it's.brc" '$(touch x).brc' 'a;touch x;b.brc'; do
    run_case "archive named '$name' taken with *" quoted_name_case "$name"
  done
  run_case "archive named BREAKS.BRC: its own name is no new member" own_name_case BREAKS.BRC breaks
  run_case "archive in folder bremen/: its path is no new member" own_name_case bremen/book.brc bremen/book
  run_case "*.BRF files in the current folder are not expanded" disk_files_case
  run_case "only BREAD.BRF and TOAST.BRF: the question, unchanged after n" trap_case old-names
  run_case "old members in BREVANTA/: the question, unchanged after n" trap_case old-folder
  run_case "in folder 'Brevanta, old': the question, unchanged after n" trap_case comma-folder
  run_case "a file named ?.BRC is passed over" wildcard_case
  run_case "Ctrl+C while listing: the program ends, nothing deleted" break_case
}
