# Harness of the fault runs (fault_runs_test.sh): the runs' folders and
# users, fake archivers, driving the program to a prompt, the checks after
# every run, and the parallel runner that prints the table.
#
# The cases file sources this, calls fault_setup "$@", registers its runs
# with add_case NAME EXPECTED COMMAND... and ends with run_all and
# print_table. A run is a function called in a subshell of its own with
# CASE set to its folder (see case_folders); it notes what happened with
# note and fails with fail, as the cases of lib.sh do.
#
# Runs go in parallel (FAULT_JOBS at a time, 8 unless set), each with its
# own tmux server and folders; FAULT_ONLY=REGEX picks runs by name. Runs
# that need a user who may not write somewhere use the user "nobody" when
# started as root (root writes anywhere), or are skipped with the reason
# when that is not possible.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

SETTINGS_ZIP='zip -A'
make_archive() { zip -q -X "$@"; }  # for book (lib.sh)

# fault_setup BINARY: the test's set-up, the tools, and the folder every
# run lives in, with the copy of the program the runs start.
fault_setup() {
  e2e_setup "$@"
  for tool in zip unzip pgrep sha256sum; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
  done
  ((E2E_TIMEOUT >= 20)) || E2E_TIMEOUT=20  # many windows at once, maybe under sanitizers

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

  other_user "$PROGRAM"
}

# ---------------------------------------------------------------- users

# own_for_other PATH...: hands the paths to the other user (as root).
own_for_other() {
  [ "$(id -u)" = 0 ] || return 0
  chown -R nobody:"$(id -g nobody)" "$@" || fail "cannot hand $* to nobody"
}

# need_other_user: skips the run when no other user can be used.
need_other_user() {
  if [ -n "$OTHER_SKIP" ]; then
    echo "SKIP: $OTHER_SKIP" >"$CASE/skip"
    exit 0
  fi
}

# ---------------------------------------------------------------- a run's folders

# Each run lives in CASE: work/ the program's current folder, orig/ copies
# to compare with, tmp/ its TMPDIR, state/ what the fake archivers record,
# bin/ the fake archivers. The runner sets CASE before calling the run.
case_folders() {
  WORK=$CASE/work ORIG=$CASE/orig E2E_TMP=$CASE/tmp STATE=$CASE/state
  mkdir -p "$WORK" "$ORIG" "$E2E_TMP" "$STATE" "$CASE/bin" "$CASE/members"
  chmod 755 "$CASE" "$CASE/bin" "$WORK"
  chmod 1777 "$E2E_TMP"  # shared as /tmp is
  chmod 777 "$STATE"
}

# note TEXT: one observation for the table's "happened" column.
note() { printf '%s\n' "$*" >>"$CASE/happened"; }

# fixture [SETTINGS_COMMAND|none] [new|old]: VANTRY.DEF naming the
# archiver (zip unless told; none: no VANTRY.DEF), BOOK.BRC with both
# generations (new) or the old one only, and two files of the user's own
# that nothing may touch.
fixture() {
  [ "${1-}" = none ] || write_settings "$WORK" "${1:-$SETTINGS_ZIP}"
  if [ "${2:-new}" = old ]; then book BOOK.BRC "${OLD_BOOK[@]}"; else book BOOK.BRC "${NEW_BOOK[@]}"; fi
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
# other user when AS_USER=other is given first; as a job of a shell with job
# control, see job_shell, when AS_JOB=foreground or AS_JOB=background is).
start() {
  local -a command=("$PROGRAM")
  case ${1-} in
    AS_USER=other)
      shift
      command=("${AS_OTHER[@]}" "$PROGRAM") ;;
    AS_JOB=*)
      job_shell
      command=(bash "$CASE/bin/job-shell" "$STATE" "${1#AS_JOB=}" "$PROGRAM")
      shift ;;
  esac
  app_start "$WORK" "$@" -- "${command[@]}"
  echo "$E2E_SOCKET" >>"$CASE/sockets"
}

