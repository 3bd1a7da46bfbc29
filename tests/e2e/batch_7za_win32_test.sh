# Batch mode of the Windows build under Wine with 7-Zip's own 7za.exe on
# zip archives made by Info-ZIP zip and read back by unzip outside Wine:
# several jobs at once, the lock beside the archive, the backup's suffix,
# names beyond the ANSI code page, lists in the encodings Windows writes,
# Ctrl+C during a deletion; and interactively a switch with a stray quote.
#   bash batch_7za_win32_test.sh vantry-update.exe record-args-win.exe WINEPREFIX 7za.exe
source "$(dirname "$0")/wine_lib.sh"
wine_setup "$@"
seven_za_setup "${4:-}"

# seven_za_folder NAME: a folder holding 7ZA.EXE; sets DIR.
seven_za_folder() {
  DIR=$(new_folder "$1") || fail "cannot make a folder"
  cp "$SEVEN_ZA" "$DIR/7ZA.EXE" || fail "cannot copy 7za.exe"
}

# batch_run ARGUMENT...: batch mode with 7za in DIR, through cmd.exe with
# TMP and TEMP set to DIR/tmp (Wine sets its own for a program started
# from outside it), its report (no CR) in REPORT, its exit status in
# STATUS.
batch_run() {
  mkdir -p "$DIR/tmp"
  local temp
  temp=$(winepath_of "$DIR/tmp")
  STATUS=0
  (cd "$DIR" && "$WINE_RUN" "$WINEPREFIX" cmd.exe /c \
    "set TMP=$temp&& set TEMP=$temp&& $(winepath_of "$BIN") --archiver 7ZA $*" \
    >out 2>err </dev/null) || STATUS=$?
  REPORT=$(tr -d '\r' <"$DIR/out")
}

# batch_here ARGUMENT...: batch mode with 7za in DIR, started by Wine
# itself, so that each argument reaches it as it is; as batch_run.
batch_here() {
  STATUS=0
  (cd "$DIR" && "$WINE_RUN" "$WINEPREFIX" "$BIN" --archiver 7ZA "$@" >out 2>err </dev/null) ||
    STATUS=$?
  REPORT=$(tr -d '\r' <"$DIR/out")
}

# report_line PATH OUTCOME DETAIL: one line of the report.
report_line() { printf "%s\t%s\t%s" "$1" "$2" "$3"; }

expect_temp_empty() {
  [ -z "$(ls -A "$DIR/tmp")" ] || fail "left in %TMP%: $(ls -A "$DIR/tmp")"
}

# Four jobs at once over a shelf, twice: every archive reported once, one
# summary, status 0, no listing left, no lock left.
jobs_case() {
  seven_za_folder jobs
  local i
  for i in $(seq 10 49); do zip_book "shelf/B$i.BRC" CH1.BRF CH1.BRE; done
  local outcome detail summary
  for outcome in deleted skipped; do
    batch_run -j 4 shelf
    assert_eq 0 "$STATUS" "the exit status ($(grep -v "deleted\|skipped" "$DIR/out"; tail -5 "$DIR/err"))"
    detail='new members: deleted 1 old member' summary='40 deleted, 0 would-delete, 0 skipped'
    [ "$outcome" = skipped ] && detail='new members: no old members to delete' summary='0 deleted, 0 would-delete, 40 skipped'
    assert_eq "$(for i in $(seq 10 49); do report_line "shelf\\B$i.BRC" "$outcome" "$detail"; echo; done
      report_line '' summary "40 archives: $summary, 0 failed")" "$REPORT" "the report"
    expect_temp_empty
    [ -z "$(ls "$DIR/shelf" | grep -v '^B[0-9]*\.BRC$')" ] || fail "the shelf holds: $(ls "$DIR/shelf")"
  done
  for i in 10 29 49; do expect_book "shelf/B$i.BRC" CH1.BRE; done
}
run_case "-j 4 over a shelf twice: every archive, one summary, nothing left" jobs_case

# A file of the user's where the lock would go is neither taken nor
# deleted, by a dry run either: that archive fails, the others go on.
user_lock_case() {
  seven_za_folder lock
  zip_book BOOK.BRC CH1.BRF CH1.BRE
  zip_book PAGE.BRC CH1.BRF CH1.BRE
  printf 'my own notes\r\n' >"$DIR/BOOK.BRC.lock"
  local args outcome
  for args in "--dry-run BOOK.BRC PAGE.BRC" "BOOK.BRC PAGE.BRC"; do
    batch_here $args
    assert_eq 1 "$STATUS" "the exit status ($(cat "$DIR/err"))"
    [[ $REPORT == *$'BOOK.BRC\tfailed\tcannot lock the archive: '*'BOOK.BRC.lock is there and is not a lock of a run at work: it is left as it is'* ]] ||
      fail "the report: $REPORT"
    outcome=would-delete
    [[ $args == --dry-run* ]] || outcome=deleted
    [[ $REPORT == *$'PAGE.BRC\t'"$outcome"* ]] || fail "the report: $REPORT"
    assert_eq 'my own notes' "$(tr -d '\r' <"$DIR/BOOK.BRC.lock")" "the user's BOOK.BRC.lock"
  done
  expect_book BOOK.BRC "CH1.BRE CH1.BRF"
  expect_book PAGE.BRC CH1.BRE
  [ ! -e "$DIR/PAGE.BRC.lock" ] || fail "the lock of PAGE.BRC is left"
}
run_case "a BOOK.BRC.lock of the user's is kept through a run" user_lock_case

