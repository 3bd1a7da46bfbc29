# Fault runs: the real program in tmux through failing archivers, unusable
# folders, broken settings files, signals, hang-ups, Ctrl+C and pasted keys.
# After every run it checks that nothing was lost: the archive as expected
# (byte for byte where nothing should change), no file left in the program's
# TMPDIR, the working folder as before, the terminal's settings as before
# and the cursor shown. Prints one table row per run and fails if any does.
# The harness (folders, fake archivers, checks, the parallel runner) is in
# fault_lib.sh.
source "$(dirname "$0")/fault_lib.sh"
fault_setup "$@"

# ---------------------------------------------------------------- archivers failing

archiver_missing() {
  fixture 'nosucharchiver -A'
  take_snapshot
  start
  to_prompt last
  send_keys Enter
  wait_until "the confirmation" row_starts 24 "$CONFIRM_PROMPT"
  shell_says nosucharchiver
  after_update y
  leave
  nothing_lost same
}

archiver_killed() {
  fixture "$(fake_archiver "echo 'Archive contents follow'; kill -KILL \$\$")" new
  take_snapshot
  start
  to_prompt last
  send_keys Enter
  after_update n
  assert_eq yes "$ASKED" "the confirmation after a listing without new members"
  leave
  nothing_lost same
}

# 200 MB of ordinary lines; the only new members come at the very end, so
# the deletion shows that the scan read everything.
listing_huge() {
  E2E_TIMEOUT=180
  local free
  free=$(df -Pk "$E2E_TMP" | awk 'NR == 2 { print $4 }')
  if ((free < 500000)); then
    echo "SKIP: only ${free} KB free in $E2E_TMP for a 200 MB listing" >"$CASE/skip"
    exit 0
  fi
  fixture "$(fake_archiver "yes '  docs/item-0001.txt' | head -c 209715200; printf '  CH1.BRE\n  CH2.BRE\n'; exit 0")" new
  take_snapshot
  start
  to_prompt last
  local t0=$SECONDS
  send_keys Enter
  after_update n
  note "scan and deletion in $((SECONDS - t0)) s"
  assert_eq no "$ASKED" "the confirmation (the new members stand at the end of the listing)"
  leave
  nothing_lost deleted
}

# Random bytes: new members may appear by chance, so either way is right.
listing_garbage() {
  fixture "$(fake_archiver "head -c 1048576 /dev/urandom; exit 0")" new
  take_snapshot
  start
  to_prompt last
  send_keys Enter
  after_update n
  leave
  if [ "$ASKED" = yes ]; then nothing_lost same; else nothing_lost deleted; fi
}

listing_long_line() {
  fixture "$(fake_archiver "head -c 40000 /dev/zero | tr '\\0' x; echo; exit 0")" new
  take_snapshot
  start
  to_prompt last
  send_keys Enter
  ended_with 15
  report_shown 15
  nothing_lost same
}

# ---------------------------------------------------------------- folders

tmpdir_missing() {
  fixture
  take_snapshot
  start TMPDIR="$CASE/no-such-folder"
  to_prompt last
  send_keys Enter
  ended_with 76
  report_shown 76
  [ ! -e "$CASE/no-such-folder" ] || fail "the missing TMPDIR was created"
  nothing_lost same
}

tmpdir_not_writable() {
  need_other_user
  fixture
  chmod 555 "$E2E_TMP"
  own_for_other "$WORK"
  take_snapshot
  start AS_USER=other
  to_prompt last
  send_keys Enter
  ended_with 75
  report_shown 75
  nothing_lost same
}

question_menu_or_end() { exited || at_menu_or_question; }

