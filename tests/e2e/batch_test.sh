# Batch mode: `vantry-update [OPTIONS] ARCHIVE...` over folders of real zip
# and 7z archives. Most cases need no terminal and run the program directly
# with its report, its standard error and its exit status in files; the
# Ctrl+C and progress-line cases give it a terminal in a tmux pane.
source "$(dirname "$0")/batch_lib.sh"
batch_setup "$@"
ODD_NAME="it's \$(touch x); a&b.brc"  # quotes, a command substitution, ; and &

# ---------------------------------------------------------------- helpers

# new_shelf KIND: a case folder CASE with shelf/ (archives with and without
# new members, odd names, a file that is no archive) and a copy in orig/.
new_shelf() {
  CASE=$(new_folder "shelf-$1") || fail "cannot make a folder"
  local shelf=$CASE/shelf
  make_book "$1" "$shelf/BOOK.BRC" "${NEW_BOOK[@]}"
  make_book "$1" "$shelf/OLD.BRC" "${OLD_BOOK[@]}"
  make_book "$1" "$shelf/lower.brc" "${NEW_BOOK[@]}"
  make_book "$1" "$shelf/$ODD_NAME" "${NEW_BOOK[@]}"
  make_book "$1" "$shelf/-r.brc" "${NEW_BOOK[@]}"     # no switch for the archiver
  make_book "$1" "$shelf/BREAKS.BRC" "${OLD_BOOK[@]}"  # its own name holds BRE
  echo "not an archive" >"$shelf/notes.txt"
  cp -a "$shelf" "$CASE/orig"
}

assert_report() {
  local actual
  actual=$(cat "$OUT")
  if [ "$actual" != "$1" ]; then
    echo "--- expected report (<) and actual report (>) differ:"
    diff <(echo "$1") <(echo "$actual")
    echo "--- standard error:"
    cat "$ERR"
    fail "the report"
  fi
}

assert_unchanged() {
  local file
  for file in "$CASE/orig"/*; do
    assert_same_file "$file" "$CASE/shelf/${file##*/}" "$1"
  done
}

no_command_ran() {
  local made
  made=$(find "$E2E_DIR" -name x)
  [ -z "$made" ] || fail "an archive's name ran a command: $made"
}

# The report of a real run over new_shelf's folder, in name order.
shelf_report() {
  local deleted="deleted${TAB}new members: deleted 2 old members"
  local skipped="skipped${TAB}no new members: skipped"
  cat <<EOF
shelf/-r.brc$TAB$deleted
shelf/BOOK.BRC$TAB$deleted
shelf/BREAKS.BRC$TAB$skipped
shelf/OLD.BRC$TAB$skipped
shelf/$ODD_NAME$TAB$deleted
shelf/lower.brc$TAB$deleted
${TAB}summary${TAB}6 archives: 4 deleted, 0 would-delete, 2 skipped, 0 failed
EOF
}

# ---------------------------------------------------------------- cases

# A real run: archives with new members lose their *.BRF members, the
# others are skipped; the report is all there is on standard output.
real_run_case() {
  local kind=$1
  shift
  new_shelf "$kind"
  batch "$@" shelf
  assert_eq 0 "$STATUS" "exit status"
  assert_report "$(shelf_report)"
  local name
  for name in BOOK.BRC lower.brc "$ODD_NAME" -r.brc; do
    expect_members "$kind" "$CASE/shelf/$name" "$NEW_BOOK_AFTER"
  done
  for name in OLD.BRC BREAKS.BRC notes.txt; do
    assert_same_file "$CASE/orig/$name" "$CASE/shelf/$name" "$name"
  done
  # Six archives, but standard error is no terminal: no progress line.
  grep -q $'\r' "$ERR" && fail "a progress line on standard error, which is a file"
  assert_empty_dir "$E2E_TMP" "the temporary folder after the run"
  no_command_ran
}
run_case "zip: a folder of archives, new members deleted, the rest skipped" real_run_case zip --archiver zip
run_case "7z: a folder of archives, new members deleted, the rest skipped" real_run_case 7z --archiver 7z

# The archiver and its switches from VANTRY.DEF and the known switches.
settings_case() {
  new_shelf zip
  printf 'Brevanta\r\nzip -A\r\nC:\\BREVANTA\r\n80\r\n25\r\n' >"$CASE/VANTRY.DEF"
  batch shelf
  assert_eq 0 "$STATUS" "exit status"
  assert_report "$(shelf_report)"
  expect_members zip "$CASE/shelf/BOOK.BRC" "$NEW_BOOK_AFTER"
}
run_case "the archiver named in VANTRY.DEF, with its usual switches" settings_case

# --dry-run lists and scans, and changes no byte of any archive.
dry_run_case() {
  local kind=$1
  shift
  new_shelf "$kind"
  batch --dry-run "$@" shelf
  assert_eq 0 "$STATUS" "exit status"
  assert_report "$(shelf_report | sed "$DRY_REPORT")"
  assert_unchanged "an archive after --dry-run"
  assert_empty_dir "$E2E_TMP" "the temporary folder after the run"
  no_command_ran
}
DRY_REPORT="s/${TAB}deleted${TAB}new members: deleted/${TAB}would-delete${TAB}new members: would delete/
  s/4 deleted, 0 would-delete/0 deleted, 4 would-delete/"
