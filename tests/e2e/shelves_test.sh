# Shelves as administrators run them: zip and 7-Zip archives in one run
# (--archiver zip,7z), the figures in --json against the tab-separated
# report, a report fed back (--from-report), and a run undone (--restore).
source "$(dirname "$0")/batch_lib.sh"
batch_setup "$@"
command -v python3 >/dev/null || { echo "python3 is not installed" >&2; exit 2; }
TAB_NAME=$'tab\there.BRC'
LINE_NAME=$'line\nend.brc'

# mixed_shelf: CASE with shelf/ holding zip and 7z archives, two of them
# with a tab and a line end in their names, and a copy in orig/.
mixed_shelf() {
  CASE=$(new_folder mixed) || fail "cannot make a folder"
  make_book zip "$CASE/shelf/ZIP.BRC" "${NEW_BOOK[@]}"
  make_book 7z "$CASE/shelf/SEVEN.BRC" "${NEW_BOOK[@]}"
  make_book 7z "$CASE/shelf/$TAB_NAME" "${NEW_BOOK[@]}"
  make_book zip "$CASE/shelf/$LINE_NAME" "${NEW_BOOK[@]}"
  make_book zip "$CASE/shelf/OLD.BRC" "${OLD_BOOK[@]}"
  cp -a "$CASE/shelf" "$CASE/orig"
}

# One run over zip and 7z archives, each handed to its own archiver; the
# JSON report says what the tab-separated one says, with figures that add up.
mixed_case() {
  mixed_shelf
  batch --archiver zip,7z --json shelf
  assert_eq 0 "$STATUS" "exit status"
  cp "$OUT" "$CASE/report.json"
  local kind name
  for name in ZIP.BRC "$LINE_NAME"; do expect_members zip "$CASE/shelf/$name" "$NEW_BOOK_AFTER"; done
  for name in SEVEN.BRC "$TAB_NAME"; do expect_members 7z "$CASE/shelf/$name" "$NEW_BOOK_AFTER"; done
  assert_same_file "$CASE/orig/OLD.BRC" "$CASE/shelf/OLD.BRC" "OLD.BRC"
  # The same run's tab-separated report, from a fresh copy.
  rm -rf "$CASE/shelf" && cp -a "$CASE/orig" "$CASE/shelf"
  batch --archiver 'zip -A, 7z a' shelf
  assert_eq 0 "$STATUS" "exit status of the tab-separated run"
  python3 - "$CASE" <<'PY' || fail "the JSON report against the tab-separated one"
import json, os, sys
case = sys.argv[1]
lines = [json.loads(l) for l in open(case + "/report.json", encoding="utf-8", errors="surrogateescape")]
tsv = open(case + "/out", "rb").read().decode("utf-8").split("\n")[:-1]
*rows, summary = lines
assert summary["summary"] is True and summary["archives"] == 5, summary
assert len(tsv) == len(lines), (tsv, lines)
def unescape(field):
    return field.encode().decode("unicode_escape")
saved = 0
for row, line in zip(rows, tsv):
    path, outcome, detail = line.split("\t")
    assert (unescape(path), outcome, detail) == (row["path"], row["outcome"], row["detail"]), (row, line)
    size = os.path.getsize(os.path.join(case, row["path"]))
    assert row["bytes_after"] == size, row
    if outcome == "deleted":
        assert row["members_after"] == row["members_before"] - 2, row
        assert row["bytes_after"] < row["bytes_before"], row
    else:
        assert (row["members_after"], row["bytes_after"]) == (row["members_before"], row["bytes_before"]), row
    saved += row["bytes_before"] - row["bytes_after"]
assert summary["bytes_saved"] == saved > 0, (summary, saved)
assert (summary["deleted"], summary["skipped"], summary["failed"]) == (4, 1, 0), summary
PY
}
run_case "zip and 7z archives in one run; --json agrees with the report" mixed_case

# With one archiver, an archive it cannot read is failed in words that
# name the one that can, and left alone.
one_archiver_case() {
  mixed_shelf
  batch --archiver zip shelf/SEVEN.BRC shelf/ZIP.BRC
  assert_eq 1 "$STATUS" "exit status"
  assert_eq "shelf/SEVEN.BRC${TAB}failed${TAB}a 7-Zip archive, which zip cannot read: give --archiver 7z" \
    "$(sed -n 1p "$OUT")" "the 7z archive's line"
  assert_same_file "$CASE/orig/SEVEN.BRC" "$CASE/shelf/SEVEN.BRC" "SEVEN.BRC"
  expect_members zip "$CASE/shelf/ZIP.BRC" "$NEW_BOOK_AFTER"
}
run_case "one archiver: the other format failed, naming its archiver" one_archiver_case

