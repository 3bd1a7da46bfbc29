# The Windows build under Wine against a real archiver: 7-Zip's own Windows
# program 7za.exe, through Wine's cmd.exe, on zip archives made by Info-ZIP
# zip and read back by unzip outside Wine.
#   bash update_7za_win32_test.sh vantry-update.exe record-args-win.exe WINEPREFIX 7za.exe
source "$(dirname "$0")/wine_lib.sh"
wine_setup "$@"
seven_za_setup "${4:-}"

# A name with everything cmd.exe would obey: spaces, & ^ % ! and brackets.
HOSTILE='a&b ^c %PATH% !OS! (old)'

# seven_za_folder NAME: a folder holding 7ZA.EXE and a VANTRY.DEF naming it;
# sets DIR.
seven_za_folder() {
  DIR=$(new_folder "$1") || fail "cannot make a folder"
  cp "$SEVEN_ZA" "$DIR/7ZA.EXE" || fail "cannot copy 7za.exe"
  printf 'Vantry\r\n7ZA a\r\nx\r\ny\r\nz\r\n' >"$DIR/VANTRY.DEF"
}

# update PATH: an interactive update of PATH with 7-Zip's d and l, up to
# the key after the last chance.
update() {
  wine_start "$DIR"
  wait_menu
  type_line 1
  wait_row 24 "$ARCHIVE_PROMPT$(repeat / 40)"
  answer_update "$1" d l
  send_keys Enter
}

new_members_case() {
  seven_za_folder new
  zip_book BOOK.BRC CH1.BRF CH2.BRF CH1.BRE README.TXT
  update book
  wait_menu
  expect_book BOOK.BRC "CH1.BRE README.TXT"
  type_line 2
  expect_exit 0
}
run_case "new members: 7za deletes every *.BRF without a question" new_members_case

# confirmation_case ANSWER MEMBERS-AFTER
confirmation_case() {
  seven_za_folder confirm
  zip_book BOOK.BRC CH1.BRF CH2.BRF README.TXT
  update book
  wait_row_starts 24 "$CONFIRM_PROMPT"
  type_line "$1"
  wait_menu
  expect_book BOOK.BRC "$2"
  type_line 2
  expect_exit 0
}
run_case "no new members, 'y': 7za deletes after the question" confirmation_case y README.TXT
run_case "no new members, 'n': the archive stays whole" confirmation_case n "CH1.BRF CH2.BRF README.TXT"

# The archive in a folder whose name cmd.exe would obey reaches 7za
# exactly: that archive loses its old members, the same-named one in the
# current folder keeps them, and nothing the name says runs.
hostile_name_case() {
  seven_za_folder hostile
  zip_book "$HOSTILE/BOOK.BRC" CH1.BRF CH1.BRE
  zip_book BOOK.BRC CH1.BRF CH1.BRE
  update "$HOSTILE\\book"
  wait_menu
  expect_book "$HOSTILE/BOOK.BRC" CH1.BRE
  expect_book BOOK.BRC "CH1.BRE CH1.BRF"
  assert_eq "7ZA.EXE BOOK.BRC VANTRY.DEF $HOSTILE" "$(ls "$DIR" | tr '\n' ' ' | sed 's/ $//')" \
    "the current folder"
  type_line 2
  expect_exit 0
}
run_case "a folder named '$HOSTILE' reaches 7za exactly" hostile_name_case

# Batch mode over a folder: the archive with new members loses its old
# ones, the other is skipped, and the report says so.
batch_case() {
  seven_za_folder batch
  zip_book "shelf/BOOK.BRC" CH1.BRF CH1.BRE README.TXT
  zip_book "shelf/OLD.BRC" CH1.BRF README.TXT
  local status=0 report
  (cd "$DIR" && "$WINE_RUN" "$WINEPREFIX" "$BIN" --archiver 7ZA shelf >out 2>err </dev/null) ||
    status=$?
  assert_eq 0 "$status" "the exit status ($(cat "$DIR/err"))"
  report=$(tr -d '\r' <"$DIR/out")
  assert_eq "$(printf '%s\t%s\t%s\n' 'shelf\BOOK.BRC' deleted 'new members: deleted 1 old member' \
    'shelf\OLD.BRC' skipped 'no new members: skipped' \
    '' summary '2 archives: 1 deleted, 0 would-delete, 1 skipped, 0 failed')" "$report" "the report"
  expect_book shelf/BOOK.BRC "CH1.BRE README.TXT"
  expect_book shelf/OLD.BRC "CH1.BRF README.TXT"
}
run_case "batch mode over a folder with 7za" batch_case