# TMPDIR a folder that another user may write to, without the sticky bit.
# That user swaps whatever the program makes there for a link to a file of
# the program's user, or renames its folder away and puts in one of their
# own with such a link, while a slow interpreter starts. The shell must
# never write through their link, and the listing read must be the
# archiver's own.
tmpdir_shared_attacked() {
  need_other_user
  fixture "$(fake_archiver "out=\$(readlink /proc/\$\$/fd/1); echo \"\$out\" >'$STATE/listing-path'")" old
  local shared=$CASE/shared victim=$CASE/victim
  mkdir "$shared" && chmod 777 "$shared"
  echo "precious" >"$victim"
  cp -p "$victim" "$ORIG/victim"
  mkdir "$CASE/bin/slow"
  printf '#!/bin/sh\nsleep 0.5\nexec /bin/sh "$@"\n' >"$CASE/bin/slow/sh"
  chmod 755 "$CASE/bin/slow" "$CASE/bin/slow/sh"
  cat >"$CASE/bin/attacker" <<'SCRIPT'
#!/bin/bash
shared=$1 victim=$2 stop=$3
passes=0
while [ ! -e "$stop" ] && [ -d "$shared" ]; do  # gone with the case
  for entry in "$shared"/vantry-*; do
    [[ -L $entry || ! -e $entry || $entry == *.moved ]] && continue
    if [ -d "$entry" ]; then
      mv "$entry" "$entry.moved" && mkdir "$entry" && ln -s "$victim" "$entry/listing.lst"
    else
      rm -f "$entry" && ln -s "$victim" "$entry"
    fi && echo "$entry" >>"$stop.swapped"
  done
  passes=$((passes + 1))
  echo $passes >"$stop.passes.new" && mv -f "$stop.passes.new" "$stop.passes"
  sleep 0.01
