# Shared harness of the end-to-end tests: the real program in an 80x25 tmux
# window, typed at with send-keys and read back with capture-pane.
#
# A test file is run as `bash NAME_test.sh /path/to/vantry-update`. It
# sources this file, calls e2e_setup "$@", runs its cases with run_case and
# ends with e2e_finish. Every case runs in a subshell: a failed check prints
# what it expected, what it saw and the screen, and ends that case only.
# Waits poll the screen or a file against a deadline; nothing sleeps blindly.

E2E_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Fixed texts of the program's screens.
PROGRAM_NAME='Vantry Update'
PROGRAM_VERSION='Ver 8.00a'
MENU_PROMPT='Enter your selection: //'
MENU_ENTRY_1='   1.  Remove Brevanta v7.xx files from archive'
MENU_ENTRY_2='   2.  Exit'
ARCHIVE_PROMPT='Enter the archive to update: '
DELETE_PROMPT='Enter the command to Delete files from archive {usually -d}: '
LIST_PROMPT='Enter the command to LIST files in archive {usually -v or -l}: '
LAST_CHANCE='Last chance!!!!!  Press {esc} to abort, or anything else to continue.'
CONFIRM_PROMPT="Can't find NEW files in archive!  Continue??? {Y/N}: "
E2E_MARK='[end lqkx]'

# ---------------------------------------------------------------- set-up