run_case "zip: --dry-run changes nothing" dry_run_case zip --archiver zip
run_case "7z: --dry-run changes nothing" dry_run_case 7z --archiver 7z
DRY_REPORT="$DRY_REPORT
  s/${TAB}skipped${TAB}no new members: skipped/${TAB}would-delete${TAB}no new members: would delete 2 old members (--yes)/
  s/0 deleted, 4 would-delete, 2 skipped/0 deleted, 6 would-delete, 0 skipped/"
run_case "zip: --dry-run --yes changes nothing either" dry_run_case zip --archiver zip --yes

# --yes deletes also where no new member is seen; archives named one by
# one keep the order given.
yes_case() {
  new_shelf zip
  batch --archiver zip --yes shelf/OLD.BRC shelf/BOOK.BRC
  assert_eq 0 "$STATUS" "exit status"
  assert_report "shelf/OLD.BRC${TAB}deleted${TAB}no new members: deleted 2 old members (--yes)
shelf/BOOK.BRC${TAB}deleted${TAB}new members: deleted 2 old members
${TAB}summary${TAB}2 archives: 2 deleted, 0 would-delete, 0 skipped, 0 failed"
  expect_members zip "$CASE/shelf/OLD.BRC" "$OLD_BOOK_AFTER"
  expect_members zip "$CASE/shelf/BOOK.BRC" "$NEW_BOOK_AFTER"
  assert_same_file "$CASE/orig/BREAKS.BRC" "$CASE/shelf/BREAKS.BRC" "an archive not named"
}
run_case "--yes: old members go also without new ones" yes_case

# A listing that fails leaves the archive alone, whatever it printed.
failed_listing_case() {
  new_shelf zip
  batch "$@" shelf/BOOK.BRC shelf/OLD.BRC
  assert_eq 1 "$STATUS" "exit status"
  assert_report "shelf/BOOK.BRC${TAB}failed${TAB}listing failed: $EXPECTED
shelf/OLD.BRC${TAB}failed${TAB}listing failed: $EXPECTED
${TAB}summary${TAB}2 archives: 0 deleted, 0 would-delete, 0 skipped, 2 failed"
  assert_unchanged "an archive after a failed listing"
  assert_empty_dir "$E2E_TMP" "the temporary folder after the run"
}
# zip cannot read a 7z archive: it is not handed one, and the report says
# which archiver would read it.
wrong_archiver_case() {
  new_shelf 7z
  batch --archiver zip shelf/BOOK.BRC
  assert_eq 1 "$STATUS" "exit status"
  [[ $(cat "$OUT") == "shelf/BOOK.BRC${TAB}failed${TAB}a 7-Zip archive, which zip cannot read: give --archiver 7z"$'\n'* ]] ||
    fail "report: $(cat "$OUT")"
  assert_unchanged "the archive"
}
run_case "an archiver that cannot read the archive: failed" wrong_archiver_case
# Batch mode starts its archivers itself: no interpreter takes part, not
# even a COMSPEC that leads nowhere.
no_interpreter_case() {
  export COMSPEC=$E2E_DIR/no/sh
  real_run_case zip --archiver zip
}
run_case "no interpreter: a COMSPEC that leads nowhere changes nothing" no_interpreter_case

# zip finds nothing to delete (12) in an archive that already lost its old
# members: a shelf done before is skipped, not failed.
done_before_case() {
  CASE=$(new_folder done-before) || fail "cannot make a folder"
  make_book zip "$CASE/shelf/DONE.BRC" CH1.BRE README.TXT
  make_book zip "$CASE/shelf/BOOK.BRC" "${NEW_BOOK[@]}"
  batch --archiver zip shelf
  assert_eq 0 "$STATUS" "exit status"
  assert_report "shelf/BOOK.BRC${TAB}deleted${TAB}new members: deleted 2 old members
shelf/DONE.BRC${TAB}skipped${TAB}new members: no old members to delete
${TAB}summary${TAB}2 archives: 1 deleted, 0 would-delete, 1 skipped, 0 failed"
  expect_members zip "$CASE/shelf/DONE.BRC" "$NEW_BOOK_AFTER"
}
run_case "an archive without old members: skipped" done_before_case

# A deletion that fails is reported: an archiver that lists with zip and
# fails to delete.
failed_deletion_case() {
  CASE=$(new_folder deletion) || fail "cannot make a folder"
  make_book zip "$CASE/shelf/BOOK.BRC" "${NEW_BOOK[@]}"
  cp "$CASE/shelf/BOOK.BRC" "$CASE/before.brc"
  printf '#!/bin/sh\ncase $1 in -d) exit 3 ;; esac\nexec zip "$@"\n' >"$CASE/failing-zip"
  chmod +x "$CASE/failing-zip"
  batch --archiver "$CASE/failing-zip" --field-rule --list-switch -sf --delete-switch -d shelf
  assert_eq 1 "$STATUS" "exit status"
  assert_report "shelf/BOOK.BRC${TAB}failed${TAB}deletion failed: exit 3
${TAB}summary${TAB}1 archive: 0 deleted, 0 would-delete, 0 skipped, 1 failed"
  cmp -s "$CASE/before.brc" "$CASE/shelf/BOOK.BRC" || fail "the archive changed"
}
run_case "a deletion that fails: failed, exit 1" failed_deletion_case