# Suffixes Windows would read as the archive itself: refused before
# anything runs, the archive whole and alone.
bad_suffix_case() {
  seven_za_folder suffix
  zip_book BOOK.BRC CH1.BRF CH1.BRE
  local suffix
  for suffix in . .. ' ' '. ' '~.' '::$DATA' ':old'; do
    batch_here -b "--suffix=$suffix" BOOK.BRC
    assert_eq 2 "$STATUS" "the exit status for '$suffix' ($(cat "$DIR/err"))"
    grep -qF "a --suffix may not hold ':' nor end in a dot or a space" "$DIR/err" ||
      fail "standard error for '$suffix': $(cat "$DIR/err")"
    expect_book BOOK.BRC "CH1.BRE CH1.BRF"
    assert_eq "7ZA.EXE BOOK.BRC err out" "$(ls "$DIR" | tr '\n' ' ' | sed 's/ $//')" \
      "the folder after '$suffix'"
  done
}
run_case "each suffix Windows drops or reinterprets is refused, the archive kept" bad_suffix_case

# 7-Zip reads its command line as UTF-16: a name outside the ANSI code
# page reaches it exactly, given and found in a folder.
omega_case() {
  seven_za_folder omega
  zip_book shelf/Ωmega.BRC CH1.BRF CH1.BRE
  zip_book shelf/Omega.BRC CH1.BRF CH1.BRE
  zip_book 'Ωmega 日本.BRC' CH1.BRF CH1.BRE
  batch_here shelf 'Ωmega 日本.BRC'
  assert_eq 0 "$STATUS" "the exit status ($(cat "$DIR/err"))"
  assert_eq "$(report_line 'shelf\Omega.BRC' deleted 'new members: deleted 1 old member'
    echo; report_line 'shelf\Ωmega.BRC' deleted 'new members: deleted 1 old member'
    echo; report_line 'Ωmega 日本.BRC' deleted 'new members: deleted 1 old member'
    echo; report_line '' summary '3 archives: 3 deleted, 0 would-delete, 0 skipped, 0 failed')" \
    "$REPORT" "the report"
  for book in shelf/Ωmega.BRC shelf/Omega.BRC 'Ωmega 日本.BRC'; do expect_book "$book" CH1.BRE; done
}
run_case "Ωmega.BRC updated by 7-Zip" omega_case

# More old members than a command line takes go in a list file, in UTF-8
# as 7-Zip is told: é1.BRF among them; a few go as arguments, read from
# its UTF-8 listing and handed over in UTF-16.
seventy_case() {
  seven_za_folder seventy
  local i names=(CH1.BRE README.TXT é1.BRF)
  for i in $(seq 2 70); do names+=("PART$i.BRF"); done
  zip_book BOOK.BRC "${names[@]}"
  zip_book FEW.BRC CH1.BRE é1.BRF ñ2.BRF
  batch_run BOOK.BRC FEW.BRC
  assert_eq 0 "$STATUS" "the exit status ($(cat "$DIR/err"))"
  assert_eq "$(report_line BOOK.BRC deleted 'new members: deleted 70 old members'
    echo; report_line FEW.BRC deleted 'new members: deleted 2 old members'
    echo; report_line '' summary '2 archives: 2 deleted, 0 would-delete, 0 skipped, 0 failed')" \
    "$REPORT" "the report"
  expect_book BOOK.BRC "CH1.BRE README.TXT"
  expect_book FEW.BRC CH1.BRE
  expect_temp_empty
}
run_case "70 old members, one of them é1.BRF, through a list file" seventy_case