# e2e_setup BINARY: checks the tools, makes the test's own folder (with a
# TMPDIR of its own for the program) and arranges the clean-up.
e2e_setup() {
  if [ $# -lt 1 ]; then
    echo "usage: bash $0 /path/to/vantry-update" >&2
    exit 2
  fi
  BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  if [ ! -x "$BIN" ]; then
    echo "not an executable program: $1" >&2
    exit 2
  fi
  local tool
  for tool in tmux perl; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
  done
  unset TMUX TMUX_PANE COMSPEC
  export LC_ALL=C.UTF-8  # the harness's own reading of the screen is UTF-8
  local base=${TMPDIR:-/tmp}
  ((${#base} <= 60)) || base=/tmp  # tmux's socket path must stay short
  E2E_DIR=$(mktemp -d "$base/vantry-e2e.XXXXXX") || exit 2
  E2E_TMP=$E2E_DIR/tmp
  mkdir "$E2E_TMP" "$E2E_DIR/bin"
  E2E_SOCKET=$E2E_DIR/tmux-none
  E2E_PASSED=0
  E2E_FAILED=0
  E2E_FAILED_NAMES=()
  trap e2e_cleanup EXIT
  # The pane runs this: terminal settings before and after, the exit
  # status, then it stays open so that the last screen can be read. Right
  # after the program it prints E2E_MARK where the cursor stands: it shows
  # where the program left the cursor, and, being made of letters that the
  # line-drawing set turns into glyphs, also whether the character set and
  # the colours were put back.
  cat >"$E2E_DIR/bin/run-in-pane" <<'EOF'
#!/bin/bash
run=$1 workdir=$2
shift 2
cd "$workdir" || { echo cd-failed >"$run/status"; exec sleep 600; }
stty -g >"$run/stty.before" 2>&1
"$@"
status=$?
stty -g >"$run/stty.after" 2>&1
printf '%s' "$E2E_MARK"
echo "$status" >"$run/status.new" && mv "$run/status.new" "$run/status"
exec sleep 600
EOF
}

e2e_cleanup() {
  local socket
  e2e_end_screens
  for socket in "$E2E_DIR"/tmux-*; do
    [ -S "$socket" ] && tmux -S "$socket" kill-server >/dev/null 2>&1
  done
  [ -n "${E2E_DIR:-}" ] && rm -rf "$E2E_DIR"
}

# GNU screen, for the tests that run the program inside it: its sessions in
# a folder of the test's own, each ended by name, as ending the tmux server
# only detaches them.
E2E_SCREENDIR_NAME=screen
e2e_screendir() {
  local dir=$E2E_DIR/$E2E_SCREENDIR_NAME
  [ -d "$dir" ] || mkdir -m 700 "$dir" || return
  echo "$dir"
}
e2e_end_screens() {
  local dir=${E2E_DIR:-}/$E2E_SCREENDIR_NAME session
  [ -n "${E2E_DIR:-}" ] && [ -d "$dir" ] || return 0
  for session in "$dir"/*; do
    [ -e "$session" ] || continue
    SCREENDIR=$dir screen -S "${session##*/}" -X quit >/dev/null 2>&1
  done
  # Gone once screen has removed its socket.
  local tries=0
  while [ -n "$(ls -A "$dir")" ] && ((tries++ < 100)); do sleep 0.05; done
}

# The sockets live in the test's folder, so nothing is left behind in tmux's.
tmux_() { tmux -u -S "$E2E_SOCKET" -f /dev/null "$@"; }

# new_folder NAME: makes a fresh folder inside the test's folder and prints
# its path; use as dir=$(new_folder NAME) || fail ...
new_folder() { mktemp -d "$E2E_DIR/$1.XXXXXX"; }

# app_start WORKDIR [VAR=value ...] [-- COMMAND ...]: starts the program (or
# COMMAND) in WORKDIR in a new 80x25 window (E2E_COLUMNS x E2E_ROWS if set), under C.UTF-8 unless LANG and
# LC_ALL are given, with the test's TMPDIR and no COMSPEC. Sets RUN, the
# folder where the pane leaves stty.before, stty.after and status.
app_start() {
  local workdir=$1
  shift
  local -a vars=() command=("$BIN")
  while [ $# -gt 0 ]; do
    if [ "$1" = -- ]; then
      shift
      command=("$@")
      break
    fi
    vars+=("$1")
    shift
  done
  RUN=$(mktemp -d "$E2E_DIR/run.XXXXXX") || fail "cannot make a run folder"
  # The previous run's server goes; each run has a server of its own, as a
  # server just told to stop may still hold its socket for a moment.
  tmux_ kill-server >/dev/null 2>&1
  E2E_SOCKET=$E2E_DIR/tmux-${RUN##*.}
  tmux_ new-session -d -x "${E2E_COLUMNS:-80}" -y "${E2E_ROWS:-25}" -s e2e -- \
    env -u COMSPEC -u LC_CTYPE -u LC_MESSAGES -u LANGUAGE \
    LANG=C.UTF-8 LC_ALL=C.UTF-8 TMPDIR="$E2E_TMP" E2E_MARK="$E2E_MARK" "${vars[@]}" \
    bash "$E2E_DIR/bin/run-in-pane" "$RUN" "$workdir" "${command[@]}" ||
    fail "tmux could not start the window"
}

# ---------------------------------------------------------------- keys

send_text() { tmux_ send-keys -t e2e -l -- "$1" || fail "send-keys failed"; }
send_keys() { tmux_ send-keys -t e2e "$@" || fail "send-keys failed"; }
# type_line TEXT: the text, then Enter.
type_line() {
  [ -n "$1" ] && send_text "$1"
  send_keys Enter
}

# ---------------------------------------------------------------- screen

# The screen as 25 lines of text (line-drawing cells as box glyphs, trailing
# blanks dropped), the colours (see screen-cells), or tmux's plain capture.
screen_text() { tmux_ capture-pane -p -e -N -t e2e | perl "$E2E_LIB_DIR/screen-cells" text; }
screen_colours() { tmux_ capture-pane -p -e -N -t e2e | perl "$E2E_LIB_DIR/screen-cells" colours; }
screen_raw() { tmux_ capture-pane -p -t e2e; }
screen_backgrounds() { tmux_ capture-pane -p -e -N -t e2e | perl "$E2E_LIB_DIR/screen-cells" backgrounds; }
screen_row() { screen_text | sed -n "$1p"; }
cursor_visible() { tmux_ display -p -t e2e '#{cursor_flag}'; }

# repeat TEXT N
repeat() {
  local out='' i
  for ((i = 0; i < $2; i++)); do out+=$1; done
  printf '%s' "$out"
}

BOX_TOP="┌$(repeat ─ 78)┐"
BOX_BOTTOM="└$(repeat ─ 78)┘"

# The middle rows of the three title boxes, as they stand on the screen.
BOX_UPDATE="│Vantry Update$(repeat ' ' 25)Update$(repeat ' ' 25)Ver 8.00a│"
BOX_UPDATING="│Vantry Update$(repeat ' ' 24)Updating$(repeat ' ' 24)Ver 8.00a│"
BOX_EMPTY="│Vantry Update$(repeat ' ' 56)Ver 8.00a│"

# The whole menu screen, 25 lines.
menu_screen() {
  local row
  for ((row = 1; row <= 25; row++)); do
    case $row in
      1) echo "$BOX_TOP" ;;
      2) echo "$BOX_UPDATE" ;;
      3) echo "$BOX_BOTTOM" ;;
      6) echo "$MENU_ENTRY_1" ;;
      7) echo "$MENU_ENTRY_2" ;;
      24) echo "$MENU_PROMPT" ;;
      *) echo ;;
    esac
  done
}