# The failed lines of a report fed back: the names with a tab and a line
# end come back exactly, and the rest of the report is passed over.
from_report_case() {
  mixed_shelf
  batch --archiver zip shelf
  assert_eq 1 "$STATUS" "exit status of the first run"
  cp "$OUT" "$CASE/first.tsv"
  grep -qF "shelf/tab\\there.BRC${TAB}failed" "$CASE/first.tsv" || fail "first report: $(cat "$CASE/first.tsv")"
  batch --archiver 7z --from-report first.tsv --only-failed
  assert_eq 0 "$STATUS" "exit status of the retry"
  assert_eq "shelf/SEVEN.BRC${TAB}deleted${TAB}new members: deleted 2 old members
shelf/tab\\there.BRC${TAB}deleted${TAB}new members: deleted 2 old members
${TAB}summary${TAB}2 archives: 2 deleted, 0 would-delete, 0 skipped, 0 failed" "$(cat "$OUT")" "the retry's report"
  # The whole report: the name with a line end too, done before.
  batch --archiver zip,7z --from-report first.tsv -n
  assert_eq 0 "$STATUS" "exit status of the whole report"
  grep -qF "shelf/line\\nend.brc${TAB}skipped${TAB}new members: no old members to delete" "$OUT" ||
    fail "the whole report: $(cat "$OUT")"
  assert_eq 5 "$(grep -vc summary "$OUT")" "lines of the whole report"
}
run_case "--from-report: the failed lines retried, names with a tab and a line end exact" from_report_case

# --restore after a --backup run puts every backup back, also those read
# since (their access time moved, as any reader moves it); one archive
# changed since is refused and keeps its backup.
restore_case() {
  mixed_shelf
  batch --archiver zip,7z -b shelf
  assert_eq 0 "$STATUS" "exit status of the run"
  cp "$OUT" "$CASE/run.tsv"
  unzip -l "$CASE/shelf/$LINE_NAME~" >/dev/null || fail "unzip -l"
  touch -a "$CASE/shelf/$LINE_NAME~" "$CASE/shelf/SEVEN.BRC~"
  # A member added to ZIP.BRC after the run: putting it back would lose it.
  echo "later" >"$CASE/LATER.TXT"
  (cd "$CASE" && zip -q shelf/ZIP.BRC LATER.TXT) || fail "zip"
  cp "$CASE/shelf/ZIP.BRC" "$CASE/zip-changed"
  batch --restore --from-report run.tsv
  assert_eq 1 "$STATUS" "exit status of the restore"
  assert_eq "shelf/OLD.BRC${TAB}skipped${TAB}no backup OLD.BRC~: skipped
shelf/SEVEN.BRC${TAB}restored${TAB}put back from SEVEN.BRC~
shelf/ZIP.BRC${TAB}failed${TAB}the archive changed after the run that made ZIP.BRC~ (LATER.TXT added): left alone
shelf/line\\nend.brc${TAB}restored${TAB}put back from line\\nend.brc~
shelf/tab\\there.BRC${TAB}restored${TAB}put back from tab\\there.BRC~
${TAB}summary${TAB}5 archives: 3 restored, 1 skipped, 1 failed" "$(cat "$OUT")" "the restore's report"
  local name
  for name in SEVEN.BRC "$LINE_NAME" "$TAB_NAME" OLD.BRC; do
    assert_same_file "$CASE/orig/$name" "$CASE/shelf/$name" "$name after the restore"
    [ ! -e "$CASE/shelf/$name~" ] || fail "$name~ is still there"
  done
  assert_same_file "$CASE/zip-changed" "$CASE/shelf/ZIP.BRC" "the changed ZIP.BRC"
  assert_same_file "$CASE/orig/ZIP.BRC" "$CASE/shelf/ZIP.BRC~" "ZIP.BRC's backup"
  # A link in the archive's place is never written through.
  ln -s "$CASE/zip-changed" "$CASE/shelf/LINK.BRC"
  cp "$CASE/orig/ZIP.BRC" "$CASE/shelf/LINK.BRC~"
  batch --restore shelf/LINK.BRC
  assert_eq "shelf/LINK.BRC${TAB}failed${TAB}the archive is a symbolic link: LINK.BRC~ left alone" \
    "$(sed -n 1p "$OUT")" "a link's restore"
  assert_empty_dir "$E2E_TMP" "the temporary folder"
}
run_case "--restore after a --backup run; an archive changed since is refused" restore_case

