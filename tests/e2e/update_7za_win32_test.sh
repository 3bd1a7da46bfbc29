# The Windows build under Wine against a real archiver: 7-Zip's own Windows
# program 7za.exe, through Wine's cmd.exe, on zip archives made by Info-ZIP
# zip and read back by unzip outside Wine.
#   bash update_7za_win32_test.sh vantry-update.exe record-args-win.exe WINEPREFIX 7za.exe
source "$(dirname "$0")/wine_lib.sh"
wine_setup "$@"
SEVEN_ZA=${4:-}
[ -f "$SEVEN_ZA" ] || { echo "no 7za.exe at '$SEVEN_ZA' (scripts/deps unpacks it)" >&2; exit 2; }
for tool in zip unzip; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done

# A name with everything cmd.exe would obey: spaces, & ^ % ! and brackets.
HOSTILE='a&b ^c %PATH% !OS! (old)'

# seven_za_folder NAME: a folder holding 7ZA.EXE and a VANTRY.DEF naming it;
# sets DIR.
seven_za_folder() {
  DIR=$(new_folder "$1") || fail "cannot make a folder"
  cp "$SEVEN_ZA" "$DIR/7ZA.EXE" || fail "cannot copy 7za.exe"
  printf 'Vantry\r\n7ZA a\r\nx\r\ny\r\nz\r\n' >"$DIR/VANTRY.DEF"
}

# zip_book PATH MEMBER...: a zip archive at DIR/PATH made by Info-ZIP zip.
zip_book() {
  local path=$1 members member
  shift
  members=$(mktemp -d "$E2E_DIR/members.XXXXXX") || fail "cannot make a folder"
  for member in "$@"; do printf 'This is %s.\r\n' "$member" >"$members/$member"; done
  mkdir -p "$(dirname "$DIR/$path")"
  (cd "$members" && zip -q -X "$DIR/$path" "$@") || fail "zip could not build $path"
  rm -rf "$members"
}

members_of() { unzip -Z1 "$DIR/$1" | sort | tr '\n' ' ' | sed 's/ $//'; }

# expect_book PATH MEMBERS: the archive holds these members and unzip
# finds it sound.
expect_book() {
  assert_eq "$2" "$(members_of "$1")" "the members of $1"
  unzip -tq "$DIR/$1" >/dev/null || fail "unzip finds $1 damaged"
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
  assert_eq "$(printf '%s\t%s\t%s\n' 'shelf\\BOOK.BRC' deleted 'new members: deleted 1 old member' \
    'shelf\\OLD.BRC' skipped 'no new members: skipped' \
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

e2e_finish