# paint TEXT COLOUR: TEXT with every non-blank cell replaced by COLOUR, as
# screen_colours shows a row.
paint() { sed "s/[^ ]/$2/g" <<<"$1"; }

# menu_colours ENTRIES: every non-blank cell of the menu: frame and prompt
# cyan (6), the entries in ENTRIES (7, grey; d where the terminal shows
# colour 7 as its default, as Wine does).
menu_colours() {
  local row
  for ((row = 1; row <= 25; row++)); do
    case $row in
      1) paint "$BOX_TOP" 6 ;;
      2) paint "$BOX_UPDATE" 6 ;;
      3) paint "$BOX_BOTTOM" 6 ;;
      6) paint "$MENU_ENTRY_1" "$1" ;;
      7) paint "$MENU_ENTRY_2" "$1" ;;
      24) paint "$MENU_PROMPT" 6 ;;
      *) echo ;;
    esac
  done
}

# The screen the program leaves behind: the box with no title and the
# cursor at row 4, column 1, where the pane's end mark then stands.
goodbye_screen() {
  echo "$BOX_TOP"
  echo "$BOX_EMPTY"
  echo "$BOX_BOTTOM"
  echo "$E2E_MARK"
  local row
  for ((row = 5; row <= 25; row++)); do echo; done
}

# ---------------------------------------------------------------- waiting

E2E_TIMEOUT=${E2E_TIMEOUT:-10}

# wait_until DESCRIPTION COMMAND...: polls COMMAND until it succeeds; fails
# with DESCRIPTION after E2E_TIMEOUT seconds.
wait_until() {
  local what=$1
  shift
  local deadline=$((${EPOCHREALTIME/./} + E2E_TIMEOUT * 1000000))
  while ! "$@"; do
    if ((${EPOCHREALTIME/./} > deadline)); then
      fail "timed out after ${E2E_TIMEOUT}s waiting for $what"
    fi
    sleep 0.03
  done
}

row_is() { [ "$(screen_row "$1")" = "$2" ]; }
row_starts() { [[ "$(screen_row "$1")" == "$2"* ]]; }
screen_has() { screen_text | grep -qF -- "$1"; }
exited() { [ -f "$RUN/status" ]; }

wait_row() { wait_until "row $1 to read '$2'" row_is "$1" "$2"; }
wait_row_starts() { wait_until "row $1 to start with '$2'" row_starts "$1" "$2"; }
wait_screen() { wait_until "the screen to show '$1'" screen_has "$1"; }
wait_menu() { wait_row 24 "$MENU_PROMPT"; }

# answer_update ARCHIVE DELETE LIST: at the archive prompt, answers the
# three questions of an update and waits for the last chance.
answer_update() {
  type_line "$1"
  wait_row_starts 24 "$DELETE_PROMPT"
  type_line "$2"
  wait_row_starts 24 "$LIST_PROMPT"
  type_line "$3"
  wait_row 24 "$LAST_CHANCE"
}

bell_rung() { [ "$(tmux_ display -p -t e2e '#{window_bell_flag}')" = 1 ]; }

# beep_break_steps: from the menu, with BOOK.BRC in the folder, an update
# up to the tone after the list switch, and Ctrl+C while it sounds.
beep_break_steps() {
  wait_menu
  type_line 1
  type_line book
  wait_row_starts 24 "$DELETE_PROMPT"
  type_line -d
  wait_row_starts 24 "$LIST_PROMPT"
  send_text -v
  send_keys Enter
  wait_until "the beep" bell_rung
  send_keys C-c
}