done
SCRIPT
  chmod 755 "$CASE/bin/attacker"
  "${AS_OTHER[@]}" "$CASE/bin/attacker" "$shared" "$victim" "$STATE/stop" &
  local attacker=$! passes
  # Its chance: watching from before the program starts until after the
  # listing has been made and read. An attacker that cannot run is a skip.
  attacker_passed() { [ -s "$STATE/stop.passes" ] && (($(cat "$STATE/stop.passes") > $1)); }
  attacker_ready() { attacker_passed 0 || ! kill -0 "$attacker" 2>/dev/null; }
  wait_until "the other user's attacker to start" attacker_ready
  if ! attacker_passed 0; then
    echo "SKIP: the other user's attacker did not run" >"$CASE/skip"
    exit 0
  fi
  take_snapshot
  start TMPDIR="$shared" COMSPEC="$CASE/bin/slow/sh"
  to_prompt last
  send_keys Enter
  wait_until "the menu, the confirmation or the end" question_menu_or_end
  passes=$(cat "$STATE/stop.passes")
  wait_until "the attacker to look once more" attacker_passed "$passes"
  : >"$STATE/stop"
  wait "$attacker"
  if [ -s "$STATE/stop.swapped" ]; then
    note "swapped by the other user: $(sed "s|^$shared/||" "$STATE/stop.swapped" | tr '\n' ' ')"
  else
    note "nothing of the program's in the shared folder to swap"
  fi
  assert_same_file "$ORIG/victim" "$victim" "the program's user's file"
  note "file behind the link unchanged"
  exited && fail "the program ended: $(screen_text | grep -oE 'Error [0-9]+ at pgm-ctr: [0-9]+')"
  after_update n
  leave
  assert_eq yes "$ASKED" "the confirmation (the archive has no new members)"
  local listing
  listing=$(cat "$STATE/listing-path" 2>/dev/null)
  [ -n "$listing" ] || fail "the archiver's listing went nowhere"
  [[ $listing != "$shared"/* ]] || fail "the listing went into the shared folder: $listing"
  [ ! -e "$(dirname "$listing")" ] || fail "the listing's folder is left: $(dirname "$listing")"
  note "listing in $(dirname "$(dirname "$listing")"), removed"
  local left
  left=$(find "$shared" -mindepth 1 -user "$(id -u)")
  [ -z "$left" ] || fail "left in the shared folder: $left"
  nothing_lost same
}

# zip_alone_on_a_copy MODE_OF_ARCHIVE MODE_OF_FOLDER: what zip itself does,
# as the same user, with an archive like ours; prints same or deleted.
zip_alone_on_a_copy() {
  local trial=$CASE/trial
  mkdir "$trial" && cp "$ORIG/BOOK.BRC" "$trial/BOOK.BRC"
  chmod "$1" "$trial/BOOK.BRC"
  own_for_other "$trial"
  chmod "$2" "$trial"
  (cd "$trial" && "${AS_OTHER[@]}" zip -d BOOK.BRC '*.BRF') >"$CASE/trial.log" 2>&1
  if cmp -s "$ORIG/BOOK.BRC" "$trial/BOOK.BRC"; then echo same; else echo deleted; fi
  chmod 755 "$trial"
}

archive_read_only() {
  need_other_user
  fixture
  local zip_does
  zip_does=$(zip_alone_on_a_copy 444 755)
  note "zip alone: archive $zip_does ($(tail -1 "$CASE/trial.log"))"
  chmod 444 "$WORK/BOOK.BRC"
  own_for_other "$WORK"
  take_snapshot
  start AS_USER=other
  to_prompt last
  send_keys Enter
  after_update n
  leave
  nothing_lost "$zip_does"
}

folder_read_only() {
  need_other_user
  fixture
  local zip_does
  zip_does=$(zip_alone_on_a_copy 644 555)
  note "zip alone: archive $zip_does ($(tail -1 "$CASE/trial.log"))"
  own_for_other "$WORK"
  chmod 555 "$WORK"
  take_snapshot
  start AS_USER=other
  to_prompt last
  send_keys Enter
  after_update n
  leave
  nothing_lost same
}

# ---------------------------------------------------------------- settings

settings_folder() {
  fixture none
  mkdir "$WORK/VANTRY.DEF"
  take_snapshot
  start
  to_prompt last
  send_keys Enter
  wait_until "the confirmation" row_starts 24 "$CONFIRM_PROMPT"
  note "menu shown"
  shell_says PKZIP
  after_update n
  leave
  nothing_lost same
}

settings_unreadable() {
  need_other_user
  fixture
  own_for_other "$WORK"
  chmod 000 "$WORK/VANTRY.DEF"
  take_snapshot
  start AS_USER=other
  ended_with 75
  report_shown 75
  nothing_lost same
}

# settings_error EXPECTED_ERROR WRITER: VANTRY.DEF as the command WRITER
# prints it; the program stops with the error before anything is drawn.
settings_error() {
  fixture none
  "$2" >"$WORK/VANTRY.DEF"
  take_snapshot
  start
  ended_with "$1"
  report_shown "$1"
  nothing_lost same
}

one_huge_field() {
  head -c 1048576 /dev/zero | tr '\0' x
  printf '\nzip -A\nC:\\BREVANTA\n80\n25\n'
}
open_quote() { printf 'Brevanta\n"zip -A\nC:\\BREVANTA\n80\n25\n'; }

menu_or_end() { exited || row_is 24 "$MENU_PROMPT"; }

# Random bytes: an error report or the menu, never a crash.
settings_binary() {
  fixture none
  head -c 4096 /dev/urandom >"$WORK/VANTRY.DEF"
  take_snapshot
  start
  wait_until "the menu or the end" menu_or_end
  if exited; then
    wait_exit
    note "status $STATUS"
    ((STATUS > 0 && STATUS < 128)) || fail "status $STATUS after a binary VANTRY.DEF"
    report_shown "$STATUS"
  else
    note "menu shown"
    leave
  fi
  nothing_lost same
}

comspec_missing() {
  fixture
  take_snapshot
  start COMSPEC="$CASE/no-such/COMMAND.COM"
  to_prompt last
  send_keys Enter
  ended_with 53
  report_shown 53
  nothing_lost same
}

# ---------------------------------------------------------------- signals

# signal_at SIGNAL WHERE: the signal to the program at a prompt (menu,
# archive, delete, list, last, confirm), while the listing command runs
# (listing) or while the deletion runs (deleting).
signal_at() {
  local sig=$1 where=$2 want=same status
  case $sig in TERM) status=143 ;; HUP) status=129 ;; esac
  case $where in
    confirm) fixture '' old ;;
    listing) fixture "$(fake_archiver ": >'$STATE/listing'; nap 50")" ;;
    deleting) fixture "$(fake_archiver : ": >'$STATE/deleting'; nap 50")"; want=same-or-deleted ;;
    *) fixture ;;
  esac
  take_snapshot
  start
  to_prompt "$where"
  case $where in
    confirm)
      send_keys Enter
      wait_until "the confirmation" row_starts 24 "$CONFIRM_PROMPT" ;;
    listing)
      start_listing checked ;;
    deleting)
      send_keys Enter
      wait_until "the deletion command" test -e "$STATE/deleting" ;;
  esac
  local pid
  pid=$(program_pid)
  kill -s "$sig" "$pid"
  ended_with "$status"
  archivers_ended || note "archiver still running after the program ended"
  no_report
  nothing_lost "$want"
}

# kill_window WHERE: the tmux window goes (the program's terminal hangs
# up) at the last chance or while the listing runs.
kill_window() {
  local where=$1
  case $where in
    listing) fixture "$(fake_archiver ": >'$STATE/listing'; nap 50")" ;;
    *) fixture ;;
  esac
  take_snapshot
  start
  to_prompt last
  if [ "$where" = listing ]; then
    start_listing checked
  fi
  local pid
  pid=$(program_pid)
  tmux_ kill-window -t e2e >/dev/null 2>&1 || fail "tmux kill-window failed"
  wait_until "the program to end after the hang-up" gone "$pid"
  note "program ended"
  nothing_lost same no-terminal
}

# ctrl_c_at WHERE: Ctrl+C at a prompt ends the program at once, status 0.
ctrl_c_at() {
  local where=$1
  if [ "$where" = confirm ]; then fixture '' old; else fixture; fi
  take_snapshot
  start
  to_prompt "$where"
  if [ "$where" = confirm ]; then
    send_keys Enter
    wait_until "the confirmation" row_starts 24 "$CONFIRM_PROMPT"
  fi
  send_keys C-c
  ended_with 0
  no_report
  nothing_lost same
}

# ending_signal SIGNAL WHERE: one of the other signals that end a program
# by default, at the last chance or while the listing runs (the archiver
# notes what it is told): it ends the program as SIGTERM does, the terminal
# restored, the listing removed, the command's group told, and the program
# dies of that same signal.
ending_signal() {
  local sig=$1 where=$2
  if [ "$where" = listing ]; then
    fixture "$(fake_archiver "trap 'echo TERM >>\"$STATE/told\"; exit 143' TERM; : >'$STATE/listing'; nap 100")"
  else
    fixture
  fi
  take_snapshot
  start
  to_prompt last
  if [ "$where" = listing ]; then
    start_listing checked quietly
  fi
  local pid
  pid=$(program_pid)
  kill -s "$sig" "$pid"
  ended_with $((128 + $(kill -l "$sig")))
  if [ "$where" = listing ]; then
    archivers_ended || fail "the archiver still runs after the program ended"
    [ -s "$STATE/told" ] || fail "the archiver was not told to end"
    note "archiver told SIG$(head -1 "$STATE/told")"
  fi
  no_report
  nothing_lost same
}

# deaf_archiver WHO [twice]: the archiver (WHO=archiver) or a child it
# leaves behind (WHO=child) lives on through SIGTERM (noting it); SIGTERM to the program tells
# the group, and 2 s later the group is killed, before the program ends.
deaf_archiver() {
  cat >"$CASE/bin/deaf" <<SCRIPT
#!/bin/sh
trap "echo TERM >>'$STATE/deaf-told'" TERM
echo \$\$ >>'$STATE/pids'
i=0
while [ \$i -lt 150 ]; do sleep 0.1; i=\$((i + 1)); done
: >'$STATE/finished'
SCRIPT
  chmod 755 "$CASE/bin/deaf"
  if [ "$1" = archiver ]; then
    fixture "$(fake_archiver ": >'$STATE/listing'; exec '$CASE/bin/deaf'")"
  else
    fixture "$(fake_archiver "'$CASE/bin/deaf' & : >'$STATE/listing'; wait")"
  fi
  take_snapshot
  start
  to_prompt last
  start_listing
  local pid t0=${EPOCHREALTIME/./}
  pid=$(program_pid)
  kill -TERM "$pid"
  if [ "${2-}" = twice ]; then
    # Asked again before the 2 s are up, once the first has been passed on:
    # the program goes at once, and the group with it.
    wait_until "the archiver to be told" test -s "$STATE/deaf-told"
    kill -TERM "$pid"
  fi
  ended_with 143
  if [ "${2-}" = twice ]; then
    # Killed, not left to run its 15 s: a loaded machine may take more than
    # a second to end a killed process.
    E2E_TIMEOUT=5 wait_until "the archiver to be gone with the program" archivers_ended
  fi
  local ms=$(((${EPOCHREALTIME/./} - t0) / 1000))
  archivers_ended || fail "the archiver still runs after the program ended"
  [ ! -e "$STATE/finished" ] || fail "the archiver ran to its end"
  note "group killed; the program ended $((ms / 1000)).$((ms % 1000 / 100)) s after the first SIGTERM"
  no_report
  nothing_lost same
}

# job_stop HOW: at the archive prompt with 'boo' typed, the job is stopped
# by SIGTSTP (tstp), by the suspend key (ctrl-z) or by SIGSTOP (stop), the
# shell writes over the screen, and fg continues it: the terminal was the
# shell's meanwhile (not after SIGSTOP, which cannot be caught), the whole
# screen comes back, and the field still holds 'boo'.
job_stop() {
  fixture
  take_snapshot
  start AS_JOB=foreground
  to_prompt archive
  send_text boo
  wait_row 24 "${ARCHIVE_PROMPT}boo$(repeat / 37)"
  local before pid
  before=$(screen_text)
  pid=$(job_pid)
  case $1 in
    tstp) kill -TSTP "$pid" ;;
    ctrl-z) send_keys C-z ;;
    stop) kill -STOP "$pid" ;;
  esac
  wait_until "the shell to see the job stopped" test -e "$STATE/stopped"
  note "stopped (status $(cat "$STATE/stopped"))"
  if [ "$1" != stop ]; then
    assert_eq "$(cat "$RUN/stty.before")" "$(cat "$STATE/stty.stopped")" "stty -g while stopped"
    assert_eq 1 "$(cursor_visible)" "cursor shown while stopped"
    assert_eq 1 "$(tmux_ display -p -t e2e '#{wrap_flag}')" "autowrap on while stopped"
    note "terminal the shell's while stopped"
  fi
  wait_screen "the shell wrote here"
  : >"$STATE/go"
  wait_until "the whole screen back" screen_is "$before"
  assert_eq 0 "$(cursor_visible)" "cursor hidden again"
  note "after fg: the whole screen repainted"
  send_text k
  send_keys Enter
  wait_row 24 "$DELETE_PROMPT$(repeat / 10)"
  note "'boo' kept: 'k' Enter found BOOK.BRC"
  send_keys C-c
  ended_with 0
  if [ "$1" = stop ]; then
    # The shell took the modes it found at the uncaught stop for its own
    # and puts them back after the job: only what the program shows counts.
    assert_eq 1 "$(cursor_visible)" "cursor shown after the program"
    no_crash_shown
    nothing_lost same no-terminal
  else
    nothing_lost same
  fi
}
screen_is() { [ "$(screen_text)" = "$1" ]; }

started_or_drew() { find_job_pid >/dev/null || screen_has "$PROGRAM_NAME"; }
# How often the process has given up the processor to wait.
sleeps_of() { sed -n 's/^voluntary_ctxt_switches:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null || echo 0; }

# job_background [IGNORE_TTOU=1]: started behind the shell, the program
# draws nothing and leaves the terminal's settings alone until fg brings
# it forward; then the menu.
job_background() {
  fixture
  take_snapshot
  start AS_JOB=background "$@"
  local pid
  wait_until "the program to start" started_or_drew
  screen_has "$PROGRAM_NAME" && fail "the program drew while in the background"
  pid=$(job_pid)
  # It keeps still: stopped, or (SIGTTOU ignored) seen to go round its
  # wait for the terminal five times, each turn a sleep of its own.
  local switches
  switches=$(sleeps_of "$pid")
  keeps_still() {
    screen_has "$PROGRAM_NAME" && fail "the program drew while in the background"
    stopped "$pid" || (($(sleeps_of "$pid") >= switches + 5))
  }
  wait_until "the program to keep still in the background" keeps_still
  assert_eq "$(cat "$RUN/stty.before")" "$(stty -g <"$(tmux_ display -p -t e2e '#{pane_tty}')")" \
    "stty -g while in the background"
  if stopped "$pid"; then note "stopped in the background"; else note "waiting in the background"; fi
  note "nothing drawn, terminal untouched"
  : >"$STATE/go"
  wait_menu
  assert_screen "$(menu_screen)" "the menu once in the foreground"
  note "menu after fg"
  leave
  nothing_lost same
}

# Ctrl+Z while the listing runs reaches the archiver's group, which holds
# the terminal; the program continues it, and the update goes on.
ctrl_z_while_listing() {
  fixture "$(fake_archiver ": >'$STATE/listing'; nap 10")"
  take_snapshot
  start AS_JOB=foreground
  to_prompt last
  start_listing
  send_keys C-z
  after_update n
  assert_eq no "$ASKED" "the confirmation (the listing shows CH1.BRE)"
  [ ! -e "$STATE/stopped" ] || fail "the program stopped"
  leave
  nothing_lost deleted
}

# ---------------------------------------------------------------- fast keys

# 200 characters at once at the 40-character archive prompt: the field
# shows exactly the first 40, the rest is dropped, and the prompt that
# follows starts empty.
paste_at_archive() {
  fixture
  take_snapshot
  start
  to_prompt archive
  local cycle=abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ
  local paste
  paste=$(repeat "$cycle" 4)
  paste=${paste:0:200}
  send_text "$paste"
  wait_row 24 "$ARCHIVE_PROMPT${paste:0:40}"
  note "row shows the first 40 characters"
  send_keys Enter
  wait_row 24 "$ARCHIVE_PROMPT$(repeat / 40)"
  note "asked again with an empty field"
  type_line book
  wait_row 24 "$DELETE_PROMPT$(repeat / 10)"
  send_keys C-c
  ended_with 0
  nothing_lost same
}

# ---------------------------------------------------------------- names and interpreters

# A "*" takes the rest of the name, as on DOS: 'b*x' is 'b*' and finds
# BOOK.BRC.
star_inside_name() {
  fixture
  take_snapshot
  start
  to_prompt last 'b*x'
  note "'b*x' found an archive"
  send_keys Enter
  after_update n
  assert_eq no "$ASKED" "the confirmation (the listing shows CH1.BRE)"
  leave
  nothing_lost deleted
}

# arc/BREAD.BRC has old members only; the archiver's header names it bare.
own_bare_name() {
  fixture "$(fake_archiver "echo 'Archive:  BREAD.BRC'")" old
  mkdir "$WORK/arc" && cp -p "$WORK/BOOK.BRC" "$WORK/arc/BREAD.BRC"
  take_snapshot
  start
  to_prompt last arc/bread
  send_keys Enter
  after_update n
  assert_eq yes "$ASKED" "the confirmation (only the archive's own name holds BRE)"
  leave
  nothing_lost same
}

# comspec_link NAME: COMSPEC a symbolic link NAME that leads to /bin/sh.
comspec_link() {
  fixture
  ln -s "$(readlink -f /bin/sh)" "$CASE/bin/$1" || fail "cannot link $1"
  take_snapshot
  start COMSPEC="$CASE/bin/$1"
  to_prompt last
  send_keys Enter
  after_update n
  assert_eq no "$ASKED" "the confirmation (the listing shows CH1.BRE)"
  leave
  nothing_lost deleted
}

# ---------------------------------------------------------------- type-ahead

# 'y' and Enter typed while the archiver lists an archive without new
# members: the confirmation still waits for its own answer.
typed_while_listing() {
  fixture "$(fake_archiver ": >'$STATE/listing'; nap 10")" old
  take_snapshot
  start
  to_prompt last
  start_listing
  send_text y
  send_keys Enter
  note "'y' Enter typed while listing"
  after_update n
  assert_eq yes "$ASKED" "the confirmation after a listing without new members"
  leave
  nothing_lost same
}

# A key typed right after the list switch, during the beep, does not pass
# the last chance: Escape, typed once it is asked, still abandons.
typed_during_beep() {
  fixture "$(fake_archiver ": >'$STATE/listing'")"
  take_snapshot
  start
  to_prompt list
  send_text -sf
  send_keys Enter
  send_text x
  note "'x' typed during the beep"
  wait_row 24 "$LAST_CHANCE"
  send_keys Escape
  wait_menu
  [ ! -e "$STATE/listing" ] || fail "the listing ran: the typed-ahead key passed the last chance"
  note "Escape abandoned, nothing ran"
  leave
  nothing_lost same
}

declare -A PROMPT_LABEL=([menu]="menu prompt" [archive]="archive prompt"
  [delete]="delete-switch prompt" [list]="list-switch prompt" [last]="last chance"
  [confirm]="confirmation")

# The slowest first, so that they overlap the rest.
add_case "listing of 200 MB" "scan reads it all, no question, *.BRF deleted" listing_huge
for sig in TERM HUP; do
  status=$((128 + $(kill -l "$sig")))
  add_case "SIG$sig while listing" "status $status, no message, listing file removed, archive unchanged" signal_at "$sig" listing
  add_case "SIG$sig while deleting" "status $status, archive unchanged or *.BRF deleted, sound" signal_at "$sig" deleting
done
add_case "window killed while listing" "program ends, listing file removed, archive unchanged" kill_window listing

add_case "archiver missing" "the shell's 'not found', question, 'y': archive unchanged" archiver_missing
add_case "archiver killed by SIGKILL while listing" "question, 'n': archive unchanged" archiver_killed
add_case "listing of 1 MB random bytes" "no crash; question ('n': unchanged) or *.BRF deleted" listing_garbage
add_case "listing with a 40,000-character line" "error 15, status 15, listing file removed, archive unchanged" listing_long_line
add_case "TMPDIR missing" "error 76 before anything changed, status 76" tmpdir_missing
add_case "TMPDIR not writable (mode 555)" "error 75 before anything changed, status 75" tmpdir_not_writable
add_case "TMPDIR shared (777, no sticky bit), another user swapping" "no write through their link; private folder in /tmp; question; all removed" tmpdir_shared_attacked
add_case "archive read-only (mode 444)" "what zip does alone; back at the menu; nothing lost" archive_read_only
add_case "working folder read-only (mode 555)" "zip cannot write: archive unchanged, back at the menu" folder_read_only
add_case "VANTRY.DEF a folder" "default PKZIP, the menu shows" settings_folder
add_case "VANTRY.DEF unreadable (mode 000)" "error 75, status 75" settings_unreadable
add_case "VANTRY.DEF empty" "error 62, status 62" settings_error 62 true
add_case "VANTRY.DEF binary" "an error report (status < 128) or the menu; no crash" settings_binary
add_case "VANTRY.DEF one 1 MB field" "error 15, status 15" settings_error 15 one_huge_field
add_case "VANTRY.DEF quoted field never closed" "error 62, status 62" settings_error 62 open_quote
add_case "COMSPEC names a missing file" "error 53 at the listing command, status 53, nothing changed" comspec_missing
for sig in TERM HUP; do
  status=$((128 + $(kill -l "$sig")))
  for where in menu archive delete list last confirm; do
    add_case "SIG$sig at the ${PROMPT_LABEL[$where]}" "status $status, no message, archive unchanged" signal_at "$sig" "$where"
  done
done
for sig in QUIT PIPE USR1 USR2 ALRM VTALRM PROF XCPU XFSZ SYS TRAP PWR STKFLT; do
  status=$((128 + $(kill -l "$sig")))
  add_case "SIG$sig while listing" "status $status, archiver told, listing removed, archive unchanged" ending_signal "$sig" listing
  add_case "SIG$sig at the last chance" "status $status, terminal restored, archive unchanged" ending_signal "$sig" last
done
add_case "SIGTERM, archiver ignoring it" "group killed 2 s later, then status 143; archive unchanged" deaf_archiver archiver
add_case "SIGTERM twice, archiver ignoring it" "the program goes at once, the group killed with it; status 143" deaf_archiver archiver twice
add_case "SIGTERM, archiver's child ignoring it" "group killed 2 s later, then status 143; archive unchanged" deaf_archiver child
add_case "SIGTSTP at the archive prompt, then fg" "terminal the shell's while stopped; whole screen back; typed text kept" job_stop tstp
add_case "Ctrl+Z at the archive prompt, then fg" "terminal the shell's while stopped; whole screen back; typed text kept" job_stop ctrl-z
add_case "SIGSTOP at the archive prompt, then fg" "whole screen repainted; typed text kept" job_stop stop
add_case "started in the background, then fg" "nothing drawn, terminal untouched until fg; then the menu" job_background
add_case "started in the background, SIGTTOU ignored" "nothing drawn, terminal untouched until fg; then the menu" job_background IGNORE_TTOU=1
add_case "Ctrl+Z while listing" "the archiver's group continued; no question; *.BRF deleted" ctrl_z_while_listing
add_case "window killed at the last chance" "program ends, nothing left, archive unchanged" kill_window last
for where in menu archive delete list last confirm; do
  add_case "Ctrl+C at the ${PROMPT_LABEL[$where]}" "status 0 at once, archive unchanged" ctrl_c_at "$where"
done
add_case "archive typed as 'b*x'" "BOOK.BRC found (a * takes the rest of the name), *.BRF deleted" star_inside_name
add_case "arc/bread, listing header names BREAD.BRC" "its bare name is no new member: question, 'n': unchanged" own_bare_name
add_case "COMSPEC a link command.com -> sh" "-c, the listing is read, no question, *.BRF deleted" comspec_link command.com
add_case "COMSPEC a link my-shell -> sh" "-c, the listing is read, no question, *.BRF deleted" comspec_link my-shell
add_case "'y' Enter typed while listing" "discarded: the question waits, 'n': archive unchanged" typed_while_listing
add_case "key typed during the beep" "discarded: the last chance waits, Escape: nothing ran" typed_during_beep
add_case "paste of 200 characters at the archive prompt" "exactly the first 40 shown, nothing doubled or left over" paste_at_archive

run_all
print_table