# More old members than a command line takes: 7za reads their names from a
# list file in the program's temporary folder.
many_old_case() {
  seven_za_folder many
  local i names=(CH1.BRE README.TXT)
  for i in $(seq 1 70); do names+=("PART$i.BRF"); done
  zip_book BOOK.BRC "${names[@]}"
  local status=0
  (cd "$DIR" && "$WINE_RUN" "$WINEPREFIX" "$BIN" --archiver 7ZA BOOK.BRC >out 2>err </dev/null) ||
    status=$?
  assert_eq 0 "$status" "the exit status ($(cat "$DIR/err"))"
  assert_eq "$(printf '%s\t%s\t%s\n' BOOK.BRC deleted 'new members: deleted 70 old members' \
    '' summary '1 archive: 1 deleted, 0 would-delete, 0 skipped, 0 failed')" \
    "$(tr -d '\r' <"$DIR/out")" "the report"
  expect_book BOOK.BRC "CH1.BRE README.TXT"
}
run_case "batch mode: many old members through a list file for 7za" many_old_case

# batch_run ARGUMENT...: batch mode with 7za in DIR, its report (UTF-8, no
# CR) in REPORT, its exit status in STATUS.
batch_run() {
  STATUS=0
  (cd "$DIR" && LANG=C.UTF-8 LC_ALL=C.UTF-8 "$WINE_RUN" "$WINEPREFIX" "$BIN" --archiver 7ZA "$@" \
    >out 2>err </dev/null) || STATUS=$?
  REPORT=$(tr -d '\r' <"$DIR/out")
}

# report_line PATH OUTCOME DETAIL: one line of the report, the path's
# backslashes as they are.
report_line() { printf '%s\t%s\t%s' "$1" "$2" "$3"; }

LACKS='cannot be handed to the archiver as it is: the name holds'

# Names the ANSI code page (1252) lacks, on the command line: each reaches
# the program exactly, as the report shows it in UTF-8, and 7-Zip, which
# reads its command line as UTF-16, exactly too ("Omega.BRC", which a
# narrow archiver would get for "\u03A9mega.BRC", is left alone). An
# archiver not known to read UTF-16 is not handed such a name.
code_page_case() {
  seven_za_folder codepage
  local book
  for book in café.BRC Ωmega.BRC Omega.BRC 日本.BRC; do zip_book "shelf/$book" CH1.BRF CH1.BRE; done
  batch_run 'shelf\café.BRC' 'shelf\Ωmega.BRC' 'shelf\日本.BRC'
  assert_eq 0 "$STATUS" "the exit status ($(cat "$DIR/err"))"
  assert_eq "$(report_line 'shelf\café.BRC' deleted 'new members: deleted 1 old member'
    echo; report_line 'shelf\Ωmega.BRC' deleted 'new members: deleted 1 old member'
    echo; report_line 'shelf\日本.BRC' deleted 'new members: deleted 1 old member'
    echo; report_line '' summary '3 archives: 3 deleted, 0 would-delete, 0 skipped, 0 failed')" \
    "$REPORT" "the report"
  for book in café.BRC Ωmega.BRC 日本.BRC; do expect_book "shelf/$book" CH1.BRE; done
  expect_book shelf/Omega.BRC "CH1.BRE CH1.BRF"
  cp "$WIN_RECORDER" "$DIR/REC.EXE" || fail "cannot copy the recorder"
  STATUS=0
  (cd "$DIR" && "$WINE_RUN" "$WINEPREFIX" "$BIN" --archiver REC --list-switch -v \
    --delete-switch -d 'shelf\Ωmega.BRC' >out 2>err </dev/null) || STATUS=$?
  assert_eq 1 "$STATUS" "the exit status with REC ($(cat "$DIR/err"))"
  assert_eq "$(report_line 'shelf\Ωmega.BRC' failed "$LACKS U+03A9, which the ANSI code page (1252) lacks"
    echo; report_line '' summary '1 archive: 0 deleted, 0 would-delete, 0 skipped, 1 failed')" \
    "$(tr -d '\r' <"$DIR/out")" "the report with REC"
}
run_case "names beyond the ANSI code page reach 7-Zip exactly, not a narrow archiver" code_page_case