# Usage errors: status 2, a message, no report, and nothing run. In the
# arguments and the message, RECORDER stands for a recording archiver.
usage_case() {
  local expected=$1
  shift
  new_shelf zip
  mkdir "$CASE/empty" && echo text >"$CASE/empty/notes.txt"
  make_recorder
  export "${RECORDER_ENV[@]}"
  local args=() arg
  for arg in "$@"; do args+=("${arg//RECORDER/$RECORDER}"); done
  batch "${args[@]}"
  assert_eq 2 "$STATUS" "exit status"
  [ ! -s "$OUT" ] || fail "a report for a usage error: $(cat "$OUT")"
  grep -qF -- "vantry-update: ${expected//RECORDER/$RECORDER}" "$ERR" ||
    fail "standard error: $(cat "$ERR")"
  grep -qF -- "--help" "$ERR" || fail "no pointer to --help: $(cat "$ERR")"
  assert_eq "" "$(recorded_runs)" "archiver runs"
  assert_unchanged "an archive after a usage error"
}
R=(--archiver RECORDER --list-switch l --delete-switch d)
run_case "usage: an unknown option" usage_case "unknown option '--frobnicate'" "${R[@]}" --frobnicate shelf
run_case "usage: an archiver that is not installed" usage_case \
  "the archiver '$E2E_DIR/no/zip' is not found or may not be run" --archiver "$E2E_DIR/no/zip" shelf
run_case "usage: an archiver not on PATH" usage_case \
  "the archiver 'nosuchzip' is not found on PATH" --archiver nosuchzip --list-switch l \
  --delete-switch d shelf
run_case "usage: a list of names that cannot be read" usage_case \
  "cannot read the list 'nolist': " "${R[@]}" --files-from nolist
run_case "usage: a short option unknown" usage_case "unknown option '-x'" "${R[@]}" -nx shelf
run_case "usage: control characters in an option, escaped" usage_case \
  "unknown option '--a\\x1b[2J\\tb'" "${R[@]}" $'--a\e[2J\tb' shelf
run_case "usage: an option without its value" usage_case \
  "option '--delete-switch' needs a value" --archiver RECORDER shelf --delete-switch
run_case "usage: an archiver whose switches are not known" usage_case \
  "the switches of the archiver 'RECORDER' are not known" --archiver RECORDER --list-switch l shelf
run_case "usage: options but no archive" usage_case "no archive named" "${R[@]}" --dry-run
short_settings_case() {
  new_shelf zip
  printf 'x\nzip -A\n' >"$CASE/VANTRY.DEF"
  batch shelf
  assert_eq 2 "$STATUS" "exit status"
  [ ! -s "$OUT" ] || fail "a report for a usage error: $(cat "$OUT")"
  grep -qF "vantry-update: error 62: VANTRY.DEF has fewer than five fields" "$ERR" ||
    fail "standard error: $(cat "$ERR")"
  assert_unchanged "an archive after a usage error"
}
run_case "usage: VANTRY.DEF with fewer than five fields" short_settings_case

# A VANTRY.DEF that someone else may have written names a command to run
# as this user: refused before anything runs. SPOIL: what makes it so,
# given the file.
foreign_settings_case() {
  new_shelf zip
  printf 'Brevanta\r\nzip -A\r\nC:\\BREVANTA\r\n80\r\n25\r\n' >"$CASE/VANTRY.DEF"
  "$@" "$CASE/VANTRY.DEF" || fail "$*"
  make_recorder zip
  export "${RECORDER_ENV[@]}"
  PATH=$E2E_DIR/bin:$PATH batch shelf
  assert_eq 2 "$STATUS" "exit status"
  [ ! -s "$OUT" ] || fail "a report: $(cat "$OUT")"
  grep -qF "vantry-update: error 75: " "$ERR" || fail "standard error: $(cat "$ERR")"
  assert_eq "" "$(recorded_runs)" "archiver runs"
  assert_unchanged "an archive"
}
shared_group() { chgrp users "$1" && chmod 664 "$1"; }
run_case "a VANTRY.DEF others may write: refused, nothing run" foreign_settings_case chmod 666
if [ "$(id -u)" = 0 ]; then
  run_case "a VANTRY.DEF a shared group may write: refused, nothing run" foreign_settings_case shared_group
  run_case "a VANTRY.DEF another user owns: refused, nothing run" foreign_settings_case chown nobody
fi

# --help describes batch mode; it and --version need no terminal.
help_case() {
  local out
  out=$("$BIN" --help </dev/null 2>&1) || fail "--help exit status $?"
  local word
  for word in --archiver --list-switch --delete-switch --dry-run --yes would-delete summary \
    "Exit status" --jobs --files-from --null --recursive --quiet --backup --suffix -n, -y, -j, \
    -q, -r, -0, -b, -h, -V,; do
    [[ $out == *"$word"* ]] || fail "--help does not mention $word"
  done
}
run_case "--help describes batch mode" help_case