# alt_keys_steps: from the menu, with a recording archiver beside
# BOOK.BRC, Alt with a digit at the last chance is an extended key and the
# update goes on; Alt with a sign is ignored at a text prompt, as every
# extended key. Leaves with "ex".
alt_keys_steps() {
  wait_menu
  type_line 1
  answer_update book -d -v
  send_keys M-1
  wait_menu
  assert_eq 2 "$(recorded_runs | wc -l)" "archiver runs"
  assert_screen "$(menu_screen)" "the menu after the update"
  send_keys M-= M-/ 1
  wait_row 24 "Enter your selection: 1/"
  send_keys BSpace
  type_line ex
}

# wait_exit: waits for the program to end; sets STATUS to its exit status.
wait_exit() {
  wait_until "the program to end" exited
  STATUS=$(cat "$RUN/status")
}

# ---------------------------------------------------------------- checks

# fail MESSAGE: reports and ends the current case (or the whole test).
fail() {
  {
    echo "FAIL: $*"
    if tmux_ has-session -t e2e 2>/dev/null; then
      echo "--- screen (rows 1-25) ---"
      screen_text | cat -n
      echo "---"
    fi
  }
  exit 1
}

assert_eq() {
  [ "$1" = "$2" ] || fail "$3: expected '$1', got '$2'"
}

# assert_screen EXPECTED WHAT: the whole screen, row by row.
assert_screen() {
  local actual
  actual=$(screen_text)
  if [ "$actual" != "$1" ]; then
    echo "--- expected screen (<) and actual screen (>) differ:"
    diff <(echo "$1") <(echo "$actual")
    fail "$2"
  fi
}

assert_same_file() {
  cmp -s "$1" "$2" || fail "$3: $2 is no longer byte for byte $1"
}

assert_empty_dir() {
  local left
  left=$(ls -A "$1")
  [ -z "$left" ] || fail "$2: $1 holds: $left"
}

# The terminal as it was before the program: stty settings, the cursor
# shown, and the end mark printed after it in plain letters and colours.
assert_terminal_restored() {
  [ -s "$RUN/stty.before" ] || fail "no terminal settings recorded before the run"
  assert_eq "$(cat "$RUN/stty.before")" "$(cat "$RUN/stty.after")" "stty -g after the program"
  assert_eq 1 "$(cursor_visible)" "cursor shown after the program (tmux cursor_flag)"
  wait_until "the end mark '$E2E_MARK' after the program (in plain letters, not line drawing)" mark_shown
  local colours
  colours=$(screen_colours | sed -n "$(mark_row)p")
  assert_eq "${E2E_MARK//[^ ]/d}" "${colours: -${#E2E_MARK}}" \
    "colours of the end mark printed after the program (d: the terminal's default)"
}
mark_shown() { screen_text | grep -qF -- "$E2E_MARK"; }

# mark_row: the row where the end mark stands.
mark_row() { screen_text | grep -nF -- "$E2E_MARK" | tail -1 | cut -d: -f1; }

# expect_exit STATUS: the program ends with STATUS and restores the terminal.
expect_exit() {
  wait_exit
  assert_eq "$1" "$STATUS" "exit status"
  assert_terminal_restored
}

# ---------------------------------------------------------------- cases

# run_case NAME COMMAND...: runs one case in a subshell and counts it.
run_case() {
  local name=$1
  shift
  echo "--- case: $name"
  if ("$@"); then
    E2E_PASSED=$((E2E_PASSED + 1))
    echo "ok: $name"
  else
    E2E_FAILED=$((E2E_FAILED + 1))
    E2E_FAILED_NAMES+=("$name")
    echo "FAILED: $name"
  fi
}

e2e_finish() {
  local name
  for name in "${E2E_FAILED_NAMES[@]}"; do echo "failed case: $name"; done
  echo "$E2E_PASSED passed, $E2E_FAILED failed"
  [ "$E2E_FAILED" -eq 0 ]
}

# ---------------------------------------------------------------- archives

NEW_BOOK=(CH1.BRF CH2.BRF CH1.BRE README.TXT)   # both generations
OLD_BOOK=(CH1.BRF CH2.BRF README.TXT)           # the old one only
NEW_BOOK_AFTER=$'CH1.BRE\nREADME.TXT'           # NEW_BOOK without *.BRF
OLD_BOOK_AFTER='README.TXT'