# restore_change KIND CHANGE: a --backup run over one archive of KIND, the
# archive then changed by CHANGE (its backup read since, so that only the
# members can tell), and the restore's line in LINE.
restore_change() {
  local kind=$1 change=$2 book=$CASE/shelf/BOOK.BRC
  rm -rf "$CASE/shelf" "$CASE/new"
  make_book "$kind" "$book" "${NEW_BOOK[@]}"
  batch --archiver "$kind" -b shelf
  assert_eq 0 "$STATUS" "exit status of the run"
  touch -a "$book~"
  mkdir -p "$CASE/new"
  case $change in
    none) ;;
    added) echo "later" >"$CASE/new/LATER.TXT" ;;
    # The same name, size and time, other bytes: only a CRC tells.
    changed) repeat x "$(stat -c %s "$CASE/README.TXT")" >"$CASE/new/README.TXT"
             touch -d "$(7z l -slt -spd "$book~" README.TXT | sed -n 's/^Modified = //p')" \
               "$CASE/new/README.TXT" ;;
    removed) delete_member "$kind" "$book" CH1.BRE ;;
    # A deletion cut short: one old member still there.
    cut_short) cp "$book~" "$book" && delete_member "$kind" "$book" CH2.BRF ;;
    no_archive) printf 'not an archive\n' >"$book" ;;
  esac || fail "the change $change"
  if [ -n "$(ls "$CASE/new")" ]; then
    if [ "$kind" = zip ]; then (cd "$CASE/new" && zip -q "$book" -- *); else
      (cd "$CASE/new" && 7z a -t7z -spd "$book" -- * >/dev/null); fi || fail "the change $change"
  fi
  cp "$book" "$CASE/changed" && cp "$book~" "$CASE/backup"
  batch --restore shelf
  LINE=$(sed -n 1p "$OUT")
}

delete_member() {
  if [ "$1" = zip ]; then zip -q -d "$2" "$3"; else 7z d -spd "$2" "$3" >/dev/null; fi
}

# Each change a --restore must not undo, by zip's directory and by
# 7-Zip's table: refused with the member named, archive and backup kept;
# an archive as the run left it (or with old members still there) put back.
restore_changes_case() {
  CASE=$(new_folder changes) || fail "cannot make a folder"
  printf 'This is %s.\n%s\n' README.TXT "$(repeat "README.TXT " 40)" >"$CASE/README.TXT"
  local kind change outcome detail made="the archive changed after the run that made BOOK.BRC~"
  while IFS='|' read -r kind change outcome detail; do
    restore_change "$kind" "$change"
    assert_eq "shelf/BOOK.BRC${TAB}$outcome${TAB}$detail" "$LINE" "$kind, $change: the line"
    if [ "$outcome" = restored ]; then
      assert_same_file "$CASE/backup" "$CASE/shelf/BOOK.BRC" "$kind, $change: the archive put back"
      [ ! -e "$CASE/shelf/BOOK.BRC~" ] || fail "$kind, $change: the backup is still there"
    else
      assert_same_file "$CASE/changed" "$CASE/shelf/BOOK.BRC" "$kind, $change: the archive"
      assert_same_file "$CASE/backup" "$CASE/shelf/BOOK.BRC~" "$kind, $change: the backup"
    fi
  done <<EOF
zip|none|restored|put back from BOOK.BRC~
zip|added|failed|$made (LATER.TXT added): left alone
zip|changed|failed|$made (README.TXT changed): left alone
zip|removed|failed|$made (CH1.BRE gone): left alone
zip|cut_short|restored|put back from BOOK.BRC~
zip|no_archive|failed|the archive is no longer of the format of BOOK.BRC~: left alone
7z|none|restored|put back from BOOK.BRC~
7z|added|failed|$made (LATER.TXT added): left alone
7z|changed|failed|$made (README.TXT changed): left alone
7z|removed|failed|$made (CH1.BRE gone): left alone
7z|cut_short|restored|put back from BOOK.BRC~
EOF
  # Where 7-Zip's listings have no file to go to, nothing is known.
  rm -rf "$CASE/shelf" && make_book 7z "$CASE/shelf/BOOK.BRC" "${NEW_BOOK[@]}"
  batch --archiver 7z -b shelf && touch -a "$CASE/shelf/BOOK.BRC~"
  cp "$CASE/shelf/BOOK.BRC~" "$CASE/backup"
  (cd "$CASE" && TMPDIR=$CASE/none "$BIN" --restore shelf >"$OUT" 2>"$ERR")
  assert_eq "shelf/BOOK.BRC${TAB}failed${TAB}whether the archive changed after the run that made BOOK.BRC~ is not known: error 76: no such folder: $CASE/none (TMPDIR): left alone" \
    "$(sed -n 1p "$OUT")" "no listing file: the line"
  assert_same_file "$CASE/backup" "$CASE/shelf/BOOK.BRC~" "no listing file: the backup"
  assert_empty_dir "$E2E_TMP" "the temporary folder"
}
run_case "--restore checked by the members: a change refused, a read backup put back" restore_changes_case

# A reader that goes (| head -1) ends the run as it ends other commands:
# by SIGPIPE, without words.
broken_pipe_case() {
  mixed_shelf
  (cd "$CASE" && TMPDIR=$E2E_TMP "$BIN" --archiver zip,7z -n shelf 2>"$CASE/err" | head -1 >/dev/null
   echo "${PIPESTATUS[0]}" >"$CASE/status")
  assert_eq 141 "$(cat "$CASE/status")" "exit status"
  assert_eq "" "$(cat "$CASE/err")" "standard error"
}
run_case "a broken pipe: the run ends by SIGPIPE without words" broken_pipe_case

e2e_finish
