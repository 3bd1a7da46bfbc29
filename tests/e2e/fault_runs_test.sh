# Fault runs: the real program in tmux through failing archivers, unusable
# folders, broken settings files, signals, hang-ups, Ctrl+C and pasted keys.
# After every run it checks that nothing was lost: the archive as expected
# (byte for byte where nothing should change), no file left in the program's
# TMPDIR, the working folder as before, the terminal's settings as before
# and the cursor shown. Prints one table row per run and fails if any does.
#
# Runs go in parallel (FAULT_JOBS at a time, 8 unless set), each with its
# own tmux server and folders; FAULT_ONLY=REGEX picks runs by name. Runs
# that need a user who may not write somewhere use the user "nobody" when
# started as root (root writes anywhere), or are skipped with the reason
# when that is not possible.
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"
for tool in zip unzip pgrep sha256sum; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done
((E2E_TIMEOUT >= 20)) || E2E_TIMEOUT=20  # many windows at once, maybe under sanitizers

NEW_BOOK=(CH1.BRF CH2.BRF CH1.BRE README.TXT)  # both generations
OLD_BOOK=(CH1.BRF CH2.BRF README.TXT)          # the old one only
SETTINGS_ZIP='zip -A'

# ---------------------------------------------------------------- users

# The folders of every run, reachable by another user when one is used.
FAULT_ROOT=$(mktemp -d /tmp/vantry-fault.XXXXXX) || exit 2
chmod 711 "$FAULT_ROOT"
trap 'e2e_cleanup; rm -rf "$FAULT_ROOT"' EXIT

# The runs start a copy of the program: a build running alongside may
# relink the original while they run. It stands where another user can
# run it too.
mkdir "$FAULT_ROOT/bin" && chmod 755 "$FAULT_ROOT/bin"
PROGRAM=$FAULT_ROOT/bin/vantry-update
for attempt in 1 2 3 4 5; do  # a copy taken while the linker writes does not run
  cp "$BIN" "$PROGRAM" && chmod 755 "$PROGRAM" && "$PROGRAM" --version >/dev/null 2>&1 && break
  ((attempt < 5)) || { echo "cannot copy a working $BIN" >&2; exit 2; }
  sleep 1
done

# AS_OTHER: the command prefix that runs the program as a user without
# root's powers; OTHER_SKIP why permission runs cannot work here (empty
# when they can).
AS_OTHER=()
OTHER_SKIP=
if [ "$(id -u)" = 0 ]; then
  if ! id nobody >/dev/null 2>&1; then
    OTHER_SKIP="running as root and there is no user nobody"
  elif ! command -v setpriv >/dev/null; then
    OTHER_SKIP="running as root and setpriv (util-linux) is missing"
  else
    AS_OTHER=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
    "${AS_OTHER[@]}" test -x "$PROGRAM" 2>/dev/null ||
      OTHER_SKIP="running as root and nobody cannot run the program from $FAULT_ROOT"
  fi
fi

# own_for_other PATH...: hands the paths to the other user (as root).
own_for_other() {
  [ "$(id -u)" = 0 ] || return 0
  chown -R nobody:"$(id -g nobody)" "$@" || fail "cannot hand $* to nobody"
}

# ---------------------------------------------------------------- a run's folders

# Each run lives in CASE: work/ the program's current folder, orig/ copies
# to compare with, tmp/ its TMPDIR, state/ what the fake archivers record,
# bin/ the fake archivers. The runner sets CASE before calling the run.
case_folders() {
  WORK=$CASE/work ORIG=$CASE/orig E2E_TMP=$CASE/tmp STATE=$CASE/state
  mkdir -p "$WORK" "$ORIG" "$E2E_TMP" "$STATE" "$CASE/bin" "$CASE/members"
  chmod 755 "$CASE" "$CASE/bin" "$WORK"
  chmod 777 "$E2E_TMP" "$STATE"
}

# note TEXT: one observation for the table's "happened" column.
note() { printf '%s\n' "$*" >>"$CASE/happened"; }

# zip_settings [COMMAND]: VANTRY.DEF of five lines, the second COMMAND.
zip_settings() {
  printf 'Brevanta\n%s\nC:\\BREVANTA\n80\n25\n' "${1:-$SETTINGS_ZIP}" >"$WORK/VANTRY.DEF"
}

# book MEMBER...: BOOK.BRC in the working folder, built with zip from small
# text members; its copy goes to orig/.
book() {
  local member
  for member in "$@"; do
    printf 'This is %s.\n%s\n' "$member" "$(repeat "$member " 40)" >"$CASE/members/$member"
  done
  (cd "$CASE/members" && zip -q -X "$WORK/BOOK.BRC" "$@") || fail "cannot build BOOK.BRC"
  cp -p "$WORK/BOOK.BRC" "$ORIG/BOOK.BRC"
}

