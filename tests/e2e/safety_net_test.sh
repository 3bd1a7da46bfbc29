# The safety net around a deletion, tried as an attacker and as an
# administrator would: backups that never write through a link and stay
# unless the archive is as it was, archives that come back with their mode,
# owner and link, locks that outlive a killed run, reports that say what a
# signal or a full disk left, a hang-up that reaches the archiver as
# SIGTERM, and a dry run that checks what the real run needs. Real zip and
# 7-Zip on real archives; the hang-up in a tmux pane.
source "$(dirname "$0")/batch_lib.sh"
batch_setup "$@"

# ---------------------------------------------------------------- helpers

# new_book_case NAME KIND [ARCHIVE]: CASE with ARCHIVE (BOOK.BRC) holding
# both generations, and its copy in CASE/orig.
new_book_case() {
  CASE=$(new_folder "$1") || fail "cannot make a folder"
  mkdir "$CASE/orig" "$CASE/bin"
  make_book "$2" "$CASE/${3:-BOOK.BRC}" "${NEW_BOOK[@]}"
  cp -p "$CASE/${3:-BOOK.BRC}" "$CASE/orig/"
}

# line_of PATH: the report's line for PATH, without the path.
line_of() { grep -F -- "$1$TAB" "$OUT" | cut -f2-; }

assert_line() {
  local actual
  actual=$(line_of "$1")
  [ "$actual" = "$2" ] || fail "the report's line for $1: expected '$2', got '$actual'; report: $(cat "$OUT"); errors: $(cat "$ERR")"
}

process_gone() { ! kill -0 "$1" 2>/dev/null; }
file_there() { [ -s "$1" ]; }

# AS_OTHER: runs a command as nobody, for what root's powers would hide.
other_user "$BIN"

# ---------------------------------------------------------------- backups

# The link race: in a folder others may write, a loop plants a symbolic
# link where the backup goes and takes it away again, while runs with
# --backup go on. The link's target never gets the archive's bytes, and
# each run leaves a backup that is a file of its own.
link_race_case() {
  local kind=$1
  new_book_case "race-$kind" "$kind"
  chmod 1777 "$CASE"
  echo "the victim's own file" >"$CASE/victim"
  cp "$CASE/victim" "$CASE/victim.orig"
  # In perl, as fast as the system lets: a planted link lasts a moment.
  perl -e 'my ($dir, $planted) = (shift, 0);
    until (-e "$dir/stop") { $planted++ if symlink("victim", "$dir/BOOK.BRC~"); unlink "$dir/BOOK.BRC~" }
    open(F, ">", "$dir/planted") and print F "$planted\n"' "$CASE" &
  local attacker=$! run
  trap 'touch "$CASE/stop"; wait' EXIT  # a failed check too ends the attacker
  for ((run = 0; run < 30; run++)); do
    cp -p "$CASE/orig/BOOK.BRC" "$CASE/BOOK.BRC"
    batch --archiver "$kind" --backup BOOK.BRC
    assert_same_file "$CASE/victim.orig" "$CASE/victim" "the link's target after run $run"
  done
  touch "$CASE/stop"
  wait "$attacker"
  [ "$(cat "$CASE/planted")" -gt 0 ] || fail "the attacker never planted its link"
  # Without the attacker: the backup is a file of its own, as it was.
  cp -p "$CASE/orig/BOOK.BRC" "$CASE/BOOK.BRC"
  ln -s victim "$CASE/BOOK.BRC~"
  batch --archiver "$kind" --backup BOOK.BRC
  assert_line BOOK.BRC "deleted${TAB}new members: deleted 2 old members"
  [ ! -L "$CASE/BOOK.BRC~" ] || fail "the backup is still a link"
  assert_same_file "$CASE/orig/BOOK.BRC" "$CASE/BOOK.BRC~" "the backup"
  assert_same_file "$CASE/victim.orig" "$CASE/victim" "the link's target"
  [ -z "$(find "$CASE" -name '.BOOK.BRC~.*')" ] || fail "a private name left: $(ls -a "$CASE")"
}