# ---------------------------------------------------------------- member names

# Traps for a rule that looks for "BRE" in any text of the listing: each
# archive holds old members only, and is skipped and left as it was.
# trap_case KIND ARCHIVER PATH MEMBER...
trap_case() {
  local kind=$1 archiver=$2 path=$3
  shift 3
  CASE=$(new_folder trap) || fail "cannot make a folder"
  make_book "$kind" "$CASE/$path" "$@"
  [ "$kind" = comment ] && fail "no kind comment"
  cp "$CASE/$path" "$CASE/before"
  batch --archiver "$archiver" "$path"
  assert_eq 0 "$STATUS" "exit status"
  assert_report "$(printf '%s\tskipped\tno new members: skipped\n\tsummary\t1 archive: 0 deleted, 0 would-delete, 1 skipped, 0 failed' "${path//$TAB/\\t}")"
  assert_same_file "$CASE/before" "$CASE/$path" "the archive"
}
run_case "zip: only old members, their names holding BRE" trap_case zip zip OLD.BRC BREAD.BRF TOAST.BRF
run_case "7z: only old members, their names holding BRE" trap_case 7z 7z OLD.BRC BREAD.BRF TOAST.BRF
run_case "zip: old members in a folder BREVANTA/" trap_case zip zip OLD.BRC BREVANTA/CH1.BRF README.TXT
run_case "7z: old members in a folder BREVANTA/" trap_case 7z 7z OLD.BRC BREVANTA/CH1.BRF README.TXT
run_case "7z: an archive in a folder 'Brevanta, old'" trap_case 7z 7z "Brevanta, old/OLD.BRC" CH1.BRF
run_case "7z: an archive in a folder with a tab" trap_case 7z 7z $'Bre\tvanta/OLD.BRC' CH1.BRF

# 7-Zip prints a zip archive's comment among its header lines.
comment_case() {
  CASE=$(new_folder comment) || fail "cannot make a folder"
  make_book zip "$CASE/OLD.BRC" CH1.BRF README.TXT
  echo "Brevanta books, generation 7" | zip -qz "$CASE/OLD.BRC" || fail "zip -z"
  7z l "$CASE/OLD.BRC" | grep -q "Comment = Brevanta" || fail "7z shows no comment"
  cp "$CASE/OLD.BRC" "$CASE/before"
  batch --archiver 7z OLD.BRC
  assert_report "OLD.BRC${TAB}skipped${TAB}no new members: skipped
${TAB}summary${TAB}1 archive: 0 deleted, 0 would-delete, 1 skipped, 0 failed"
  assert_same_file "$CASE/before" "$CASE/OLD.BRC" "the archive"
}
run_case "7z: an archive comment holding BRE" comment_case

# An archive named ?.BRC: 7-Zip would take it for a pattern and list X.BRC
# too, whose new members would count.
wildcard_case() {
  local kind=$1
  CASE=$(new_folder wildcard) || fail "cannot make a folder"
  make_book "$kind" "$CASE/shelf/?.BRC" CH1.BRF README.TXT
  make_book "$kind" "$CASE/shelf/X.BRC" "${NEW_BOOK[@]}"
  cp -a "$CASE/shelf" "$CASE/orig"
  batch --archiver "$kind" 'shelf/?.BRC'
  assert_report "shelf/?.BRC${TAB}skipped${TAB}no new members: skipped
${TAB}summary${TAB}1 archive: 0 deleted, 0 would-delete, 1 skipped, 0 failed"
  assert_unchanged "an archive"
  # With --yes it is its own old members that go, and no other archive's.
  batch --archiver "$kind" --yes 'shelf/?.BRC'
  assert_report "shelf/?.BRC${TAB}deleted${TAB}no new members: deleted 1 old member (--yes)
${TAB}summary${TAB}1 archive: 1 deleted, 0 would-delete, 0 skipped, 0 failed"
  expect_members "$kind" "$CASE/shelf/?.BRC" README.TXT
  assert_same_file "$CASE/orig/X.BRC" "$CASE/shelf/X.BRC" "the other archive"
}
run_case "7z: an archive named ?.BRC" wildcard_case 7z
run_case "zip: an archive named ?.BRC" wildcard_case zip
# An archiver not known to take the name as it is: refused.
wildcard_unknown_case() {
  CASE=$(new_folder wildcard) || fail "cannot make a folder"
  make_book zip "$CASE/A*.BRC" "${NEW_BOOK[@]}"
  cp "$CASE/A*.BRC" "$CASE/before"
  make_recorder
  export "${RECORDER_ENV[@]}"
  batch --archiver "$RECORDER" --list-switch l --delete-switch d 'A*.BRC'
  assert_eq 1 "$STATUS" "exit status"
  assert_report "A*.BRC${TAB}failed${TAB}its name holds a wildcard (* or ?), which the archiver may expand: left alone
${TAB}summary${TAB}1 archive: 0 deleted, 0 would-delete, 0 skipped, 1 failed"
  assert_eq "" "$(recorded_runs)" "archiver runs"
}
run_case "an unknown archiver and a name holding *: failed, nothing run" wildcard_unknown_case

# Old members in any case and folder all go, and nothing else does.
every_old_case() {
  local kind=$1
  CASE=$(new_folder every-old) || fail "cannot make a folder"
  make_book "$kind" "$CASE/BOOK.BRC" CH1.BRE CH1.BRF ch1.brf DATA/CH1.BRF 'a b.Brf' README.TXT
  batch --archiver "$kind" BOOK.BRC
  assert_eq 0 "$STATUS" "exit status"
  assert_report "BOOK.BRC${TAB}deleted${TAB}new members: deleted 4 old members
${TAB}summary${TAB}1 archive: 1 deleted, 0 would-delete, 0 skipped, 0 failed"
  expect_members "$kind" "$CASE/BOOK.BRC" "$(members "$kind" "$CASE/BOOK.BRC" | grep -vi '\.brf$')"
  assert_eq "CH1.BRE${NL}README.TXT" "$(members "$kind" "$CASE/BOOK.BRC" | grep -v '/$' | grep -vx DATA)" \
    "members left"
}
NL=$'\n'
run_case "zip: old members in any case and folder are deleted, and only they" every_old_case zip
run_case "7z: old members in any case and folder are deleted, and only they" every_old_case 7z

# More old members than a command line takes go through a list of names;
# the names a list cannot carry as they are go as arguments beside it.
many_old_case() {
  local kind=$1 i names=(CH1.BRE README.TXT ' lead.BRF' -x.BRF 'q"uote.brf' 'DATA/a b.BRF')
  for i in $(seq 1 70); do names+=("PART $i.BRF"); done
  CASE=$(new_folder many-old) || fail "cannot make a folder"
  make_book "$kind" "$CASE/BOOK.BRC" "${names[@]}"
  batch --archiver "$kind" BOOK.BRC
  assert_eq 0 "$STATUS" "exit status"
  assert_report "BOOK.BRC${TAB}deleted${TAB}new members: deleted 74 old members
${TAB}summary${TAB}1 archive: 1 deleted, 0 would-delete, 0 skipped, 0 failed"
  assert_eq "CH1.BRE${NL}README.TXT" "$(members "$kind" "$CASE/BOOK.BRC" | grep -v '/$' | grep -vx DATA)" \
    "members left"
}
run_case "zip: many old members, through a list of names" many_old_case zip
run_case "7z: many old members, through a list of names" many_old_case 7z

# An archiver whose deletion says all went well and deletes nothing: the
# listing after it tells.
unchecked_deletion_case() {
  CASE=$(new_folder lying) || fail "cannot make a folder"
  make_book zip "$CASE/BOOK.BRC" "${NEW_BOOK[@]}"
  cp "$CASE/BOOK.BRC" "$CASE/before"
  mkdir -p "$CASE/bin"
  printf '#!/bin/sh\ncase $1 in -d) exit 0 ;; esac\nexec %s "$@"\n' "$(command -v zip)" >"$CASE/bin/zip"
  chmod +x "$CASE/bin/zip"
  PATH=$CASE/bin:$PATH batch BOOK.BRC --archiver zip --backup
  assert_eq 1 "$STATUS" "exit status"
  assert_report "BOOK.BRC${TAB}failed${TAB}deletion failed: 2 old members still there (CH1.BRF, CH2.BRF)
${TAB}summary${TAB}1 archive: 0 deleted, 0 would-delete, 0 skipped, 1 failed"
  assert_same_file "$CASE/before" "$CASE/BOOK.BRC" "the archive"
  [ ! -e "$CASE/BOOK.BRC~" ] || fail "a backup of an archive left as it was"
}
run_case "a deletion that exits 0 and deletes nothing: failed" unchecked_deletion_case

# ---------------------------------------------------------------- paths

# One bad path fails on its own line; the others are done.
bad_paths_case() {
  new_shelf zip
  mkdir "$CASE/empty"
  echo data >"$CASE/NOEXT"
  batch --archiver zip shelf/BOOK.BRC shelf/nosuch.brc NOEXT empty shelf/notes.txt shelf/OLD.BRC
  assert_eq 1 "$STATUS" "exit status"
  assert_report "shelf/BOOK.BRC${TAB}deleted${TAB}new members: deleted 2 old members
shelf/nosuch.brc${TAB}failed${TAB}no such file or folder
NOEXT${TAB}failed${TAB}not an archive (*.BRC): left alone
empty${TAB}failed${TAB}no archives (*.BRC) in the folder
shelf/notes.txt${TAB}failed${TAB}not an archive (*.BRC): left alone
shelf/OLD.BRC${TAB}skipped${TAB}no new members: skipped
${TAB}summary${TAB}6 archives: 1 deleted, 0 would-delete, 1 skipped, 4 failed"
  expect_members zip "$CASE/shelf/BOOK.BRC" "$NEW_BOOK_AFTER"
  # zip would have made NOEXT.zip of a bare name.
  [ ! -e "$CASE/NOEXT.zip" ] || fail "NOEXT.zip was made"
  assert_eq "data" "$(cat "$CASE/NOEXT")" "NOEXT"
}
run_case "paths that are missing, no archive or empty among good ones" bad_paths_case

# --recursive: every archive below, in byte order of the paths.
recursive_case() {
  CASE=$(new_folder recursive) || fail "cannot make a folder"
  local path
  for path in shelf/b.BRC shelf/a/x.brc "shelf/a b.BRC" shelf/a.BRC shelf/z/y/deep.brc; do
    make_book zip "$CASE/$path" "${NEW_BOOK[@]}"
  done
  batch --archiver zip -r -n shelf
  assert_eq 0 "$STATUS" "exit status"
  assert_eq "$(printf '%s\n' "shelf/a b.BRC" shelf/a.BRC shelf/a/x.brc shelf/b.BRC shelf/z/y/deep.brc)" \
    "$(cut -f1 "$OUT" | head -n -1)" "the archives in order"
}
run_case "--recursive takes the archives below, in name order" recursive_case

# Names from standard input, NUL-separated: a name may hold a line end.
files_from_case() {
  CASE=$(new_folder files-from) || fail "cannot make a folder"
  make_book zip "$CASE/shelf/new"$'\n'"line.BRC" "${NEW_BOOK[@]}"
  make_book zip "$CASE/shelf/plain.BRC" "${NEW_BOOK[@]}"
  OUT=$CASE/out ERR=$CASE/err
  (cd "$CASE" && find shelf -name '*.BRC' -print0 | sort -z |
    TMPDIR=$E2E_TMP "$BIN" --archiver zip --files-from - --null >"$OUT" 2>"$ERR")
  assert_report "shelf/new\\nline.BRC${TAB}deleted${TAB}new members: deleted 2 old members
shelf/plain.BRC${TAB}deleted${TAB}new members: deleted 2 old members
${TAB}summary${TAB}2 archives: 2 deleted, 0 would-delete, 0 skipped, 0 failed"
  expect_members zip "$CASE/shelf/new"$'\n'"line.BRC" "$NEW_BOOK_AFTER"
  # One a line, from a file, after the archives named.
  make_book zip "$CASE/more.BRC" "${NEW_BOOK[@]}"
  printf 'shelf/plain.BRC\n\nmore.BRC\n' >"$CASE/list"
  batch --archiver zip -n --files-from=list shelf/plain.BRC
  assert_eq "$(printf '%s\n' shelf/plain.BRC shelf/plain.BRC more.BRC)" \
    "$(cut -f1 "$OUT" | head -n -1)" "the archives in order"
}
run_case "--files-from - --null with a line end in a name" files_from_case

# ---------------------------------------------------------------- backups

# --backup keeps the archive as it was, byte for byte, beside the new one;
# an archive the run leaves alone gets none.
backup_case() {
  local kind=$1
  shift
  new_shelf "$kind"
  batch --archiver "$kind" --backup "$@" shelf/BOOK.BRC shelf/OLD.BRC
  assert_eq 0 "$STATUS" "exit status"
  local suffix=${SUFFIX:-\~}
  assert_same_file "$CASE/orig/BOOK.BRC" "$CASE/shelf/BOOK.BRC$suffix" "the backup"
  expect_members "$kind" "$CASE/shelf/BOOK.BRC" "$NEW_BOOK_AFTER"
  [ ! -e "$CASE/shelf/OLD.BRC$suffix" ] || fail "a backup of an archive skipped"
  # A second run changes nothing and leaves the backup of the first.
  batch --archiver "$kind" --backup "$@" shelf/BOOK.BRC
  assert_same_file "$CASE/orig/BOOK.BRC" "$CASE/shelf/BOOK.BRC$suffix" "the backup after a second run"
}
run_case "zip: --backup keeps the archive as it was" backup_case zip
run_case "7z: --backup keeps the archive as it was" backup_case 7z
SUFFIX=.old run_case "zip: -b --suffix=.old" backup_case zip -b --suffix=.old

# An archiver of a layout nobody here reads: nothing says whether its
# pattern matched, so a backup stays only beside an archive that changed.
# CHANGE: 1 when its deletion changes the archive.
field_backup_case() {
  CASE=$(new_folder field-backup) || fail "cannot make a folder"
  mkdir -p "$CASE/bin"
  cat >"$CASE/bin/other" <<'EOF'
#!/bin/sh
case $1 in
  l) echo "  CH1.BRE  CH1.BRF" ;;
  d) [ "$CHANGE" = 1 ] && printf 'changed' >>"$2" ;;
