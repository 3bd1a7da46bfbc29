# One table of traps, each an archive of the old generation only (or one
# whose deletion would take more than old members) that a listing may make
# look otherwise: odd list switches, old members named BRE..., a folder
# BRENDA/, comments, a folder BOOK.BRF/ holding the new member, a member
# comment that forges a block in 7-Zip 16.02's l -slt, crafted zip
# archives whose readers disagree. Each row runs both front ends against
# real archivers (zip; 7-Zip 26 as Debian's 7z; 7-Zip 16.02 as the Linux
# 7za of the pinned 7zip-bin): the interactive program asks and the
# archive is unchanged after n; batch mode skips or fails it, unchanged.
source "$(dirname "$0")/update_lib.sh"
e2e_setup "$@"
for tool in zip unzip 7z python3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done
ROOT=$(cd "$E2E_LIB_DIR/../.." && pwd)
SEVEN_16=$ROOT/build-deps/7zip-bin-5.2.0/linux/x64/7za
[ -x "$SEVEN_16" ] || { echo "no 7-Zip 16.02 at $SEVEN_16: run scripts/deps" >&2; exit 2; }
CRAFT=$ROOT/tests/helpers/craft-zip

# make_archive PATH MEMBER...: in FORMAT (zip or 7z), from files in the
# current folder.
make_archive() {
  case $FORMAT in
    zip) zip -qr "$@" ;;
    7z) 7z a -t7z -spd "$1" -- "${@:2}" ;;
  esac
}

# fixture NAME: BOOK.BRC in WORK (and a copy in ORIG).
fixture() {
  case $1 in
    old-names) FORMAT=$ARCHIVE_FORMAT book BOOK.BRC 'BRE X.BRF' CH1.BRF ;;
    brenda) FORMAT=$ARCHIVE_FORMAT book BOOK.BRC BRENDA/CH1.BRF BRENDA/CH2.BRF README.TXT ;;
    comment)
      FORMAT=zip book BOOK.BRC CH1.BRF CH2.BRF README.TXT
      printf 'BREVANTA comment\n' | zip -qz "$WORK/BOOK.BRC" || fail "could not set the comment"
      cp -p "$WORK/BOOK.BRC" "$ORIG/BOOK.BRC"
      ;;
    folder-brf) FORMAT=$ARCHIVE_FORMAT book BOOK.BRC CH1.BRF BOOK.BRF/BRENEW.TXT ;;
    member-comment)
      python3 - "$WORK/BOOK.BRC" <<'PY' || fail "could not write the archive"
import os, sys, zipfile
private = sys.argv[1] + ".new"
fd = os.open(private, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o644)
with os.fdopen(fd, "wb") as file, zipfile.ZipFile(file, "w") as archive:
    info = zipfile.ZipInfo("CH1.BRF")
    info.comment = b"note\n\nPath = BRENEW.TXT\nSize = 5"
    archive.writestr(info, "the old chapter one\n")
    archive.writestr("CH2.BRF", "the old chapter two\n")
os.rename(private, sys.argv[1])
PY
      cp -p "$WORK/BOOK.BRC" "$ORIG/BOOK.BRC"
      ;;
    crafted-*)
      python3 "$CRAFT" "${1#crafted-}" "$WORK/BOOK.BRC" || fail "could not craft the archive"
      cp -p "$WORK/BOOK.BRC" "$ORIG/BOOK.BRC"
      ;;
  esac
}

# trap_row ARCHIVER FORMAT LIST DELETE FIXTURE [MEMBERS]: with MEMBERS,
# batch mode deletes, by name, exactly the old members, and the archive
# holds MEMBERS after it (the pattern the interactive program hands over
# would take more).
trap_row() {
  local archiver=$1
  ARCHIVE_FORMAT=$2 LIST_SWITCH=$3 DELETE_SWITCH=$4
  ARCHIVE_COMMAND="$archiver a"
  new_case trap
  fixture "$5"
  start_update book
  send_keys Enter
  expect_question
  type_line n
  finish
  assert_same_file "$ORIG/BOOK.BRC" "$WORK/BOOK.BRC" "the archive after answer 'n'"

  CASE=$WORK
  batch --archiver "$archiver" --list-switch "$LIST_SWITCH" --delete-switch "$DELETE_SWITCH" BOOK.BRC
  echo "batch: $(head -1 "$OUT")"
  if [ -n "${6:-}" ]; then
    assert_eq deleted "$(cut -f2 "$OUT" | head -1)" "batch mode's outcome"
    assert_eq "$6" "$(7z l -slt -- "$WORK/BOOK.BRC" | sed -n 's/^Path = //p' | tail -n +2 | sort |
      tr '\n' ' ')" "the members after batch mode"
    return
  fi
  batch_left_it_alone
  assert_empty_dir "$E2E_TMP" "the temporary folder after batch mode"
}

# batch_left_it_alone: batch mode skipped or failed the archive, and it is
# as it was.
batch_left_it_alone() {
  local outcome
  outcome=$(cut -f2 "$OUT" | head -1)
  [ "$outcome" = skipped ] || [ "$outcome" = failed ] ||
    fail "batch mode: $(head -1 "$OUT") ($(cat "$ERR"))"
  assert_same_file "$ORIG/BOOK.BRC" "$WORK/BOOK.BRC" "the archive after batch mode"
}

