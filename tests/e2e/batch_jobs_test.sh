# Batch mode's archivers: several archives at once (--jobs), several runs
# over one shelf, the archivers' words, and archivers cut off from the
# terminal and from the program's signals. Real zip and 7z on real archives.
source "$(dirname "$0")/batch_lib.sh"
batch_setup "$@"

# big_shelf KIND: CASE with shelf/ of twelve archives, every third without
# a new member, and a copy in orig/.
big_shelf() {
  CASE=$(new_folder "jobs-$1") || fail "cannot make a folder"
  local i
  for i in 01 02 03 04 05 06 07 08 09 10 11 12; do
    if ((10#$i % 3 == 0)); then
      make_book "$1" "$CASE/shelf/B$i.BRC" "${OLD_BOOK[@]}"
    else
      make_book "$1" "$CASE/shelf/B$i.BRC" "${NEW_BOOK[@]}"
    fi
  done
  cp -a "$CASE/shelf" "$CASE/orig"
}

# Every archive as a run over big_shelf must leave it, and nothing beside
# them: no lock, no archiver's temporary file.
check_big_shelf() {
  local i
  for i in 01 02 03 04 05 06 07 08 09 10 11 12; do
    if ((10#$i % 3 == 0)); then
      assert_same_file "$CASE/orig/B$i.BRC" "$CASE/shelf/B$i.BRC" "an archive without new members"
    else
      expect_members "$1" "$CASE/shelf/B$i.BRC" "$NEW_BOOK_AFTER"
    fi
  done
  assert_eq "$(ls "$CASE/orig")" "$(ls -A "$CASE/shelf")" "the files on the shelf"
  assert_empty_dir "$E2E_TMP" "the temporary folder after the run"
}

# ---------------------------------------------------------------- --jobs

# Four at once: the same report, line for line, as one at a time, and the
# same archives.
jobs_case() {
  local kind=$1
  big_shelf "$kind"
  cp -a "$CASE/shelf" "$CASE/serial"
  (cd "$CASE" && TMPDIR=$E2E_TMP "$BIN" --archiver "$kind" serial </dev/null >serial.out 2>/dev/null) ||
    fail "the serial run failed"
  sed -i 's|^serial/|shelf/|' "$CASE/serial.out"
  batch --archiver "$kind" --jobs 4 shelf
  assert_eq 0 "$STATUS" "exit status"
  local expected actual
  expected=$(cat "$CASE/serial.out") actual=$(cat "$OUT")
  if [ "$expected" != "$actual" ]; then
    diff <(echo "$expected") <(echo "$actual")
    fail "the report of --jobs 4 is not the serial one"
  fi
  rm -rf "$CASE/serial"
  check_big_shelf "$kind"
}
run_case "zip: --jobs 4 gives the serial report" jobs_case zip
run_case "7z: --jobs 4 gives the serial report" jobs_case 7z

# Four runs at once over one shelf, each with two jobs: no failed line,
# each archive with new members deleted by exactly one run (the others
# found it busy, or done), every archive right, nothing left beside them.
four_runs_case() {
  local kind=$1 run
  big_shelf "$kind"
  for run in 1 2 3 4; do
    (cd "$CASE" && TMPDIR=$E2E_TMP exec "$BIN" --archiver "$kind" -j 2 shelf \
      </dev/null >"$CASE/out.$run" 2>"$CASE/err.$run") &
  done
  wait
  if grep -h "${TAB}failed${TAB}" "$CASE"/out.*; then fail "a failed line"; fi
  local i deleted
  for i in 01 02 04 05 07 08 10 11; do
    deleted=$(grep -h "^shelf/B$i.BRC${TAB}deleted${TAB}" "$CASE"/out.* | wc -l)
    assert_eq 1 "$deleted" "runs that deleted B$i.BRC's old members"
  done
  assert_eq 4 "$(grep -h "^${TAB}summary${TAB}12 archives: " "$CASE"/out.* | wc -l)" "summaries"
  check_big_shelf "$kind"
}
run_case "zip: four runs at once over one shelf" four_runs_case zip
run_case "7z: four runs at once over one shelf" four_runs_case 7z

# ---------------------------------------------------------------- words

# What zip says of a broken archive ends its failed line; on standard
# error each line of it follows the archive's path, unless --quiet.
broken_case() {
  CASE=$(new_folder broken) || fail "cannot make a folder"
  make_book zip "$CASE/shelf/BOOK.BRC" "${NEW_BOOK[@]}"
  head -c 300 /dev/urandom >"$CASE/shelf/BROKEN.BRC"
  batch --archiver zip shelf
  assert_eq 1 "$STATUS" "exit status"
  assert_eq "shelf/BROKEN.BRC${TAB}failed${TAB}listing failed: exit 3: zip error: Zip file structure invalid (shelf/BROKEN.BRC)" \
    "$(grep BROKEN "$OUT")" "the broken archive's line"
  grep -q "^shelf/BOOK.BRC: deleting: CH1.BRF$" "$ERR" || fail "zip's words on standard error: $(cat "$ERR")"
  if grep -v '^shelf/BOOK.BRC: ' "$ERR"; then fail "a line of words without its archive"; fi
  batch --archiver zip --quiet shelf/BROKEN.BRC
  assert_eq 1 "$STATUS" "exit status with --quiet"
  [[ $(cat "$OUT") == *"listing failed: exit 3: zip error: Zip file structure invalid (shelf/BROKEN.BRC)"* ]] ||
    fail "report with --quiet: $(cat "$OUT")"
  [ ! -s "$ERR" ] || fail "--quiet, but standard error holds: $(cat "$ERR")"
}
run_case "a corrupt archive's line says what zip said" broken_case

# A standard error whose reader is gone (2>&1 | head -1 without the
# report) ends nothing: every archive is done, and the report is whole.
closed_stderr_case() {
  big_shelf zip
  OUT=$CASE/out
  (cd "$CASE" && TMPDIR=$E2E_TMP "$BIN" --archiver zip -j 3 shelf 2>&1 >"$OUT" </dev/null |
    head -1 >"$CASE/first"; echo "${PIPESTATUS[0]}" >"$CASE/status")
  assert_eq 0 "$(cat "$CASE/status")" "exit status"
  [[ $(cat "$CASE/first") == shelf/B*.BRC:\ * ]] || fail "the one line read: $(cat "$CASE/first")"
  assert_eq 13 "$(wc -l <"$OUT")" "report lines"
  check_big_shelf zip
}
run_case "a closed standard error never stops an archiver" closed_stderr_case

# ---------------------------------------------------------------- detached

# An archiver that reads or writes /dev/tty (a wrapper of zip, by the
# field rule): in a session of its own it has
# none, so it fails to instead of being stopped for ever (by SIGTTOU under
# stty tostop, by SIGTTIN) while the run waits. The run is a background
# job of an interactive shell in a terminal.
tty_case() {
  big_shelf zip
  cat >"$E2E_DIR/bin/ttyzip" <<'EOF'
#!/bin/sh
echo "asking" >/dev/tty 2>/dev/null && echo wrote-tty >>"$TTY_LOG"
read -r answer </dev/tty 2>/dev/null && echo read-tty >>"$TTY_LOG"
exec zip "$@"
EOF
  chmod +x "$E2E_DIR/bin/ttyzip"
  app_start "$CASE" TTY_LOG="$CASE/tty.log" TMPDIR="$E2E_TMP" -- bash --norc -i -c \
    'stty tostop; "$@" </dev/null >"$0/out" 2>"$0/err" & wait $!' "$CASE" \
    "$BIN" --archiver "$E2E_DIR/bin/ttyzip" --field-rule --list-switch -sf --delete-switch -d -j 2 shelf
  wait_exit
  assert_eq 0 "$STATUS" "exit status"
  [ ! -e "$CASE/tty.log" ] || fail "an archiver reached the terminal: $(cat "$CASE/tty.log")"
  OUT=$CASE/out
  assert_eq 13 "$(wc -l <"$OUT")" "report lines"
  check_big_shelf zip
}
run_case "an archiver reading /dev/tty under stty tostop does not stop the run" tty_case

# SIGTERM with three archivers at work: each is told (SIGTERM), so that zip
# removes its temporary copy, and the program ends by the signal after the
# report; no lock or temporary file is left, no archive half done.
term_case() {
  big_shelf zip
  # zip, but a deletion waits until three are at it, then takes a while.
  cat >"$E2E_DIR/bin/slowzip" <<'EOF'
#!/bin/sh
if [ "$1" = -d ]; then
  trap 'echo "$2" >>"$TERMED"; exit 143' TERM
  echo "$2" >>"$STARTED"
  i=0
  while [ $i -lt 600 ]; do sleep 0.05; i=$((i + 1)); done
fi
exec zip "$@"
EOF
  chmod +x "$E2E_DIR/bin/slowzip"
  OUT=$CASE/out ERR=$CASE/err
  (cd "$CASE" && STARTED=$CASE/started TERMED=$CASE/termed TMPDIR=$E2E_TMP \
    exec "$BIN" --archiver "$E2E_DIR/bin/slowzip" --field-rule --list-switch -sf --delete-switch -d -j 3 shelf \
    </dev/null >"$OUT" 2>"$ERR") &
  local pid=$!
  three_started() { [ -f "$CASE/started" ] && [ "$(wc -l <"$CASE/started")" = 3 ]; }
  wait_until "three deletions to start" three_started
  kill -TERM "$pid"
  wait "$pid"
  assert_eq 143 "$?" "exit status (128 + SIGTERM)"
  assert_eq "$(sort "$CASE/started")" "$(sort "$CASE/termed")" "the archivers told to end"
  assert_eq 3 "$(grep -c "${TAB}interrupted${TAB}interrupted by SIGTERM during the deletion" "$OUT")" \
    "interrupted lines"
  grep -q "^${TAB}summary${TAB}12 archives: 0 deleted, 0 would-delete, 1 skipped, 0 failed, 3 interrupted, 8 not started$" "$OUT" ||
    fail "summary: $(tail -1 "$OUT")"
  local archive
  for archive in $(cat "$CASE/started"); do
    assert_same_file "$CASE/orig/${archive#shelf/}" "$CASE/$archive" "an archive whose deletion was stopped"
  done
  assert_eq "$(ls "$CASE/orig")" "$(ls -A "$CASE/shelf")" "the files on the shelf"
  assert_empty_dir "$E2E_TMP" "the temporary folder after the run"
}
run_case "SIGTERM with three archivers at work: each told, nothing left" term_case

e2e_finish
