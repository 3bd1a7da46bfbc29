# The safety net of the Windows build under Wine, with 7-Zip's own 7za.exe
# on zip archives made by Info-ZIP zip and read back by unzip outside Wine:
# the backup made new beside whatever stands at NAME.BRC~, a read-only
# archive refused by the dry run as by the real run, and the archive's
# attributes on the file 7-Zip leaves.
#   bash safety_net_win32_test.sh vantry-update.exe record-args-win.exe WINEPREFIX 7za.exe
source "$(dirname "$0")/wine_lib.sh"
wine_setup "$@"
SEVEN_ZA=${4:-}
[ -f "$SEVEN_ZA" ] || { echo "no 7za.exe at '$SEVEN_ZA' (scripts/deps unpacks it)" >&2; exit 2; }
for tool in zip unzip; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done

# shelf_folder NAME: a folder holding 7ZA.EXE and orig/ for copies; sets DIR.
shelf_folder() {
  DIR=$(new_folder "$1") || fail "cannot make a folder"
  cp "$SEVEN_ZA" "$DIR/7ZA.EXE" || fail "cannot copy 7za.exe"
  mkdir "$DIR/orig"
}

# zip_book NAME: DIR/NAME with an old and a new member, a copy in DIR/orig.
zip_book() {
  local members
  members=$(mktemp -d "$E2E_DIR/members.XXXXXX") || fail "cannot make a folder"
  printf 'This is %s.\r\n' CH1.BRF >"$members/CH1.BRF"
  printf 'This is %s.\r\n' CH1.BRE >"$members/CH1.BRE"
  (cd "$members" && zip -q -X "$DIR/$1" CH1.BRF CH1.BRE) || fail "zip could not build $1"
  rm -rf "$members"
  mkdir -p "$(dirname "$DIR/orig/$1")"
  cp "$DIR/$1" "$DIR/orig/$1"
}

members_of() { unzip -Z1 "$DIR/$1" | sort | tr '\n' ' ' | sed 's/ $//'; }

expect_book() {
  assert_eq "$2" "$(members_of "$1")" "the members of $1"
  unzip -tq "$DIR/$1" >/dev/null || fail "unzip finds $1 damaged"
}

# batch_here ARGUMENT...: batch mode with 7za in DIR; its report (no CR)
# in REPORT, its exit status in STATUS.
batch_here() {
  STATUS=0
  (cd "$DIR" && "$WINE_RUN" "$WINEPREFIX" "$BIN" --archiver 7ZA "$@" >out 2>err </dev/null) ||
    STATUS=$?
  REPORT=$(tr -d '\r' <"$DIR/out")
}

# in_wine COMMAND: a cmd.exe command line run in DIR, its output without CR.
in_wine() { (cd "$DIR" && "$WINE_RUN" "$WINEPREFIX" cmd.exe /c "$1" </dev/null | tr -d '\r'); }

# attributes_of NAME: the letters attrib shows for DIR/NAME ("AS").
attributes_of() { in_wine "attrib $1" | sed 's/ *Z:.*//'; }

report_line() { printf "%s\t%s\t%s" "$1" "$2" "$3"; }

expect_no_private_names() {
  [ -z "$(find "$DIR" -name '.*.BRC~.*')" ] || fail "a private name left: $(ls -a "$DIR")"
}

# NAME.BRC~ a link to a file of someone else's, or a folder: the link is
# replaced by a new file holding the archive as it was, its target never
# written; a folder is neither written into nor removed, and the dry run
# says so as the real run does, the archive left whole.
backup_place_case() {
  shelf_folder place
  zip_book LINK.BRC
  zip_book FOLDER.BRC
  zip_book PLAIN.BRC
  printf 'my own notes\r\n' >"$DIR/victim.txt"
  ln -s victim.txt "$DIR/LINK.BRC~"
  mkdir "$DIR/FOLDER.BRC~"
  printf 'inside\r\n' >"$DIR/FOLDER.BRC~/keep.txt"
  local folder_line
  folder_line=$(report_line FOLDER.BRC failed 'cannot write the backup FOLDER.BRC~: path/file access error')
  batch_here --dry-run -b LINK.BRC FOLDER.BRC PLAIN.BRC
  assert_eq 1 "$STATUS" "the dry run's exit status ($(cat "$DIR/err"))"
  assert_eq "$(report_line LINK.BRC would-delete 'new members: would delete 1 old member'
    echo; echo "$folder_line"
    report_line PLAIN.BRC would-delete 'new members: would delete 1 old member'
    echo; report_line '' summary '3 archives: 0 deleted, 2 would-delete, 0 skipped, 1 failed')" \
    "$REPORT" "the dry run's report"
  batch_here -b LINK.BRC FOLDER.BRC PLAIN.BRC
  assert_eq 1 "$STATUS" "the exit status ($(cat "$DIR/err"))"
  assert_eq "$(report_line LINK.BRC deleted 'new members: deleted 1 old member'
    echo; echo "$folder_line"
    report_line PLAIN.BRC deleted 'new members: deleted 1 old member'
    echo; report_line '' summary '3 archives: 2 deleted, 0 would-delete, 0 skipped, 1 failed')" \
    "$REPORT" "the report"
  assert_eq 'my own notes' "$(tr -d '\r' <"$DIR/victim.txt")" "the link's target"
  [ ! -L "$DIR/LINK.BRC~" ] || fail "LINK.BRC~ is still a link"
  local name
  for name in LINK PLAIN; do
    expect_book "$name.BRC" CH1.BRE
    # 7-Zip writes a new file: a second name made as the backup keeps the
    # old content.
    assert_same_file "$DIR/orig/$name.BRC" "$DIR/$name.BRC~" "the backup of $name.BRC"
  done
  expect_book FOLDER.BRC "CH1.BRE CH1.BRF"
  assert_eq 'inside' "$(tr -d '\r' <"$DIR/FOLDER.BRC~/keep.txt")" "the file in FOLDER.BRC~"
  expect_no_private_names
}
run_case "a backup beside a NAME.BRC~ that is a link or a folder" backup_place_case