# control_row ARCHIVER FORMAT LIST: an archive of both generations, whose
# new member is confirmed: no question, the old members gone; batch mode
# deletes them from a copy just the same.
control_row() {
  local archiver=$1
  ARCHIVE_FORMAT=$2 LIST_SWITCH=$3 DELETE_SWITCH=$4
  ARCHIVE_COMMAND="$archiver a"
  new_case control
  FORMAT=$ARCHIVE_FORMAT book BOOK.BRC "${NEW_BOOK[@]}"
  cp "$WORK/BOOK.BRC" "$WORK/COPY.BRC"
  start_update book
  send_keys Enter
  expect_no_question
  finish
  local after
  after=$(7z l -slt -- "$WORK/BOOK.BRC" | sed -n 's/^Path = //p' | tail -n +2 | sort)
  assert_eq "$NEW_BOOK_AFTER" "$after" "the members after the update"
  CASE=$WORK
  batch --archiver "$archiver" --list-switch "$LIST_SWITCH" --delete-switch "$DELETE_SWITCH" COPY.BRC
  assert_eq "COPY.BRC${TAB}deleted" "$(cut -f1,2 "$OUT" | head -1)" "batch mode ($(cat "$ERR"))"
  after=$(7z l -slt -- "$WORK/COPY.BRC" | sed -n 's/^Path = //p' | tail -n +2 | sort)
  assert_eq "$NEW_BOOK_AFTER" "$after" "the members after batch mode"
  assert_empty_dir "$E2E_TMP" "the temporary folder after batch mode"
}
TAB=$'\t'

# directory_row FIXTURE [MEMBERS]: zip with its own switches, which reads a
# clean archive's directory in place of its listing: batch mode skips or
# fails the trap, unchanged; with MEMBERS it deletes by name and the
# archive holds MEMBERS after it.
directory_row() {
  ARCHIVE_FORMAT=zip ARCHIVE_COMMAND="zip a"
  new_case directory
  fixture "$1"
  CASE=$WORK
  batch --archiver zip BOOK.BRC
  echo "batch: $(head -1 "$OUT")"
  if [ -n "${2:-}" ]; then
    assert_eq deleted "$(cut -f2 "$OUT" | head -1)" "batch mode's outcome ($(cat "$ERR"))"
    assert_eq "$2" "$(zipinfo -1 "$WORK/BOOK.BRC" | sort | tr '\n' ' ')" "the members after batch mode"
  else
    batch_left_it_alone
  fi
  assert_empty_dir "$E2E_TMP" "the temporary folder after batch mode"
}

# batch ARGUMENT...: the program in CASE without a terminal; sets STATUS.
batch() {
  OUT=$CASE/../out ERR=$CASE/../err
  (cd "$CASE" && TMPDIR=$E2E_TMP "$BIN" "$@" </dev/null >"$OUT" 2>"$ERR")
  STATUS=$?
}

# archiver format list delete fixture
ROWS="
zip|zip|-sf -v|-d|old-names
zip|zip|-sf -sf|-d|brenda
zip|zip|-su|-d|comment
zip|zip|-sf|-d|crafted-local-differs
zip|zip|-sf|-d|crafted-twice
zip|zip|-sf|-d|crafted-unicode-path
zip|zip|-sf|-d|crafted-empty-new
zip|zip|-sf|-d|crafted-data-before
zip|zip|-sf|-d|crafted-nul-name
7z|7z|l -r|d|old-names
7z|7z|l -bd|d|brenda
7z|zip|l -slt -r|d|comment
7z|7z|l|d|folder-brf|BOOK.BRF/BRENEW.TXT 
7z|zip|l|d|crafted-folder-brf|BOOK.BRF BOOK.BRF/BRENEW.TXT 
7z|zip|l|d|crafted-file-and-folder
7z|zip|l -slt|d|member-comment
7z|zip|l|d|crafted-unicode-path
7z|zip|l|d|crafted-empty-new
$SEVEN_16|7z|l -r|d|old-names
$SEVEN_16|zip|l -slt|d|comment
$SEVEN_16|7z|l|d|folder-brf|BOOK.BRF/BRENEW.TXT 
$SEVEN_16|zip|l|d|crafted-file-and-folder
$SEVEN_16|zip|l -slt|d|member-comment
$SEVEN_16|zip|l|d|crafted-empty-new
"
CONTROLS="
zip|zip|-sf|-d
7z|7z|l -slt|d
7z|zip|l|d
$SEVEN_16|7z|l -slt|d
$SEVEN_16|zip|l|d
"
while IFS='|' read -r archiver format list delete; do
  [ -n "$archiver" ] || continue
  run_case "${archiver##*/} ($format) '$list', new members confirmed: deleted without a question" \
    control_row "$archiver" "$format" "$list" "$delete"
done <<<"$CONTROLS"

# fixture|members after batch mode, where it deletes
DIRECTORY_ROWS="
crafted-clean|NEW.BRE 
crafted-folder-brf|BOOK.BRF/ BOOK.BRF/BRENEW.TXT 
crafted-file-and-folder|BOOK.BRF/BRENEW.TXT 
old-names
brenda
comment
member-comment
crafted-local-differs
crafted-twice
crafted-unicode-path
crafted-empty-new
crafted-data-before
crafted-nul-name
"
while IFS='|' read -r fixture after; do
  [ -n "$fixture" ] || continue
  run_case "zip's own switches, $fixture: ${after:+batch deletes by name, leaving }${after:-skipped or failed, unchanged}" \
    directory_row "$fixture" "$after"
done <<<"$DIRECTORY_ROWS"

while IFS='|' read -r archiver format list delete fixture after; do
  [ -n "$archiver" ] || continue
  run_case "${archiver##*/} ($format) '$list', $fixture: asked; ${after:+batch deletes by name, }${after:-skipped or failed, unchanged}" \
    trap_row "$archiver" "$format" "$list" "$delete" "$fixture" "$after"
done <<<"$ROWS"
e2e_finish
