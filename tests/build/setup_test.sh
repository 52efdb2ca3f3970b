#!/bin/sh
# scripts/setup against fakes of the system's tools: which packages it finds
# missing, how it installs them with root, with sudo, and what it says and
# how it ends without either.
#   usage: setup_test.sh SOURCE_DIR
set -eu
[ $# -eq 1 ] || { echo "usage: setup_test.sh SOURCE_DIR" >&2; exit 2; }
setup=$1/scripts/setup
tmp=$(mktemp -d "${TMPDIR:-/tmp}/setup test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The fakes: the user id, the packages dpkg knows of, apt-get that logs its
# arguments and fails when asked to, sudo that runs what it is given.
fakes=$tmp/bin
mkdir -p "$fakes"
ln -s "$(command -v grep)" "$fakes/grep"
printf '#!/bin/sh\necho "$FAKE_UID"\n' >"$fakes/id"
printf '#!/bin/sh\ncase " $FAKE_MISSING " in *" $3 "*) exit 1 ;; esac\nprintf "install ok installed"\n' >"$fakes/dpkg-query"
printf '#!/bin/sh\necho "$*" >>"$FAKE_LOG"\n[ -z "$FAKE_APT_FAILS" ]\n' >"$fakes/apt-get"
printf '#!/bin/sh\necho sudo >>"$FAKE_LOG"\nexec "$@"\n' >"$tmp/sudo"
chmod +x "$fakes/id" "$fakes/dpkg-query" "$fakes/apt-get" "$tmp/sudo"

# uid | missing | sudo | apt-get fails | exit status | apt-get's log | a line of the messages
while IFS='|' read -r uid missing sudo apt_fails expected_status expected_log expected_message; do
    case="uid $uid, missing '$missing', sudo $sudo, apt-get fails '$apt_fails'"
    rm -f "$fakes/sudo" "$tmp/log"
    : >"$tmp/log"
    [ "$sudo" = no ] || cp "$tmp/sudo" "$fakes/sudo"
    status=0
    PATH=$fakes FAKE_UID=$uid FAKE_MISSING=$missing FAKE_APT_FAILS=$apt_fails FAKE_LOG=$tmp/log \
        /bin/sh "$setup" >"$tmp/out" 2>"$tmp/err" || status=$?
    [ "$status" -eq "$expected_status" ] || fail "$case: exit status $status: $(cat "$tmp/err")"
    [ ! -s "$tmp/out" ] || fail "$case: standard output, where a caller may hide it: $(cat "$tmp/out")"
    log=$(tr '\n' ';' <"$tmp/log")
    [ "$log" = "$expected_log" ] || fail "$case: apt-get ran as '$log', not '$expected_log'"
    if [ -z "$expected_message" ]; then
        [ ! -s "$tmp/err" ] || fail "$case: says $(cat "$tmp/err")"
    else
        grep -qF -- "$expected_message" "$tmp/err" || fail "$case: no '$expected_message' in: $(cat "$tmp/err")"
    fi
done <<'CASES'
1000||no||0||
1000|gawk llvm|no||1||setup: missing Debian packages: gawk llvm
1000|gawk llvm|no||1||su -c 'apt-get update && apt-get install -y gawk llvm'
0|gawk llvm|no||0|update -qq;install -y -qq gawk llvm;|setup: installing gawk llvm
1000|gawk|yes||0|sudo;update -qq;sudo;install -y -qq gawk;|setup: installing gawk
0|gawk|no|yes|1|update -qq;|setup: could not install gawk; as root: su -c
CASES

[ "$failures" -eq 0 ] || exit 1
echo "setup: packages found missing and installed, or named with the command, as expected"