# write_settings DIR COMMAND: a VANTRY.DEF of five lines with line-feed
# line ends, the archive command second.
write_settings() {
  printf 'Brevanta\n%s\nC:\\BREVANTA\n80\n25\n' "$2" >"$1/VANTRY.DEF"
}

# book PATH MEMBER...: an archive at PATH (relative to WORK) holding small
# text members (in folders where a MEMBER says so), each with its own content, built in the members/ folder
# beside WORK by make_archive PATH FILE... (the test file's); a copy goes
# to ORIG.
book() {
  local path=$1 member
  shift
  local members=${WORK%/work}/members
  rm -rf "${members:?}"/*
  for member in "$@"; do
    mkdir -p "$(dirname "$members/$member")"
    printf 'This is %s.\n%s\n' "$member" "$(repeat "$member " 40)" >"$members/$member"
  done
  mkdir -p "$(dirname "$WORK/$path")" "$(dirname "$ORIG/$path")"
  (cd "$members" && make_archive "$WORK/$path" "$@") >/dev/null 2>&1 ||
    fail "could not build the archive $path"
  cp -p "$WORK/$path" "$ORIG/$path"
}

# The update has ended at the menu or stopped at the confirmation.
at_menu_or_question() { row_is 24 "$MENU_PROMPT" || row_starts 24 "$CONFIRM_PROMPT"; }

# ---------------------------------------------------------------- recorder

# make_recorder [NAME]: an archiver that records its arguments (through
# tests/helpers/record-args) and where its standard output goes, and lists
# a new member (CH1.BRE) so that the deletion follows without a question.
# Sets RECORDER to its path and starts a fresh record; app_start needs
# "${RECORDER_ENV[@]}" for it to record.
make_recorder() {
  local name=${1:-archiver}
  local helper=$E2E_LIB_DIR/../helpers/record-args
  [ -f "$helper" ] || fail "missing $helper"
  RECORD_LOG=$E2E_DIR/record.log
  rm -f "$RECORD_LOG" "$RECORD_LOG.stdout"
  RECORDER_ENV=(VANTRY_RECORD="$RECORD_LOG" VANTRY_RECORD_PRINT='  CH1.BRE')
  cat >"$E2E_DIR/bin/$name" <<SCRIPT
#!/bin/sh
out=\$(readlink /proc/\$\$/fd/1)
mode=\$(stat -L -c %a /proc/\$\$/fd/1)
folder_mode=\$(stat -c %a "\$(dirname "\$out")")
printf '%s %s %s\n' "\$mode" "\$out" "\$folder_mode" >>"\$VANTRY_RECORD.stdout"
exec sh '$helper' "\$@"
SCRIPT
  chmod +x "$E2E_DIR/bin/$name"
  RECORDER=$E2E_DIR/bin/$name
}

# recorded_runs: one line per run of the recorder, each argument in [ ], as
# the reader built beside the program prints the log.
recorded_runs() {
  [ -f "$RECORD_LOG" ] || return 0
  "$(dirname "$BIN")/helpers/recorded-runs" "$RECORD_LOG"
}

# recorded_outputs: for each run, the mode and path of its standard output
# and the mode of the folder that holds it.
recorded_outputs() { cat "$RECORD_LOG.stdout" 2>/dev/null; }

# other_user PROGRAM: sets AS_OTHER, the command prefix that runs a command
# as a user without root's powers, and OTHER_SKIP, why such runs cannot
# work here (empty when they can, and when not running as root).
other_user() {
  AS_OTHER=()
  OTHER_SKIP=
  [ "$(id -u)" = 0 ] || return 0
  if ! id nobody >/dev/null 2>&1; then
    OTHER_SKIP="running as root and there is no user nobody"
  elif ! command -v setpriv >/dev/null; then
    OTHER_SKIP="running as root and setpriv (util-linux) is missing"
  else
    AS_OTHER=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
    "${AS_OTHER[@]}" test -x "$1" 2>/dev/null ||
      OTHER_SKIP="running as root and nobody cannot run $1"
  fi
}