esac
exit 0
EOF
  chmod +x "$CASE/bin/other"
  echo "archive" >"$CASE/BOOK.BRC"
  cp "$CASE/BOOK.BRC" "$CASE/before"
  CHANGE=$1 batch --archiver "$CASE/bin/other" --field-rule --list-switch l --delete-switch d -b \
    BOOK.BRC
  assert_eq 0 "$STATUS" "exit status"
  assert_report "BOOK.BRC${TAB}deleted${TAB}new members: deleted old members
${TAB}summary${TAB}1 archive: 1 deleted, 0 would-delete, 0 skipped, 0 failed"
  if [ "$1" = 1 ]; then
    assert_same_file "$CASE/before" "$CASE/BOOK.BRC~" "the backup"
  else
    [ ! -e "$CASE/BOOK.BRC~" ] || fail "a backup of an archive left as it was"
  fi
}
run_case "another archiver, --backup: the backup kept beside a changed archive" field_backup_case 1
run_case "another archiver, --backup: none beside an archive left as it was" field_backup_case 0

# ---------------------------------------------------------------- the report

# A report that cannot be written: exit status 1, and no further archive.
report_lost_case() {
  new_shelf zip
  (cd "$CASE" && TMPDIR=$E2E_TMP "$BIN" --archiver zip shelf/BOOK.BRC shelf/lower.brc \
    </dev/null >/dev/full 2>"$CASE/err")
  assert_eq 1 "$?" "exit status to /dev/full"
  grep -q "cannot write the report" "$CASE/err" || fail "standard error: $(cat "$CASE/err")"
  assert_same_file "$CASE/orig/lower.brc" "$CASE/shelf/lower.brc" "the archive after the lost line"
  (cd "$CASE" && TMPDIR=$E2E_TMP "$BIN" --archiver zip -n shelf/BOOK.BRC </dev/null >&- 2>"$CASE/err")
  assert_eq 1 "$?" "exit status with standard output closed"
  (cd "$CASE" && TMPDIR=$E2E_TMP "$BIN" --archiver zip -n shelf/BOOK.BRC <&- >"$CASE/out" 2>&-)
  assert_eq 0 "$?" "exit status with standard input and error closed"
  assert_empty_dir "$E2E_TMP" "the temporary folder"
}
run_case "a report to /dev/full or a closed standard output: exit status 1" report_lost_case