# A read-only archive: the dry run promises nothing the real run cannot
# keep, and neither touches it.
read_only_case() {
  shelf_folder readonly
  zip_book LOCKED.BRC
  zip_book OPEN.BRC
  in_wine "attrib +r LOCKED.BRC" >/dev/null
  assert_eq "A    R" "$(attributes_of LOCKED.BRC)" "LOCKED.BRC's attributes"
  local locked_line outcome detail args
  locked_line=$(report_line LOCKED.BRC failed 'cannot write the archive LOCKED.BRC: path/file access error')
  for args in "--dry-run -b" "-b"; do
    batch_here $args LOCKED.BRC OPEN.BRC
    assert_eq 1 "$STATUS" "the exit status of '$args' ($(cat "$DIR/err"))"
    outcome=deleted detail='new members: deleted 1 old member'
    [[ $args == --dry-run* ]] && outcome=would-delete detail='new members: would delete 1 old member'
    [[ $REPORT == "$locked_line"$'\n'"$(report_line OPEN.BRC "$outcome" "$detail")"$'\n'* ]] ||
      fail "the report of '$args': $REPORT"
    expect_book LOCKED.BRC "CH1.BRE CH1.BRF"
    assert_same_file "$DIR/orig/LOCKED.BRC" "$DIR/LOCKED.BRC" "LOCKED.BRC"
    [ ! -e "$DIR/LOCKED.BRC~" ] || fail "a backup of the archive left alone"
  done
  expect_book OPEN.BRC CH1.BRE
  expect_no_private_names
}
run_case "a read-only archive fails in the dry run as in the real run" read_only_case

# 7-Zip writes the archive anew with attributes of its own: the run puts
# the archive's back, and the backup has them too.
attributes_case() {
  shelf_folder attributes
  zip_book SYSTEM.BRC
  in_wine "attrib +s SYSTEM.BRC" >/dev/null
  assert_eq "AS" "$(attributes_of SYSTEM.BRC)" "SYSTEM.BRC's attributes before"
  batch_here -b SYSTEM.BRC
  assert_eq 0 "$STATUS" "the exit status ($(cat "$DIR/err"))"
  [[ $REPORT == "$(report_line SYSTEM.BRC deleted 'new members: deleted 1 old member')"$'\n'* ]] ||
    fail "the report: $REPORT"
  expect_book SYSTEM.BRC CH1.BRE
  assert_eq "AS" "$(attributes_of SYSTEM.BRC)" "SYSTEM.BRC's attributes after"
  assert_eq "AS" "$(attributes_of SYSTEM.BRC~)" "the backup's attributes"
  assert_same_file "$DIR/orig/SYSTEM.BRC" "$DIR/SYSTEM.BRC~" "the backup"
}
run_case "the archive's attributes come back on the file 7-Zip leaves" attributes_case

# A Unix link to an archive elsewhere, which Wine shows as the file itself:
# 7-Zip is handed the file it leads to, the link stays, and the backup is
# beside the file. An archive with a second name: that name keeps the old
# content and says so, and the backup is a copy of its own.
other_names_case() {
  shelf_folder names
  mkdir "$DIR/store" "$DIR/shelf"
  zip_book store/S.BRC
  ln -s ../store/S.BRC "$DIR/shelf/S.BRC"
  zip_book shelf/H.BRC
  ln "$DIR/shelf/H.BRC" "$DIR/shelf/H2.BRC"
  batch_here -b 'shelf\S.BRC' 'shelf\H.BRC'
  assert_eq 0 "$STATUS" "the exit status ($(cat "$DIR/err"))"
  assert_eq "$(report_line 'shelf\S.BRC' deleted 'new members: deleted 1 old member'
    echo; report_line 'shelf\H.BRC' deleted 'new members: deleted 1 old member; its 1 other name keeps the old content'
    echo; report_line '' summary '2 archives: 2 deleted, 0 would-delete, 0 skipped, 0 failed')" \
    "$REPORT" "the report"
  [ -L "$DIR/shelf/S.BRC" ] || fail "shelf/S.BRC is no longer a link"
  expect_book store/S.BRC CH1.BRE
  assert_same_file "$DIR/orig/store/S.BRC" "$DIR/store/S.BRC~" "the backup beside the file"
  [ ! -e "$DIR/shelf/S.BRC~" ] || fail "a backup beside the link"
  expect_book shelf/H.BRC CH1.BRE
  expect_book shelf/H2.BRC "CH1.BRE CH1.BRF"
  assert_same_file "$DIR/orig/shelf/H.BRC" "$DIR/shelf/H.BRC~" "the backup of H.BRC"
  [ "$(stat -c %h "$DIR/shelf/H.BRC~")" = 1 ] || fail "the backup of H.BRC is a name of another file"
  expect_no_private_names
}
run_case "a linked archive and one with a second name under 7-Zip" other_names_case

e2e_finish