# A list of names (--files-from) is read as UTF-8.
files_from_case() {
  seven_za_folder list
  zip_book shelf/café.BRC CH1.BRF CH1.BRE
  zip_book shelf/Ωmega.BRC CH1.BRF CH1.BRE
  printf 'shelf\\café.BRC\r\nshelf\\Ωmega.BRC\r\n' >"$DIR/list.txt"
  batch_run --dry-run --files-from list.txt
  assert_eq "$(report_line 'shelf\café.BRC' would-delete 'new members: would delete 1 old member'
    echo; report_line 'shelf\Ωmega.BRC' would-delete 'new members: would delete 1 old member'
    echo; report_line '' summary '2 archives: 0 deleted, 2 would-delete, 0 skipped, 0 failed')" \
    "$REPORT" "the report"
}
run_case "a list of names is read as UTF-8" files_from_case

# A double quote in a name (Wine allows one) fails that archive: the
# quote would be lost on the way and "AB.BRC" changed instead.
quote_case() {
  seven_za_folder quote
  zip_book 'shelf/A"B.BRC' CH1.BRF CH1.BRE
  zip_book shelf/AB.BRC CH1.BRF CH1.BRE
  batch_run shelf
  assert_eq 1 "$STATUS" "the exit status ($(cat "$DIR/err"))"
  assert_eq "$(report_line 'shelf\A"B.BRC' failed "$LACKS a double quote"
    echo; report_line 'shelf\AB.BRC' deleted 'new members: deleted 1 old member'
    echo; report_line '' summary '2 archives: 1 deleted, 0 would-delete, 0 skipped, 1 failed')" \
    "$REPORT" "the report"
  expect_book 'shelf/A"B.BRC' "CH1.BRE CH1.BRF"
  expect_book shelf/AB.BRC CH1.BRE
}
run_case "a double quote in a name fails that archive alone" quote_case

# On a console the report is the console's own characters, not bytes read
# in its code page.
console_report_case() {
  seven_za_folder console
  zip_book shelf/Ωmega.BRC CH1.BRF CH1.BRE
  app_start "$DIR" -- "$WINE_RUN" "$WINEPREFIX" "$BIN" --archiver 7ZA --dry-run 'shelf\Ωmega.BRC'
  wait_exit
  assert_eq 0 "$STATUS" "the exit status"
  screen_text | grep -qF 'shelf\Ωmega.BRC' || fail "the console shows: $(screen_text)"
}
run_case "a report on the console shows the names as they are" console_report_case

# Interactively, a name the ANSI code page has only as a look-alike (a
# fullwidth quote, which a narrow archiver gets as '"': -TT calc would be
# its options) ends the program with error 64 before anything runs.
lookalike_case() {
  seven_za_folder lookalike
  local name='A＂ -TT calc -T ＂.BRC'
  zip_book "$name" CH1.BRF CH2.BRF
  update 'a*'
  wait_screen 'Error 64 at pgm-ctr: 401'
  expect_exit 64
  screen_has "vantry-update: error 64: the archive $name cannot be handed to" ||
    fail "no words below the report: $(screen_text)"
  expect_book "$name" "CH1.BRF CH2.BRF"
}
run_case "interactively, a look-alike quote in a name is error 64, nothing run" lookalike_case