# ---------------------------------------------------------------- signals

# make_slow_archiver: zip, except that listing an archive whose path ends
# in B.BRC writes its pid to $CASE/slow.pid and then sleeps until told.
make_slow_archiver() {
  SLOW=$E2E_DIR/bin/slowzip
  cat >"$SLOW" <<'EOF'
#!/bin/sh
case "$1 $2" in
  "-sf "*B.BRC) echo $$ >"$SLOW_PID.new" && mv "$SLOW_PID.new" "$SLOW_PID"; exec sleep 60 ;;
esac
exec zip "$@"
EOF
  chmod +x "$SLOW"
}

# Wrappers of zip are no zip to the program: they go by the field rule.
ZIP_SWITCHES=(--field-rule --list-switch -sf --delete-switch -d)

abc_shelf() {
  CASE=$(new_folder "$1") || fail "cannot make a folder"
  local name
  for name in A B C; do make_book zip "$CASE/shelf/$name.BRC" "${NEW_BOOK[@]}"; done
  cp -a "$CASE/shelf" "$CASE/orig"
  make_slow_archiver
}

pid_written() { [ -s "$CASE/slow.pid" ]; }
process_gone() { ! kill -0 "$1" 2>/dev/null; }

# What a stop during B.BRC's listing must leave: A.BRC done, B.BRC and
# C.BRC untouched, the sleeping archiver gone, no listing file.
check_stopped() {
  assert_report "shelf/A.BRC${TAB}deleted${TAB}new members: deleted old members
shelf/B.BRC${TAB}interrupted${TAB}interrupted by $1 during the listing
${TAB}summary${TAB}3 archives: 1 deleted, 0 would-delete, 0 skipped, 0 failed, 1 interrupted, 1 not started"
  expect_members zip "$CASE/shelf/A.BRC" "$NEW_BOOK_AFTER"
  assert_same_file "$CASE/orig/B.BRC" "$CASE/shelf/B.BRC" "the archive being listed"
  assert_same_file "$CASE/orig/C.BRC" "$CASE/shelf/C.BRC" "the archive never started"
  wait_until "the sleeping archiver to be gone" process_gone "$(cat "$CASE/slow.pid")"
  assert_empty_dir "$E2E_TMP" "the temporary folder after the stop"
}