# fixture [SETTINGS_COMMAND|none] [new|old]: VANTRY.DEF naming the
# archiver (zip unless told; none: no VANTRY.DEF), BOOK.BRC with both
# generations (new) or the old one only, and two files of the user's own
# that nothing may touch.
fixture() {
  [ "${1-}" = none ] || zip_settings "${1:-$SETTINGS_ZIP}"
  if [ "${2:-new}" = old ]; then book "${OLD_BOOK[@]}"; else book "${NEW_BOOK[@]}"; fi
  echo "the user's own file" >"$WORK/abcdef.ghi"
  echo "notes" >"$WORK/notes.txt"
}

# snapshot: every entry of the working folder but BOOK.BRC, with its type,
# mode and, for files, its hash. Taken by the runs once set up.
snapshot() {
  (
    cd "$WORK" || exit 1
    find . -mindepth 1 ! -path ./BOOK.BRC -printf '%y %m %p\n' | sort
    find . -type f ! -path ./BOOK.BRC -exec sha256sum {} + 2>/dev/null | sort -k2
  )
}
take_snapshot() { snapshot >"$CASE/snapshot.before"; }

# ---------------------------------------------------------------- fake archivers

# fake_archiver LIST_CODE [DELETE_CODE]: an archiver script in bin/ whose
# -sf and -d branches run the given shell code, then hand over to zip; it
# records its pid so that the run can wait for every copy to end. Prints
# its path.
fake_archiver() {
  local path=$CASE/bin/archiver
  cat >"$path" <<EOF
#!/bin/sh
echo \$\$ >>'$STATE/pids'
nap() { i=0; while [ \$i -lt \$1 ]; do sleep 0.1; i=\$((i + 1)); done; }
case \$1 in
  -sf) ${1:-:} ;;
  -d) ${2:-:} ;;
esac
exec zip "\$@"
EOF
  chmod 755 "$path"
  printf '%s' "$path"
}

# archivers_ended: every copy of a fake archiver has ended.
archivers_ended() {
  local pid
  [ -f "$STATE/pids" ] || return 0
  while read -r pid; do
    gone "$pid" || return 1
  done <"$STATE/pids"
}

# gone PID: no such process, or only its zombie.
gone() {
  [ -e "/proc/$1" ] || return 0
  [ "$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)" = Z ]
}

# ---------------------------------------------------------------- driving

# start [VAR=value ...]: starts the program in the working folder (as the
# other user when AS_USER=other is given first).
start() {
  local -a command=("$PROGRAM")
  if [ "${1-}" = AS_USER=other ]; then
    shift
    command=("${AS_OTHER[@]}" "$PROGRAM")
  fi
  app_start "$WORK" "$@" -- "${command[@]}"
  echo "$E2E_SOCKET" >>"$CASE/sockets"
}

# to_prompt WHERE: from the start to the menu, the archive, delete or list
# prompt, or (anything else) the last chance.
to_prompt() {
  wait_menu
  [ "$1" = menu ] && return
  type_line 1
  wait_row 24 "$ARCHIVE_PROMPT$(repeat / 40)"
  [ "$1" = archive ] && return
  type_line book
  wait_row 24 "$DELETE_PROMPT$(repeat / 10)"
  [ "$1" = delete ] && return
  type_line -d
  wait_row 24 "$LIST_PROMPT$(repeat / 10)"
  [ "$1" = list ] && return
  type_line -sf
  wait_row 24 "$LAST_CHANCE"
}

# program_pid: the program, the only child of the shell in the pane.
program_pid() {
  local pane pids
  pane=$(tmux_ display -p -t e2e '#{pane_pid}') || fail "no pane"
  pids=$(pgrep -P "$pane")
  [ "$(wc -w <<<"$pids")" = 1 ] || fail "expected one program under the pane, found: $pids"
  [[ "$(readlink "/proc/$pids/exe")" == */vantry-update ]] ||
    fail "the pane's child $pids is $(readlink "/proc/$pids/exe"), not the program"
  echo "$pids"
}

at_menu_or_question() { row_is 24 "$MENU_PROMPT" || row_starts 24 "$CONFIRM_PROMPT"; }

# after_update ANSWER: waits for the menu or the confirmation, answers it
# with ANSWER when asked, and notes which came. Sets ASKED to yes or no.
after_update() {
  wait_until "the menu or the confirmation" at_menu_or_question
  if row_starts 24 "$CONFIRM_PROMPT"; then
    ASKED=yes
    note "confirmation asked, answered '$1'"
    type_line "$1"
  else
    ASKED=no
    note "no confirmation"
  fi
  wait_menu
}

