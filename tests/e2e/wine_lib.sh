# The end-to-end harness (lib.sh) for the Windows build under Wine:
#   bash NAME_win32_test.sh vantry-update.exe record-args-win.exe WINEPREFIX
# The program runs as `wine vantry-update.exe` in the 80x25 tmux window,
# with Wine's cmd.exe as COMSPEC. Wine draws the console into the window
# itself; the console's colour 7 shows as the terminal's default colour.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# wine_setup EXE RECORDER PREFIX
wine_setup() {
  if [ $# -lt 3 ]; then
    echo "usage: bash $0 vantry-update.exe record-args-win.exe WINEPREFIX" >&2
    exit 2
  fi
  e2e_setup "$1"
  WIN_RECORDER=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
  WINEPREFIX=$(realpath -m "$3")
  WINE_RUN=$E2E_LIB_DIR/../../cmake/wine-run.sh
  export WINEPREFIX
  # A program in a pane: Wine's console host gives the terminal its modes
  # back only after the program has ended, so the pane waits (up to a
  # minute) for it to let go of the terminal before it reads them.
  cat >"$E2E_DIR/bin/wine-in-pane" <<'SCRIPT'
#!/bin/bash
"$@"
status=$?
tty=$(readlink /proc/$$/fd/0)
console_held() {
  local link pid
  for link in $(find /proc/[0-9]*/fd/0 -maxdepth 0 -lname "$tty" 2>/dev/null); do
    pid=${link#/proc/}
    pid=${pid%%/*}
    [[ $(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline") == *conhost.exe* ]] && return 0
  done
  return 1
}
deadline=$((SECONDS + 60))
while [ -t 0 ] && ((SECONDS < deadline)) && console_held; do sleep 0.02; done
exit "$status"
SCRIPT
  WINE_PANE=(bash "$E2E_DIR/bin/wine-in-pane" "$WINE_RUN" "$WINEPREFIX")
  # The prefix exists before any window opens, or the first screen would
  # wait for wineboot.
  "$WINE_RUN" "$WINEPREFIX" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 ||
    { echo "Wine does not start in $WINEPREFIX" >&2; exit 2; }
}

# wine_start WORKDIR [VAR=value ...]: the program under Wine, as app_start.
wine_start() {
  local workdir=$1
  shift
  app_start "$workdir" "$@" -- "${WINE_PANE[@]}" "$BIN"
}

# The folder a Unix path of the prefix's drive C stands for: C:\x\y.
unix_path() {
  local path=${1#\\\\?\\}
  path=${path//\\//}
  case $path in
    [Cc]:/*) echo "$WINEPREFIX/drive_c/${path:3}" ;;
    *) echo "$path" ;;
  esac
}

# make_win_recorder DIR NAME [LISTING]: the recording archiver as
# DIR/NAME.EXE, printing LISTING (default a new member, CH1.BRE) as its
# listing. Sets RECORD_LOG and RECORDER_ENV for wine_start.
make_win_recorder() {
  cp "$WIN_RECORDER" "$1/$2.EXE" || fail "cannot copy the recorder"
  RECORD_LOG=$E2E_DIR/record-$2.log
  rm -f "$RECORD_LOG" "$RECORD_LOG.stdout"
  RECORDER_ENV=(VANTRY_RECORD="$(winepath_of "$RECORD_LOG")" VANTRY_RECORD_PRINT="${3-  CH1.BRE}")
}

# recorded_runs, as in lib.sh, by the Windows build's reader (its lines end
# in CR LF).
recorded_runs() {
  [ -f "$RECORD_LOG" ] || return 0
  "$WINE_RUN" "$WINEPREFIX" "$(dirname "$BIN")/helpers/recorded-runs.exe" \
    "$(winepath_of "$RECORD_LOG")" </dev/null | tr -d '\r'
}

# A Unix path as Wine's programs name it (drive Z is the Unix root).
winepath_of() { echo "Z:${1//\//\\}"; }

# seven_za_setup 7ZA.EXE: the tests against 7-Zip's own Windows program
# need it, and zip and unzip outside Wine to make and read back archives.
seven_za_setup() {
  SEVEN_ZA=${1:-}
  [ -f "$SEVEN_ZA" ] || { echo "no 7za.exe at '$SEVEN_ZA' (scripts/deps unpacks it)" >&2; exit 2; }
  local tool
  for tool in zip unzip; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
  done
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