# Ctrl+C in a terminal: the program is in the foreground, the archiver in
# a group of its own, so the program hears it and tells the archiver's
# group. The pane's shell traps SIGINT only so that it outlives the program
# and reports how the program ended (130: by SIGINT).
interrupt_case() {
  abc_shelf interrupt
  app_start "$CASE" SLOW_PID="$CASE/slow.pid" -- bash -c \
    'trap : INT; "$@" >"$0/out" 2>"$0/err"; exit $?' "$CASE" "$BIN" --archiver "$SLOW" "${ZIP_SWITCHES[@]}" shelf
  OUT=$CASE/out ERR=$CASE/err
  wait_until "B.BRC's listing to start" pid_written
  send_keys C-c
  expect_exit 130
  check_stopped SIGINT
}
run_case "Ctrl+C during the second of three archives: the third is never started" interrupt_case

# SIGTERM and SIGHUP from another process: the same, and the program ends
# by that signal; so for every other signal that ends a program by default
# (NAME: as the report names it).
signal_case() {
  abc_shelf "signal-$1"
  OUT=$CASE/out ERR=$CASE/err
  (cd "$CASE" && SLOW_PID=$CASE/slow.pid TMPDIR=$E2E_TMP \
    exec "$BIN" --archiver "$SLOW" "${ZIP_SWITCHES[@]}" shelf </dev/null >"$OUT" 2>"$ERR") &
  local pid=$!
  wait_until "B.BRC's listing to start" pid_written
  kill -"$1" "$pid"
  wait "$pid" 2>/dev/null
  assert_eq "$2" "$?" "exit status (128 + the signal)"
  check_stopped "${3:-SIG$1}"
}
run_case "SIGTERM during the second of three archives" signal_case TERM 143
run_case "SIGHUP during the second of three archives" signal_case HUP 129
run_case "SIGUSR1 during the second of three archives" signal_case USR1 138
run_case "SIGPIPE during the second of three archives" signal_case PIPE 141
run_case "SIGXCPU during the second of three archives" signal_case XCPU 152