# leave: 'ex' at the menu, status 0.
leave() {
  wait_menu
  type_line ex
  ended_with 0
}

# ---------------------------------------------------------------- checks

# ended_with STATUS: the program ends with STATUS.
ended_with() {
  wait_exit
  note "status $STATUS"
  assert_eq "$1" "$STATUS" "exit status"
}

# report_shown NUMBER: the fatal report with that error number is on the
# screen; notes it.
report_shown() {
  local line
  line=$(screen_text | grep -oE 'Error [0-9]+ at pgm-ctr: [0-9]+' | tail -1)
  [ -n "$line" ] || fail "no 'Error $1 at pgm-ctr: N' on the screen"
  note "'$line'"
  [[ "$line" == "Error $1 at pgm-ctr: "* ]] || fail "expected error $1, the screen says '$line'"
  # Under it, from standard error once the terminal is back, the same in words.
  line=$(screen_text | grep -E '^vantry-update: error [0-9]+: ' | tail -1)
  [ -n "$line" ] || fail "no 'vantry-update: error $1: ...' under the report"
  note "'$line'"
  [[ "$line" == "vantry-update: error $1: "* ]] || fail "expected error $1 in words, got '$line'"
}

no_report() {
  local line
  line=$(screen_text | grep -oE 'Error [0-9]+ at pgm-ctr: [0-9]+' | tail -1)
  [ -z "$line" ] || fail "an error report where none belongs: '$line'"
}

# The screen never shows a crash or a sanitizer's report.
no_crash_shown() {
  local bad
  bad=$(screen_raw | grep -E 'Segmentation|core dumped|Aborted|Sanitizer|runtime error' | head -1)
  [ -z "$bad" ] || fail "the screen shows a crash: $bad"
}

# archive_state: same (byte for byte as orig/), deleted (exactly the
# *.BRF members gone and sound), or what else is there.
archive_state() {
  local arch=$WORK/BOOK.BRC members after
  if cmp -s "$ORIG/BOOK.BRC" "$arch"; then echo same; return; fi
  [ -f "$arch" ] || { echo missing; return; }
  members=$(unzip -Z1 "$arch" 2>/dev/null | sort)
  after=$(unzip -Z1 "$ORIG/BOOK.BRC" | grep -v '\.BRF$' | sort)
  if [ "$members" = "$after" ] && unzip -tq "$arch" >/dev/null 2>&1; then
    echo deleted
  elif unzip -tq "$arch" >/dev/null 2>&1; then
    echo "changed to: $(tr '\n' ' ' <<<"$members")"
  else
    echo "corrupt (unzip -t fails)"
  fi
}

# nothing_lost ARCHIVE [no-terminal]: the checks after every run. ARCHIVE
# is what the archive may be: same, deleted or same-or-deleted.
nothing_lost() {
  local want=$1 terminal=${2:-terminal}
  if [ "$terminal" = terminal ]; then
    assert_terminal_restored
    no_crash_shown
    note "terminal restored"
  fi
  wait_until "every fake archiver to end" archivers_ended
  local state
  state=$(archive_state)
  case $state in
    same) note "archive unchanged" ;;
    deleted) note "archive: *.BRF deleted, sound" ;;
    *) note "archive $state" ;;
  esac
  case $want in
    same-or-deleted) [[ $state == same || $state == deleted ]] ||
      fail "archive: expected unchanged or its *.BRF members deleted, found $state" ;;
    *) [ "$state" = "$want" ] || fail "archive: expected $want, found $state" ;;
  esac
  local left
  left=$(ls -A "$E2E_TMP")
  [ -z "$left" ] || fail "left in TMPDIR: $left"
  note "TMPDIR empty"
  snapshot >"$CASE/snapshot.after"
  if ! cmp -s "$CASE/snapshot.before" "$CASE/snapshot.after"; then
    diff "$CASE/snapshot.before" "$CASE/snapshot.after"
    fail "the working folder changed: $(diff "$CASE/snapshot.before" "$CASE/snapshot.after" | grep '^[<>]' | head -3 | tr '\n' ' ')"
  fi
  note "folder unchanged"
}

# listing_present: the program's listing file stands in TMPDIR.
listing_present() { compgen -G "$E2E_TMP/vantry-*.lst" >/dev/null; }

# ---------------------------------------------------------------- archivers failing

