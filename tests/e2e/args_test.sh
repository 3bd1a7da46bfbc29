# The exact argument lists that the archiver receives, seen by a recording
# archiver named in VANTRY.DEF: the archive's host path, the pattern *.BRF
# unexpanded, and the listing in a private file in a private folder in
# TMPDIR.
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

# args_case FILES TYPED DELETE LIST LISTING_ARGS DELETION_ARGS
#   FILES: the archives to make (relative paths, separated by '|'), next to
#   the files CH1.BRF and OLD.BRF that *.BRF must not pick up.
args_case() {
  local files=$1 typed=$2 delete=$3 list=$4
  local dir file
  dir=$(new_folder args) || fail "cannot make a folder"
  make_recorder
  printf 'Brevanta\r\n%s -A\r\nx\r\nx\r\nx\r\n' "$RECORDER" >"$dir/VANTRY.DEF"
  IFS='|' read -ra paths <<<"$files"
  for file in "${paths[@]}"; do
    mkdir -p "$(dirname "$dir/$file")"
    echo archive >"$dir/$file"
  done
  echo disk >"$dir/CH1.BRF"
  echo disk >"$dir/OLD.BRF"
  app_start "$dir" "${RECORDER_ENV[@]}"
  wait_menu
  type_line 1
  wait_row_starts 24 "$ARCHIVE_PROMPT"
  answer_update "$typed" "$delete" "$list"
  send_keys Enter
  wait_menu
  type_line ex
  expect_exit 0
  assert_eq "$5"$'\n'"$6" "$(recorded_runs)" "arguments of the listing run, then of the deletion run"
  # The listing went into a new file of the program's own, readable by the
  # user alone, in a new folder that only the user may enter, in TMPDIR;
  # both gone afterwards. The deletion's output went to the terminal.
  local listing deletion
  listing=$(recorded_outputs | sed -n 1p)
  deletion=$(recorded_outputs | sed -n 2p)
  [[ "$listing" =~ ^600\ $(realpath "$E2E_TMP")/[A-Za-z0-9._-]+/[A-Za-z0-9._-]+\ 700$ ]] ||
    fail "listing output: expected mode 600 and a plain name in a folder of mode 700 in $E2E_TMP, got '$listing'"
  [[ "$deletion" == *" /dev/pts/"* ]] || fail "deletion output: expected the terminal, got '$deletion'"
  assert_empty_dir "$E2E_TMP" "the temporary folder after the run"
  [ -z "$(find "$E2E_DIR" -name x)" ] || fail "a file name ran a command"
}

run_case "BOOK.BRC in the current folder" args_case \
  'BOOK.BRC' book -d -v '[-v] [BOOK.BRC]' '[-d] [BOOK.BRC] [*.BRF]'
run_case "a lower-case archive typed ' Book '" args_case \
  'book.brc' ' Book ' -d -v '[-v] [book.brc]' '[-d] [book.brc] [*.BRF]'
run_case "a subfolder path, with BOOK.BRC in the current folder" args_case \
  'arc/book.brc|BOOK.BRC' arc/book -d -v '[-v] [arc/book.brc]' '[-d] [arc/book.brc] [*.BRF]'
run_case "folders resolved to their host names, extension typed" args_case \
  'Arc/Sub/Book.Brc' ARC/sub/book.zip -d -v '[-v] [Arc/Sub/Book.Brc]' '[-d] [Arc/Sub/Book.Brc] [*.BRF]'
run_case "a name with a space, taken with *" args_case \
  'my book.brc' '*' -d -v '[-v] [my book.brc]' '[-d] [my book.brc] [*.BRF]'
run_case "a name with a quote, \$( ) and ;" args_case \
  "it's;\$(touch x).brc" '*' -d -v "[-v] [it's;\$(touch x).brc]" "[-d] [it's;\$(touch x).brc] [*.BRF]"
run_case "a UTF-8 name, whose bytes hold CP437 letters, taken with *" args_case \
  'bär.brc' '*' -d -v '[-v] [bär.brc]' '[-d] [bär.brc] [*.BRF]'
# The switches are the user's own words: '-l -s' gives two arguments, and
# spaces alone trim to nothing, which leaves no argument.
run_case "switches passed as typed" args_case \
  'BOOK.BRC' book '  ' '-l -s' '[-l] [-s] [BOOK.BRC]' '[BOOK.BRC] [*.BRF]'

e2e_finish