# ---------------------------------------------------------------- progress

progress_row_is_c() {
  [[ $(screen_row 1) =~ ^\[3/5\]\ 2\ deleted\ 0\ skipped\ 0\ failed,\ [0-9]+\ s\ left:\ shelf/C\.BRC$ ]]
}

# With standard error on a terminal and more than a few archives, one line
# shows where the run is, rewritten in place and cleared at the end.
progress_case() {
  CASE=$(new_folder progress) || fail "cannot make a folder"
  local name
  mkdir "$CASE/shelf"
  for name in A B C D E; do echo archive >"$CASE/shelf/$name.BRC"; done
  # A quiet archiver that lists a new member, and holds C.BRC's listing
  # until the file go exists.
  cat >"$E2E_DIR/bin/quiet" <<'EOF'
#!/bin/sh
case "$1 $2" in
  "l "*C.BRC) while [ ! -e "$GO" ]; do sleep 0.05; done ;;
esac
[ "$1" = l ] && echo "  CH1.BRE"
exit 0
EOF
  chmod +x "$E2E_DIR/bin/quiet"
  app_start "$CASE" GO="$CASE/go" -- bash -c '"$@" >"$0/out"' "$CASE" \
    "$BIN" --archiver "$E2E_DIR/bin/quiet" --field-rule --list-switch l --delete-switch d shelf
  # The counts so far and the time left, then the archive at work.
  wait_until "row 1 to show C.BRC's progress" progress_row_is_c
  touch "$CASE/go"
  expect_exit 0
  # The line is gone: the end mark stands where it began.
  assert_eq 1 "$(mark_row)" "row of the end mark"
  assert_eq "$E2E_MARK" "$(screen_row 1)" "row 1 after the run"
  assert_eq 6 "$(wc -l <"$CASE/out")" "report lines"
}
run_case "a progress line on a terminal, cleared at the end" progress_case

# ---------------------------------------------------------------- side by side

# Two runs at once (xargs -P 2, one archive each): each its own listing
# file, every archive done.
parallel_case() {
  CASE=$(new_folder parallel) || fail "cannot make a folder"
  local name
  for name in A B C D; do make_book zip "$CASE/shelf/$name.BRC" "${NEW_BOOK[@]}"; done
  # zip, whose listings note where they go and wait (up to 10 s) until two
  # listing files exist at once.
  cat >"$E2E_DIR/bin/pairzip" <<'EOF'
#!/bin/sh
if [ "$1" = -sf ]; then
  listing=$(readlink "/proc/$$/fd/1")
  echo "$listing" >>"$LISTINGS"
  i=0
  while [ "$(ls -A "$TMPDIR" | wc -l)" -lt 2 ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
  [ $i -lt 200 ] && echo together >>"$LISTINGS.together"
fi
exec zip "$@"
EOF
  chmod +x "$E2E_DIR/bin/pairzip"
  (cd "$CASE" && printf '%s\0' shelf/*.BRC |
    LISTINGS=$CASE/listings TMPDIR=$E2E_TMP xargs -0 -P 2 -n 1 \
      "$BIN" --archiver "$E2E_DIR/bin/pairzip" "${ZIP_SWITCHES[@]}" >"$CASE/out" 2>"$CASE/err")
  assert_eq 0 "$?" "status of xargs"
  assert_eq "$(printf 'shelf/%s.BRC\tdeleted\tnew members: deleted old members\n' A B C D)" \
    "$(grep -v summary "$CASE/out" | sort)" "report lines of the four runs"
  assert_eq 4 "$(grep -c "^${TAB}summary${TAB}1 archive: 1 deleted" "$CASE/out")" "summaries"
  for name in A B C D; do expect_members zip "$CASE/shelf/$name.BRC" "$NEW_BOOK_AFTER"; done
  assert_eq 4 "$(sort -u "$CASE/listings" | wc -l)" "different listing files"
  [ -s "$CASE/listings.together" ] || fail "the two runs never listed at the same time"
  assert_empty_dir "$E2E_TMP" "the temporary folder after the runs"
}
run_case "two runs at once never share a listing file" parallel_case

e2e_finish