# Lists as Windows writes them: UTF-16 with its mark (PowerShell 5.1's >),
# UTF-8 with its mark (Notepad); a NUL inside a line fails that line whole.
files_from_case() {
  seven_za_folder list
  zip_book shelf/café.BRC CH1.BRF CH1.BRE
  zip_book shelf/Ωmega.BRC CH1.BRF CH1.BRE
  zip_book shelf/PAGE.BRC CH1.BRF CH1.BRE
  printf 'shelf\\café.BRC\r\nshelf\\PAGE.BRC\0x\r\nshelf\\Ωmega.BRC\r\n' |
    iconv -f UTF-8 -t UTF-16LE | { printf '\xFF\xFE'; cat; } >"$DIR/utf16.txt"
  printf '\xEF\xBB\xBFshelf\\Ωmega.BRC\r\nshelf\\café.BRC\r\n' >"$DIR/utf8.txt"
  local expected
  expected=$(report_line 'shelf\café.BRC' would-delete 'new members: would delete 1 old member'
    echo; report_line 'shelf\PAGE.BRC' failed 'the line holds a NUL byte, which no path holds: left alone' |
      sed 's/\t/\\x00x\t/'
    echo; report_line 'shelf\Ωmega.BRC' would-delete 'new members: would delete 1 old member'
    echo; report_line '' summary '3 archives: 0 deleted, 2 would-delete, 0 skipped, 1 failed')
  batch_here --dry-run --files-from utf16.txt
  assert_eq 1 "$STATUS" "the exit status ($(cat "$DIR/err"))"
  assert_eq "$expected" "$REPORT" "the report of the UTF-16 list"
  batch_here --files-from utf8.txt
  assert_eq 0 "$STATUS" "the exit status ($(cat "$DIR/err"))"
  assert_eq "$(report_line 'shelf\Ωmega.BRC' deleted 'new members: deleted 1 old member'
    echo; report_line 'shelf\café.BRC' deleted 'new members: deleted 1 old member'
    echo; report_line '' summary '2 archives: 2 deleted, 0 would-delete, 0 skipped, 0 failed')" \
    "$REPORT" "the report of the UTF-8 list"
  expect_book shelf/PAGE.BRC "CH1.BRE CH1.BRF"
}
run_case "--files-from in UTF-16 and in UTF-8 with a byte order mark" files_from_case

# Ctrl+C while 7-Zip writes the new archive: it has the Ctrl+C too, stops
# and removes its BOOK.BRC.tmp; the archive is whole, the run interrupted.
ctrl_c_case() {
  seven_za_folder ctrlc
  mkdir "$DIR/members"
  head -c 300000000 /dev/urandom >"$DIR/members/DATA.BIN"
  printf x >"$DIR/members/CH1.BRF"
  printf y >"$DIR/members/CH1.BRE"
  (cd "$DIR/members" && zip -q -0 ../BOOK.BRC DATA.BIN CH1.BRF CH1.BRE) || fail "zip failed"
  rm -rf "$DIR/members"
  app_start "$DIR" -- bash -c '"$0" "$1" "$2" --archiver 7ZA BOOK.BRC >out 2>err' \
    "$WINE_RUN" "$WINEPREFIX" "$BIN"
  tmp_or_end() { [ -e "$DIR/BOOK.BRC.tmp" ] || exited; }
  E2E_TIMEOUT=60 wait_until "7-Zip's BOOK.BRC.tmp" tmp_or_end
  ! exited || fail "the run ended before 7-Zip wrote BOOK.BRC.tmp: $(cat "$DIR/out" "$DIR/err")"
  send_keys C-c
  E2E_TIMEOUT=30 wait_exit
  assert_eq 130 "$STATUS" "the exit status"
  assert_eq "$(report_line BOOK.BRC interrupted 'interrupted by Ctrl+C during the deletion'
    echo; report_line '' summary '1 archive: 0 deleted, 0 would-delete, 0 skipped, 0 failed, 1 interrupted, 0 not started')" \
    "$(tr -d '\r' <"$DIR/out")" "the report"
  expect_book BOOK.BRC "CH1.BRE CH1.BRF DATA.BIN"
  assert_eq "7ZA.EXE BOOK.BRC err out" "$(ls "$DIR" | tr '\n' ' ' | sed 's/ $//')" "the folder"
}
run_case "Ctrl+C during a slow deletion: no .tmp left" ctrl_c_case

# Interactively, a list switch with a stray quote would pair with the
# quote that opens the archive's name, and cmd.exe would run the rest of
# the name: it is asked again, as an empty one is.
stray_quote_case() {
  seven_za_folder quote
  printf 'Vantry\r\n7ZA a\r\nx\r\ny\r\nz\r\n' >"$DIR/VANTRY.DEF"
  local name='X & mkdir PWNED & Y.BRC'
  zip_book "$name" CH1.BRF CH1.BRE
  wine_start "$DIR"
  wait_menu
  type_line 1
  wait_row 24 "$ARCHIVE_PROMPT$(repeat / 40)"
  type_line "$name"
  wait_row_starts 24 "$DELETE_PROMPT"
  type_line d
  wait_row 24 "$LIST_PROMPT$(repeat / 10)"
  type_line 'l"'
  wait_row 24 "$LIST_PROMPT$(repeat / 10)"
  type_line l
  wait_row 24 "$LAST_CHANCE"
  send_keys Enter
  wait_menu
  type_line 2
  expect_exit 0
  [ ! -e "$DIR/PWNED" ] || fail "cmd.exe ran a part of the name"
  expect_book "$name" CH1.BRE
}
run_case "a stray quote in a typed switch is asked again, nothing of the name run" stray_quote_case

e2e_finish
