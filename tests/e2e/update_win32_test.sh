# The Windows build under Wine: updates through Wine's cmd.exe with a
# recording archiver, a program that keeps every byte of its arguments.
source "$(dirname "$0")/wine_lib.sh"
wine_setup "$@"

SETTINGS=$'Vantry,REC -A,x,y,z\r\n'

# update_folder NAME: a folder with the settings naming REC and BOOK.BRC.
update_folder() {
  local dir
  dir=$(new_folder "$1") || return 1
  printf '%s' "$SETTINGS" >"$dir/VANTRY.DEF"
  : >"$dir/BOOK.BRC"
  echo "$dir"
}

# The listing went to a new file in a folder of its own in Windows'
# temporary folder, and both are gone.
check_listing() {
  local listing
  listing=$(head -1 "$RECORD_LOG.stdout")
  [[ $listing =~ ^(\\\\\?\\)?[Cc]:\\users\\[^\\]+\\Temp\\vantry-[0-9a-f]{8}\\listing\.lst$ ]] ||
    fail "the listing went to '$listing'"
  local file
  file=$(unix_path "$listing")
  [ ! -e "$file" ] || fail "the listing file $file is left"
  [ ! -e "$(dirname "$file")" ] || fail "the listing's folder $(dirname "$file") is left"
}

start_update() {
  wine_start "$1" "${RECORDER_ENV[@]}" VANTRY_SECRET=EXPANDED
  wait_menu
  type_line 1
  wait_row 24 "$ARCHIVE_PROMPT$(repeat / 40)"
}

new_members_case() {
  local dir
  dir=$(update_folder new) || fail "cannot make a folder"
  make_win_recorder "$dir" REC
  start_update "$dir"
  answer_update book -d -v
  send_text x
  wait_menu
  assert_eq "$(printf '%s\n' '[-v] [BOOK.BRC]' '[-d] [BOOK.BRC] [*.BRF]')" "$(recorded_runs)" "the archiver's runs"
  check_listing
  assert_eq console "$(sed -n 2p "$RECORD_LOG.stdout")" "where the deletion's output went"
  assert_eq "BOOK.BRC REC.EXE VANTRY.DEF" "$(ls "$dir" | tr '\n' ' ' | sed 's/ $//')" "the current folder"
  type_line 2
  expect_exit 0
}
run_case "an update with new members: list, then delete without a question" new_members_case

# A process the archiver leaves behind holds the listing open for a while
# after the archiver has ended: the listing and its folder still go.
lingering_case() {
  local dir
  dir=$(update_folder linger) || fail "cannot make a folder"
  make_win_recorder "$dir" REC
  RECORDER_ENV+=(VANTRY_RECORD_LINGER=1500)
  start_update "$dir"
  answer_update book -d -v
  send_text x
  wait_menu
  assert_eq "$(printf '%s\n' '[-v] [BOOK.BRC]' '[-d] [BOOK.BRC] [*.BRF]')" "$(recorded_runs)" "the archiver's runs"
  check_listing
  type_line 2
  expect_exit 0
}
run_case "a listing held open after the archiver ended is still removed" lingering_case

no_new_members_case() {
  local dir answer=$1 runs
  dir=$(update_folder none) || fail "cannot make a folder"
  make_win_recorder "$dir" REC '  CH1.BRF'
  start_update "$dir"
  answer_update book -d -v
  send_keys Enter
  wait_row_starts 24 "$CONFIRM_PROMPT"
  type_line "$answer"
  wait_menu
  runs='[-v] [BOOK.BRC]'
  [ "$answer" = y ] && runs+=$'\n[-d] [BOOK.BRC] [*.BRF]'
  assert_eq "$runs" "$(recorded_runs)" "the archiver's runs after '$answer'"
  check_listing
  type_line ex
  expect_exit 0
}
run_case "no new members, 'y': the deletion after the question" no_new_members_case y
run_case "no new members, 'n': no deletion" no_new_members_case n

# The archive's own name in the listing is no new member, whichever
# separator the archiver writes.
own_name_case() {
  local dir
  dir=$(update_folder own) || fail "cannot make a folder"
  mkdir "$dir/Arc"
  mv "$dir/BOOK.BRC" "$dir/Arc/BREAD.BRC"
  make_win_recorder "$dir" REC 'Listing archive: arc/bread.brc'
  start_update "$dir"
  answer_update 'arc\bread' -d -v
  send_keys Enter
  wait_row_starts 24 "$CONFIRM_PROMPT"
  type_line n
  wait_menu
  assert_eq '[-v] [Arc\BREAD.BRC]' "$(recorded_runs)" "the archiver's runs"
  type_line 2
  expect_exit 0
}
run_case "the archive's own name in the listing is no new member" own_name_case

escape_case() {
  local dir
  dir=$(update_folder escape) || fail "cannot make a folder"
  make_win_recorder "$dir" REC
  start_update "$dir"
  answer_update book -d -v
  send_keys Escape
  wait_menu
  assert_eq "" "$(recorded_runs)" "the archiver's runs after Escape"
  type_line 2
  expect_exit 0
}
run_case "Escape at the last chance: back to the menu, nothing run" escape_case

# The archive's path reaches the archiver exactly, whatever cmd.exe makes
# of its characters, and nothing else runs.
quoting_case() {
  local folder=$1 dir
  dir=$(update_folder quoting) || fail "cannot make a folder"
  mkdir "$dir/$folder"
  mv "$dir/BOOK.BRC" "$dir/$folder/"
  make_win_recorder "$dir" REC
  start_update "$dir"
  answer_update "$folder\\book" -d -v
  send_keys Enter
  wait_menu
  # The folder typed in upper case, named as stored.
  assert_eq "$(printf '%s\n' "[-v] [$folder\\BOOK.BRC]" "[-d] [$folder\\BOOK.BRC] [*.BRF]")" \
    "$(recorded_runs)" "the archiver's runs for '$folder'"
  [ ! -e "$dir/INJ" ] && [ ! -e "$dir/$folder/INJ" ] || fail "a command in the name ran"
  check_listing
  type_line 2
  expect_exit 0
}
for folder in 'my books' 'a&mkdir INJ' 'x^y' 'p%PATH%q' '%VANTRY_SECRET%' '(old) b;c,d=e!' 'a^&(mkdir INJ)'; do
  run_case "the folder '$folder' reaches the archiver exactly" quoting_case "$folder"
done

# Ctrl+C while the archiver lists (a listing with a new member, then a
# wait): the program ends at once, with no question and no deletion.
break_case() {
  local dir
  dir=$(update_folder break) || fail "cannot make a folder"
  make_win_recorder "$dir" REC
  wine_start "$dir" "${RECORDER_ENV[@]}" VANTRY_RECORD_WAIT=-v
  wait_menu
  type_line 1
  wait_row 24 "$ARCHIVE_PROMPT$(repeat / 40)"
  answer_update book -d -v
  send_keys Enter
  wait_screen 'listed; waiting'
  send_keys C-c
  expect_exit 0
  screen_has "$CONFIRM_PROMPT" && fail "the question was asked after the break"
  assert_eq '[-v] [BOOK.BRC]' "$(recorded_runs)" "the archiver's runs"
  check_listing
}
run_case "Ctrl+C while listing: the program ends, nothing deleted" break_case

e2e_finish