# Traps: members CH1.BR<E circumflex> and B<R caron>EZEN.TXT, which a
# listing in the console's code page shows as CH1.BRE and BREZEN.TXT (Wine's
# does); a member BOOK.BRF with BOOK.BRF/BRENEW.TXT
# below it, which 7za's deletion of BOOK.BRF takes too. Interactively the
# question comes and 'n' keeps the archive; batch mode skips or fails it.
trap_win_case() {
  seven_za_folder trap
  python3 - "$DIR/BOOK.BRC" "$1" <<'PY' || fail "could not write the archive"
import os, sys, zipfile
names = {"look-alike": ["CH1.BRF", "CH2.BRF", "CH1.BR\u00ca", "B\u0158EZEN.TXT"],
         "file-and-folder": ["CH1.BRF", "BOOK.BRF", "BOOK.BRF/BRENEW.TXT"]}[sys.argv[2]]
private = sys.argv[1] + ".new"
fd = os.open(private, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o644)
with os.fdopen(fd, "wb") as file, zipfile.ZipFile(file, "w") as archive:
    for name in names:
        archive.writestr(name, "This is %s.\r\n" % name)
os.rename(private, sys.argv[1])
PY
  cp "$DIR/BOOK.BRC" "$DIR/../before.brc"
  update book
  wait_row_starts 24 "$CONFIRM_PROMPT"
  type_line n
  wait_menu
  assert_same_file "$DIR/../before.brc" "$DIR/BOOK.BRC" "the archive after 'n'"
  type_line 2
  expect_exit 0
  local report
  (cd "$DIR" && "$WINE_RUN" "$WINEPREFIX" "$BIN" --archiver 7ZA BOOK.BRC >out 2>err </dev/null)
  report=$(tr -d '\r' <"$DIR/out" | head -1 | cut -f2)
  [[ $report == skipped || $report == failed ]] || fail "batch mode: $(cat "$DIR/out")"
  assert_same_file "$DIR/../before.brc" "$DIR/BOOK.BRC" "the archive after batch mode"
}
run_case "a look-alike of BRE: asked, skipped, unchanged" trap_win_case look-alike
run_case "BOOK.BRF with a new member below it: asked, failed, unchanged" trap_win_case file-and-folder

# --restore after a --backup run, with no mark to read here: 7-Zip's
# listings of the zip archives tell. One left as the run left it goes
# back; one with a member added since is refused and keeps its backup.
restore_case() {
  seven_za_folder restore
  zip_book BOOK.BRC CH1.BRF CH1.BRE README.TXT
  zip_book ADDED.BRC CH1.BRF CH1.BRE README.TXT
  cp "$DIR/BOOK.BRC" "$DIR/../before.brc"
  batch_run -b BOOK.BRC ADDED.BRC
  assert_eq 0 "$STATUS" "the run's exit status ($(cat "$DIR/err"))"
  echo later >"$DIR/LATER.TXT"
  (cd "$DIR" && zip -q ADDED.BRC LATER.TXT) || fail "zip"
  cp "$DIR/ADDED.BRC" "$DIR/../added.brc"
  batch_run --restore BOOK.BRC ADDED.BRC
  assert_eq 1 "$STATUS" "the restore's exit status ($(cat "$DIR/err"))"
  assert_eq "$(printf '%s\t%s\t%s\n' BOOK.BRC restored 'put back from BOOK.BRC~' \
    ADDED.BRC failed 'the archive changed after the run that made ADDED.BRC~ (LATER.TXT added): left alone' \
    '' summary '2 archives: 1 restored, 0 skipped, 1 failed')" "$REPORT" "the report"
  assert_same_file "$DIR/../before.brc" "$DIR/BOOK.BRC" "BOOK.BRC put back"
  [ ! -e "$DIR/BOOK.BRC~" ] || fail "BOOK.BRC~ is still there"
  assert_same_file "$DIR/../added.brc" "$DIR/ADDED.BRC" "ADDED.BRC"
  expect_book ADDED.BRC~ "CH1.BRE CH1.BRF README.TXT"
}
run_case "--restore by 7za's listings: one put back, one changed since refused" restore_case

e2e_finish