# shell_says NAME: the shell's complaint about the archiver NAME stands
# under the box ('not found', or 'Permission denied' when a folder on PATH
# is closed to the user).
shell_says() {
  local line
  line=$(screen_text | sed -n 4,23p | grep -m1 "$1: ")
  [ -n "$line" ] || fail "no word from the shell about $1 under the box"
  note "'$line'"
}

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

need_other_user() {
  if [ -n "$OTHER_SKIP" ]; then
    echo "SKIP: $OTHER_SKIP" >"$CASE/skip"
    exit 0
  fi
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
      send_keys Enter
      wait_until "the listing command" test -e "$STATE/listing"
      listing_present || fail "no listing file in TMPDIR while the listing runs"
      note "listing file there while listing" ;;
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
    send_keys Enter
    wait_until "the listing command" test -e "$STATE/listing"
    listing_present || fail "no listing file in TMPDIR while the listing runs"
    note "listing file there while listing"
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

# ---------------------------------------------------------------- the runner

CASE_IDS=()
declare -A CASE_NAME CASE_EXPECT CASE_RUN

# add_case NAME EXPECTED COMMAND...
add_case() {
  local id=${#CASE_IDS[@]}
  CASE_IDS+=("$id")
  CASE_NAME[$id]=$1
  CASE_EXPECT[$id]=$2
  shift 2
  CASE_RUN[$id]=$(printf '%q ' "$@")
}

run_one() {
  local id=$1
  CASE=$FAULT_ROOT/case.$id
  mkdir "$CASE"
  (
    case_folders
    eval "${CASE_RUN[$id]}"
  ) >"$CASE/log" 2>&1
  echo $? >"$CASE/rc"
  chmod -R u+rwX "$CASE" 2>/dev/null  # the runs' modes must not stop the clean-up
  local socket
  if [ -f "$CASE/sockets" ]; then
    while read -r socket; do
      tmux -S "$socket" kill-server >/dev/null 2>&1
    done <"$CASE/sockets"
  fi
}

run_all() {
  local jobs=${FAULT_JOBS:-8} id
  if [ -n "${FAULT_ONLY:-}" ]; then  # FAULT_ONLY=REGEX: only the runs whose names match
    local -a chosen=()
    for id in "${CASE_IDS[@]}"; do
      [[ ${CASE_NAME[$id]} =~ $FAULT_ONLY ]] && chosen+=("$id")
    done
    CASE_IDS=("${chosen[@]}")
  fi
  for id in "${CASE_IDS[@]}"; do
    while (($(jobs -rp | wc -l) >= jobs)); do wait -n; done
    run_one "$id" &
  done
  wait
}

print_table() {
  local id result happened failed=0 skipped=0 width=0
  for id in "${CASE_IDS[@]}"; do
    ((${#CASE_NAME[$id]} > width)) && width=${#CASE_NAME[$id]}
  done
  printf '%-*s | %s | %s | %s\n' "$width" case expected happened result
  for id in "${CASE_IDS[@]}"; do
    CASE=$FAULT_ROOT/case.$id
    happened=$(awk 'NR > 1 { printf "; " } { printf "%s", $0 }' "$CASE/happened" 2>/dev/null)
    if [ -f "$CASE/skip" ]; then
      result=SKIP
      skipped=$((skipped + 1))
      happened=$(sed 's/^SKIP: //' "$CASE/skip")
    elif [ "$(cat "$CASE/rc" 2>/dev/null)" = 0 ]; then
      result=PASS
    else
      result=FAIL
      failed=$((failed + 1))
      happened+="${happened:+; }$(grep -m1 '^FAIL: ' "$CASE/log" | sed 's/^FAIL: //')"
    fi
    printf '%-*s | %s | %s | %s\n' "$width" "${CASE_NAME[$id]}" "${CASE_EXPECT[$id]}" "$happened" "$result"
  done
  for id in "${CASE_IDS[@]}"; do
    CASE=$FAULT_ROOT/case.$id
    if [ "$(cat "$CASE/rc" 2>/dev/null)" != 0 ]; then
      echo "--- log of '${CASE_NAME[$id]}':"
      cat "$CASE/log"
    fi
  done
  echo "${#CASE_IDS[@]} runs, $failed failed, $skipped skipped"
  [ "$failed" -eq 0 ]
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
add_case "window killed at the last chance" "program ends, nothing left, archive unchanged" kill_window last
for where in menu archive delete list last confirm; do
  add_case "Ctrl+C at the ${PROMPT_LABEL[$where]}" "status 0 at once, archive unchanged" ctrl_c_at "$where"
done
add_case "paste of 200 characters at the archive prompt" "exactly the first 40 shown, nothing doubled or left over" paste_at_archive

run_all
print_table