# make_7z_wrapper NAME BODY: an archiver called NAME (so known as 7-Zip)
# in CASE/bin whose deletion ("d" ARCHIVE NAMES...) runs BODY, with the
# real 7z as REAL; listings go to the real one.
make_7z_wrapper() {
  cat >"$CASE/bin/$1" <<EOF
#!/bin/bash
REAL=\$(command -v 7z)
if [ "\$1" = d ]; then
$2
fi
exec "\$REAL" "\$@"
EOF
  chmod +x "$CASE/bin/$1"
}

# A deletion that takes another member and none of the old ones: the
# archive changed, so its backup stays.
other_member_case() {
  new_book_case other-member 7z
  make_7z_wrapper 7z '  for a; do case $a in *.BRC) arc=$a ;; esac; done
  "$REAL" d -spd "$arc" README.TXT >/dev/null
  exit 0'
  batch --archiver "$CASE/bin/7z" --backup BOOK.BRC
  assert_eq 1 "$STATUS" "exit status"
  [[ "$(line_of BOOK.BRC)" == failed$TAB*"other member gone (README.TXT)"* ]] ||
    fail "the report: $(cat "$OUT")"
  assert_same_file "$CASE/orig/BOOK.BRC" "$CASE/BOOK.BRC~" "the backup of the changed archive"
}

# An archiver known as 7-Zip that writes the archive in place: a hard-link
# backup would change with it, and the run says the backup is lost.
in_place_case() {
  new_book_case in-place 7z
  cat >"$CASE/bin/7z" <<'EOF'
#!/bin/bash
REAL=$(command -v 7z)
if [ "$1" = d ]; then
  for a; do case $a in *.BRC) arc=$a ;; esac; done
  names=()
  seen=0
  for a; do
    [ $seen = 1 ] && names+=("$a")
    [ "$a" = -- ] && seen=1
  done
  cp "$arc" "$arc.work" && "$REAL" d -spd -ssc "$arc.work" -- "${names[@]}" >/dev/null &&
    cat "$arc.work" >"$arc"
  s=$?
  rm -f "$arc.work"
  exit $s
fi
exec "$REAL" "$@"
EOF
  chmod +x "$CASE/bin/7z"
  batch --archiver "$CASE/bin/7z" --backup BOOK.BRC
  assert_eq 1 "$STATUS" "exit status"
  assert_line BOOK.BRC "failed${TAB}new members: deleted 2 old members; the backup is lost: the archiver wrote the archive in place"
  expect_members 7z "$CASE/BOOK.BRC" "$NEW_BOOK_AFTER"
  [ ! -e "$CASE/BOOK.BRC~" ] || fail "a backup that is the changed archive itself"
}

# ---------------------------------------------------------------- the archive as it was

# A private archive owned by another user comes back private and theirs;
# so does its backup.
mode_owner_case() {
  local kind=$1
  new_book_case "mode-$kind" "$kind"
  chmod 600 "$CASE/BOOK.BRC"
  local owner="$(id -u):$(id -g)"
  if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
    owner="$(id -u nobody):$(id -g nobody)"
    chown "$owner" "$CASE/BOOK.BRC"
  fi
  batch --archiver "$kind" --backup BOOK.BRC
  assert_line BOOK.BRC "deleted${TAB}new members: deleted 2 old members"
  local file
  for file in BOOK.BRC BOOK.BRC~; do
    assert_eq "600 $owner" "$(stat -c '%a %u:%g' "$CASE/$file")" "mode and owner of $file"
  done
  expect_members "$kind" "$CASE/BOOK.BRC" "$NEW_BOOK_AFTER"
}