# job_shell: bin/job-shell STATE foreground|background COMMAND..., which
# runs COMMAND as a shell with job control runs a job: in a process group
# of its own, in the foreground or behind it (there it waits for STATE/go,
# then brings it forward with fg). Whenever the job stops it records the
# terminal's settings in STATE/stty.stopped, writes over the screen as a
# shell would, sets STATE/stopped, and on STATE/go continues the job with
# fg. Ends with the job's status. A job behind starts with SIGTTOU ignored
# when IGNORE_TTOU=1 is given, else as an interactive shell starts it.
job_shell() {
  cat >"$CASE/bin/job-shell" <<'SCRIPT'
#!/bin/bash
state=$1 where=$2
shift 2
set -m
next() {
  until [ -e "$state/go" ]; do sleep 0.05; done
  rm -f "$state/go" "$state/stopped"
  fg >/dev/null
  status=$?
}
if [ "$where" = background ]; then
  # A script's background job starts with SIGTTIN and SIGTTOU ignored; an
  # interactive shell's does not.
  if [ "${IGNORE_TTOU:-}" = 1 ]; then
    env --ignore-signal=TTOU "$@" &
  else
    env --default-signal=TTOU,TTIN "$@" &
  fi
  next
else
  "$@"
  status=$?
fi
while ((status >= 128 + 19 && status <= 128 + 22)); do  # SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU
  stty -g >"$state/stty.stopped"
  printf '\033[2J\033[Hthe shell wrote here while the job was stopped\n'
  echo "$status" >"$state/stopped"
  next
done
exit "$status"
SCRIPT
}

# job_pid: the program, run by job-shell on the window's terminal;
# find_job_pid the same without failing when it is not there (yet).
job_pid() { find_job_pid || fail "no program on the window's terminal"; }
find_job_pid() {
  local tty pid
  tty=$(tmux_ display -p -t e2e '#{pane_tty}') || return 1
  for pid in $(pgrep -t "${tty#/dev/}"); do
    if [[ "$(readlink "/proc/$pid/exe" 2>/dev/null)" == */vantry-update ]]; then
      echo "$pid"
      return 0
    fi
  done
  return 1
}

# stopped PID: the process is stopped (state T).
stopped() { [ "$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)" = T ]; }

# to_prompt WHERE [ARCHIVE]: from the start to the menu, the archive,
# delete or list prompt, or (anything else) the last chance; the archive
# typed is ARCHIVE, book unless told.
to_prompt() {
  wait_menu
  [ "$1" = menu ] && return
  type_line 1
  wait_row 24 "$ARCHIVE_PROMPT$(repeat / 40)"
  [ "$1" = archive ] && return
  type_line "${2:-book}"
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

# listing_present: the program's listing file stands in TMPDIR, in a
# folder that only its user may enter.
listing_present() {
  local file
  file=$(compgen -G "$E2E_TMP/vantry-*/listing.lst") || return 1
  [ "$(stat -c %a "$(dirname "$file")")" = 700 ]
}

# start_listing [checked [quietly]]: Enter at the last chance, then waits
# for the fake archiver's listing to start; checked: the listing file must
# be in TMPDIR meanwhile (noted unless quietly).
start_listing() {
  send_keys Enter
  wait_until "the listing command" test -e "$STATE/listing"
  [ "${1-}" = checked ] || return 0
  listing_present || fail "no listing file in TMPDIR while the listing runs"
  [ "${2-}" = quietly ] || note "listing file there while listing"
}

# shell_says NAME: the shell's complaint about the archiver NAME stands
# under the box ('not found', or 'Permission denied' when a folder on PATH
# is closed to the user).
shell_says() {
  local line
  line=$(screen_text | sed -n 4,23p | grep -m1 "$1: ")
  [ -n "$line" ] || fail "no word from the shell about $1 under the box"
  note "'$line'"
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

