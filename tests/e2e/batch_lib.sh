# What the batch tests share: real zip and 7z archives made and read back.
# The sourcing file calls batch_setup "$@" in place of e2e_setup.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

TAB=$'\t'

batch_setup() {
  e2e_setup "$@"
  local tool
  for tool in zip unzip 7z; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
  done
}

# batch ARGUMENT...: runs the program in CASE without a terminal; sets
# STATUS and leaves OUT and ERR.
batch() {
  OUT=$CASE/out ERR=$CASE/err
  (cd "$CASE" && TMPDIR=$E2E_TMP "$BIN" "$@" </dev/null >"$OUT" 2>"$ERR")
  STATUS=$?
}

# make_book KIND PATH MEMBER...: a zip or 7z archive at PATH.
make_book() {
  local kind=$1 path=$2 member
  shift 2
  local members
  members=$(mktemp -d "$E2E_DIR/members.XXXXXX") || fail "cannot make a folder"
  for member in "$@"; do
    mkdir -p "$(dirname "$members/$member")"
    printf 'This is %s.\n%s\n' "$member" "$(repeat "$member " 40)" >"$members/$member"
  done
  mkdir -p "$(dirname "$path")"
  case $kind in
    zip) (cd "$members" && zip -q "$path" -- "$@") ;;
    7z) (cd "$members" && 7z a -t7z -spd "$path" -- "$@" >/dev/null) ;;
  esac || fail "could not build $path"
  rm -rf "$members"
}

# members KIND PATH: the member names, sorted.
members() {
  case $1 in
    zip) zip -sf "$2" | sed -n 's/^  //p' | sort ;;  # unzip would expand a "?" in the name
    7z) 7z l -slt -spd -- "$2" | sed -n 's/^Path = //p' | tail -n +2 | sort ;;
  esac
}

expect_members() {
  assert_eq "$3" "$(members "$1" "$2")" "members of $2"
  7z t -spd -- "$2" >/dev/null || fail "$2 fails 7-Zip's test"
}