# A symbolic link to an archive: the link stays a link, the file it leads
# to loses its old members, and the backup is a copy beside that file.
symlink_case() {
  local kind=$1
  new_book_case "link-$kind" "$kind" store/S.BRC
  mkdir "$CASE/shelf"
  ln -s ../store/S.BRC "$CASE/shelf/S.BRC"
  batch --archiver "$kind" --backup shelf/S.BRC
  assert_line shelf/S.BRC "deleted${TAB}new members: deleted 2 old members"
  [ -L "$CASE/shelf/S.BRC" ] || fail "the link is no longer a link"
  assert_eq ../store/S.BRC "$(readlink "$CASE/shelf/S.BRC")" "where the link leads"
  expect_members "$kind" "$CASE/store/S.BRC" "$NEW_BOOK_AFTER"
  [ ! -e "$CASE/shelf/S.BRC~" ] && [ ! -L "$CASE/shelf/S.BRC~" ] || fail "a backup beside the link"
  [ ! -L "$CASE/store/S.BRC~" ] || fail "the backup is a link"
  assert_same_file "$CASE/orig/S.BRC" "$CASE/store/S.BRC~" "the backup beside the file"
}

# An archive with a second name: 7-Zip leaves that name with the old
# content, and the line says so.
hard_link_case() {
  new_book_case hard-link 7z
  ln "$CASE/BOOK.BRC" "$CASE/SAME.BRC"
  batch --archiver 7z BOOK.BRC
  assert_line BOOK.BRC "deleted${TAB}new members: deleted 2 old members; its 1 other name keeps the old content"
  assert_same_file "$CASE/orig/BOOK.BRC" "$CASE/SAME.BRC" "the other name"
}

# ---------------------------------------------------------------- locks and signals

# make_slow_deletion: zip, except that a deletion writes its pid to
# CASE/slow.pid and waits for CASE/go before it starts.
make_slow_deletion() {
  cat >"$CASE/bin/slowzip" <<EOF
#!/bin/sh
if [ "\$1" = -d ]; then
  echo \$\$ >"$CASE/slow.pid.new" && mv "$CASE/slow.pid.new" "$CASE/slow.pid"
  while [ ! -e "$CASE/go" ]; do sleep 0.05; done
  # Its words would go to the pipe of a program that may be gone.
  exec zip -q "\$@"
fi
exec zip "\$@"
EOF
  chmod +x "$CASE/bin/slowzip"
}

# kill -9 of a run during a slow deletion: the archiver goes on and holds
# the lock, so a second run finds the archive busy; once the archiver is
# done, a third run works on it.
kill_case() {
  new_book_case kill zip
  make_slow_deletion
  (cd "$CASE" && TMPDIR=$E2E_TMP exec "$BIN" --field-rule --archiver "$CASE/bin/slowzip" \
    --list-switch -sf --delete-switch -d BOOK.BRC </dev/null >"$CASE/first" 2>&1) &
  local run=$!
  trap 'touch "$CASE/go"' EXIT  # a failed check too lets the deletion end
  wait_until "the slow deletion to start" file_there "$CASE/slow.pid"
  kill -9 "$run"
  wait "$run" 2>/dev/null
  batch --archiver zip BOOK.BRC
  assert_line BOOK.BRC "skipped${TAB}busy: another run is working on it: skipped"
  assert_same_file "$CASE/orig/BOOK.BRC" "$CASE/BOOK.BRC" "the archive while the first deletion waits"
  touch "$CASE/go"
  wait_until "the first run's archiver to end" process_gone "$(cat "$CASE/slow.pid")"
  expect_members zip "$CASE/BOOK.BRC" "$NEW_BOOK_AFTER"
  batch --archiver zip BOOK.BRC
  assert_line BOOK.BRC "skipped${TAB}new members: no old members to delete"
  # The killed run's listing is left in its TMPDIR: nothing could remove it.
  rm -rf "${E2E_TMP:?}"/vantry-*
}

# SIGTERM that comes once the archiver has finished the deletion: the
# line says what was done, and the run still ends by the signal.
term_after_case() {
  local kind=$1 switch=$2
  new_book_case "term-after-$kind" "$kind"
  cat >"$CASE/bin/$kind" <<EOF
#!/bin/bash
real=\$(PATH=\${PATH#$CASE/bin:} command -v $kind)
if [ "\$1" = $switch ]; then
  trap '' TERM
  "\$real" "\$@" >/dev/null
  s=\$?
  kill -TERM \$PPID
  exit \$s
fi
exec "\$real" "\$@"
EOF
  chmod +x "$CASE/bin/$kind"
  { PATH=$CASE/bin:$PATH batch --archiver "$kind" BOOK.BRC; } 2>/dev/null  # bash's "Terminated"
  assert_eq 143 "$STATUS" "exit status (by SIGTERM)"
  assert_line BOOK.BRC "deleted${TAB}new members: deleted 2 old members (not checked: interrupted by SIGTERM after the deletion)"
  expect_members "$kind" "$CASE/BOOK.BRC" "$NEW_BOOK_AFTER"
}

# ---------------------------------------------------------------- full disks

# mount_small NAME SIZE: a tmpfs of SIZE at CASE/NAME, or skip the case.
mount_small() {
  mkdir "$CASE/$1"
  if ! mount -t tmpfs -o "size=$2,mode=0700" tmpfs "$CASE/$1" 2>/dev/null; then
    echo "SKIP: no tmpfs can be mounted here (needs root and a mount namespace that allows it)"
    return 1
  fi
  MOUNTED+=("$CASE/$1")
}
MOUNTED=()
unmount_all() {
  local dir
  for dir in "${MOUNTED[@]}"; do umount "$dir" 2>/dev/null; done
  MOUNTED=()
}

# A TMPDIR too small for the listing: the line says so, and nothing of the
# archive is touched. A backup that does not fit names the backup and
# says what the system said.
full_disk_case() {
  local kind=$1
  CASE=$(new_folder "full-$kind") || fail "cannot make a folder"
  mount_small tmp 8k || return 0
  trap unmount_all EXIT
  local members=() i
  for ((i = 0; i < 300; i++)); do members+=("$(printf 'a-long-member-name-to-fill-the-listing-%04d.TXT' "$i")"); done
  make_book "$kind" "$CASE/BIG.BRC" CH1.BRE CH1.BRF "${members[@]}"
  cp "$CASE/BIG.BRC" "$CASE/big.orig"
  OUT=$CASE/out ERR=$CASE/err
  # zip with its own switches reads the archive's directory and writes no
  # listing: a list switch of the user's has its listing run.
  local listing=()
  [ "$kind" = zip ] && listing=(--list-switch -sf)
  (cd "$CASE" && TMPDIR=$CASE/tmp "$BIN" --archiver "$kind" "${listing[@]}" BIG.BRC \
    </dev/null >"$OUT" 2>"$ERR")
  assert_eq 1 "$?" "exit status"
  assert_line BIG.BRC "failed${TAB}listing failed: no space left on device (TMPDIR)"
  assert_same_file "$CASE/big.orig" "$CASE/BIG.BRC" "the archive"
  assert_empty_dir "$CASE/tmp" "the small TMPDIR after the run"
  if [ "$kind" = zip ]; then
    (cd "$CASE" && TMPDIR=$CASE/tmp "$BIN" --archiver zip BIG.BRC </dev/null >"$OUT" 2>"$ERR")
    assert_eq 0 "$?" "exit status without a listing"
    assert_line BIG.BRC "deleted${TAB}new members: deleted 1 old member"
    assert_empty_dir "$CASE/tmp" "the small TMPDIR after the run without a listing"
  fi
  # The archive on a small disk of its own, with room for the listing
  # elsewhere but none for the backup, which zip's run copies (7-Zip's is
  # a second name, which takes no room).
  [ "$kind" = zip ] || { unmount_all; return 0; }
  mount_small shelf 64k || return 0
  make_book "$kind" "$CASE/shelf/BOOK.BRC" "${NEW_BOOK[@]}"
  head -c 40000 /dev/urandom >"$CASE/shelf/filler"
  cp "$CASE/shelf/BOOK.BRC" "$CASE/book.orig"
  head -c $(( $(stat -f -c '%a*%S' "$CASE/shelf") )) /dev/zero >"$CASE/shelf/rest" 2>/dev/null
  (cd "$CASE" && TMPDIR=$E2E_TMP "$BIN" --archiver "$kind" -b shelf/BOOK.BRC </dev/null >"$OUT" 2>"$ERR")
  assert_eq 1 "$?" "exit status"
  assert_line shelf/BOOK.BRC "failed${TAB}backup failed: cannot write shelf/BOOK.BRC~: No space left on device"
  assert_same_file "$CASE/book.orig" "$CASE/shelf/BOOK.BRC" "the archive"
  [ -z "$(find "$CASE/shelf" -name '.BOOK*')" ] || fail "a private name left: $(ls -a "$CASE/shelf")"
  unmount_all
}

# -r over a folder whose deepest archive's path is longer than the system
# takes: that archive gets a failed line of its own.
long_path_case() {
  CASE=$(new_folder long-path) || fail "cannot make a folder"
  make_book zip "$CASE/book.orig" "${NEW_BOOK[@]}"
  local part depth
  part=$(repeat d 200)
  (
    cd "$CASE" && mkdir shelf && cd shelf || exit 1
    cp ../book.orig NEAR.BRC
    for ((depth = 0; depth < 22; depth++)); do mkdir "$part" && cd "$part" || exit 1; done
    cp "$CASE/book.orig" DEEP.BRC
  ) || fail "cannot make the deep folders"
  batch --archiver zip -r shelf
  assert_eq 1 "$STATUS" "exit status"
  assert_line shelf/NEAR.BRC "deleted${TAB}new members: deleted 2 old members"
  grep -q "DEEP.BRC${TAB}failed${TAB}\|${part}${TAB}failed${TAB}" "$OUT" ||
    fail "no failed line for the deep archive: $(cut -c1-40,4400- "$OUT")"
  grep -q "${TAB}summary${TAB}2 archives: 1 deleted, 0 would-delete, 0 skipped, 1 failed" "$OUT" ||
    fail "the summary: $(tail -1 "$OUT")"
}

# ---------------------------------------------------------------- the dry run

# A dry run promises only what the real run can do: an archive others may
# not write, and one in a folder they may not write, are failed in both,
# with the same reason; a writable one would be deleted.
dry_run_case() {
  if [ -n "$OTHER_SKIP" ]; then
    echo "SKIP: $OTHER_SKIP"
    return 0
  fi
  CASE=$(new_folder dry-run) || fail "cannot make a folder"
  chmod 755 "$E2E_DIR" "$CASE"
  mkdir "$CASE/shelf" "$CASE/shelf/locked" "$CASE/tmp"
  make_book zip "$CASE/shelf/READONLY.BRC" "${NEW_BOOK[@]}"
  make_book zip "$CASE/shelf/OPEN.BRC" "${NEW_BOOK[@]}"
  make_book zip "$CASE/shelf/locked/INSIDE.BRC" "${NEW_BOOK[@]}"
  chown -R nobody "$CASE/shelf" "$CASE/tmp"
  chmod 444 "$CASE/shelf/READONLY.BRC"
  chmod 555 "$CASE/shelf/locked"
  local expected="shelf/OPEN.BRC${TAB}would-delete${TAB}new members: would delete 2 old members
shelf/READONLY.BRC${TAB}failed${TAB}cannot write the archive shelf/READONLY.BRC: Permission denied
shelf/locked/INSIDE.BRC${TAB}failed${TAB}cannot write in the archive's folder shelf/locked: Permission denied"
  OUT=$CASE/out ERR=$CASE/err
  (cd "$CASE" && TMPDIR=$CASE/tmp "${AS_OTHER[@]}" "$BIN" --archiver zip -n -r shelf </dev/null >"$OUT" 2>"$ERR")
  assert_eq 1 "$?" "exit status of the dry run"
  assert_eq "$expected" "$(grep -v summary "$OUT")" "the dry run's report"
  (cd "$CASE" && TMPDIR=$CASE/tmp "${AS_OTHER[@]}" "$BIN" --archiver zip -r shelf </dev/null >"$OUT" 2>"$ERR")
  assert_eq 1 "$?" "exit status of the real run"
  assert_eq "${expected/would-delete${TAB}new members: would delete/deleted${TAB}new members: deleted}" \
    "$(grep -v summary "$OUT")" "the real run's report"
  # With --backup, a folder where the backup's name should be.
  make_book zip "$CASE/shelf/BACKUP.BRC" "${NEW_BOOK[@]}"
  mkdir "$CASE/shelf/BACKUP.BRC~"
  chown nobody "$CASE/shelf/BACKUP.BRC" "$CASE/shelf/BACKUP.BRC~"
  (cd "$CASE" && TMPDIR=$CASE/tmp "${AS_OTHER[@]}" "$BIN" --archiver zip -n -b shelf/BACKUP.BRC </dev/null >"$OUT" 2>"$ERR")
  assert_line shelf/BACKUP.BRC "failed${TAB}cannot write the backup shelf/BACKUP.BRC~: Is a directory"
  chmod 700 "$E2E_DIR"
}

# ---------------------------------------------------------------- the interactive program

# A hang-up in tmux while zip works on the archive: zip gets SIGTERM,
# removes its temporary copy beside the archive and leaves the archive as
# it was; nothing is left running. zip itself holds the run: the wrapper's
# "deletion" has it add a member read from a FIFO nobody writes, once its
# temporary copy of the archive is made, as a slow deletion would hold it.
hang_up_case() {
  CASE=$(new_folder hang-up) || fail "cannot make a folder"
  mkdir "$CASE/work" "$CASE/bin"
  mkfifo "$CASE/slow"
  cat >"$CASE/bin/slowzip" <<EOF
#!/bin/sh
[ "\$1" = -d ] && exec zip -FI "\$2" "$CASE/slow"
exec zip "\$@"
EOF
  chmod +x "$CASE/bin/slowzip"
  write_settings "$CASE/work" "$CASE/bin/slowzip"
  make_book zip "$CASE/work/BOOK.BRC" "${NEW_BOOK[@]}"
  cp "$CASE/work/BOOK.BRC" "$CASE/book.orig"
  # A failed check too ends zip: its FIFO gets a writer.
  trap 'exec 3<>"$CASE/slow"; exec 3>&-' EXIT
  app_start "$CASE/work"
  wait_menu
  type_line 1
  answer_update book -d -sf
  send_keys Enter
  temp_made() { [ -n "$(find "$CASE/work" -name 'zi*')" ]; }
  temp_gone() { [ -z "$(find "$CASE/work" -name 'zi*')" ]; }
  wait_until "zip's temporary copy beside the archive" temp_made
  local program
  program=$(pgrep -P "$(tmux_ display -p -t e2e '#{pane_pid}')" | head -1)
  [ -n "$program" ] || fail "the program is not found under its pane"
  tmux_ kill-server
  wait_until "the program to end" process_gone "$program"
  wait_until "zip's temporary copy to go" temp_gone
  assert_same_file "$CASE/book.orig" "$CASE/work/BOOK.BRC" "the archive"
  no_zip_left() { ! pgrep -f "zip -FI .*$CASE" >/dev/null; }
  wait_until "zip to end" no_zip_left
  assert_empty_dir "$E2E_TMP" "the temporary folder after the hang-up"
}

# The interactive program takes the lock too: while a batch run works on
# the archive, it stops with an error report and says why after the end.
interactive_lock_case() {
  new_book_case interactive-lock zip
  make_slow_deletion
  (cd "$CASE" && TMPDIR=$E2E_TMP exec "$BIN" --field-rule --archiver "$CASE/bin/slowzip" \
    --list-switch -sf --delete-switch -d BOOK.BRC </dev/null >"$CASE/first" 2>&1) &
  local run=$!
  trap 'touch "$CASE/go"' EXIT  # a failed check too lets the deletion end
  wait_until "the slow deletion to start" file_there "$CASE/slow.pid"
  write_settings "$CASE" zip
  app_start "$CASE" -- bash -c 'exec "$0" 2>"$1"' "$BIN" "$CASE/err"
  wait_menu
  type_line 1
  answer_update book -d -sf
  send_keys Enter
  expect_exit 70
  assert_eq "Error 70 at pgm-ctr: 420" "$(screen_row 5)" "the report"
  assert_eq "vantry-update: error 70: another run is working on the archive BOOK.BRC" \
    "$(cat "$CASE/err")" "standard error after the end"
  assert_same_file "$CASE/orig/BOOK.BRC" "$CASE/BOOK.BRC" "the archive the batch run holds"
  touch "$CASE/go"
  wait "$run"
  grep -q "^BOOK.BRC${TAB}deleted" "$CASE/first" || fail "the batch run: $(cat "$CASE/first")"
  expect_members zip "$CASE/BOOK.BRC" "$NEW_BOOK_AFTER"
}

# The interactive update with 7-Zip, which writes a new file: a private
# archive stays private.
interactive_mode_case() {
  new_book_case interactive-mode 7z
  chmod 600 "$CASE/BOOK.BRC"
  write_settings "$CASE" 7z
  app_start "$CASE"
  wait_menu
  type_line 1
  answer_update book d l
  send_keys Enter
  wait_menu
  type_line ex
  expect_exit 0
  expect_members 7z "$CASE/BOOK.BRC" "$NEW_BOOK_AFTER"
  assert_eq 600 "$(stat -c %a "$CASE/BOOK.BRC")" "the archive's mode"
}

# ---------------------------------------------------------------- cases

run_case "zip: a link planted where the backup goes is never written through" link_race_case zip
run_case "7z: a link planted where the backup goes is never written through" link_race_case 7z
run_case "7z: a deletion that takes another member keeps the backup" other_member_case
run_case "an archiver known as 7-Zip that writes in place: the backup is lost, and said" in_place_case
run_case "zip: a 0600 archive of another user's comes back so" mode_owner_case zip
run_case "7z: a 0600 archive of another user's comes back so" mode_owner_case 7z
run_case "zip: a symlinked archive is worked on through its file" symlink_case zip
run_case "7z: a symlinked archive is worked on through its file" symlink_case 7z
run_case "7z: an archive's other name keeps the old content, and the line says so" hard_link_case
run_case "kill -9 during a slow deletion: the lock lives on with the archiver" kill_case
run_case "zip: SIGTERM after the deletion finished: deleted" term_after_case zip -d
run_case "7z: SIGTERM after the deletion finished: deleted" term_after_case 7z d
run_case "zip: a small tmpfs as TMPDIR, and a disk too full for the backup" full_disk_case zip
run_case "7z: a small tmpfs as TMPDIR, and a disk too full for the backup" full_disk_case 7z
run_case "-r: an archive whose path is too long has a failed line" long_path_case
run_case "a dry run over read-only archives and folders" dry_run_case
run_case "a hang-up in tmux during zip's deletion: zip cleans up" hang_up_case
run_case "the interactive program finds the archive busy" interactive_lock_case
run_case "7z: the interactive update keeps a 0600 archive so" interactive_mode_case

e2e_finish
