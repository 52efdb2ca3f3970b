#!/bin/sh
# A build directory reused with another CROSS_COMPILE: the target build must
# compile with the new prefix's compiler, not keep the one it found first.
# Two prefixes of wrappers around the real toolchain, each compiler logging
# its calls; a scratch build configured and built with one, then the other.
#   usage: cross_prefix_test.sh SOURCE_DIR CROSS_COMPILE
set -eu
[ $# -eq 2 ] || { echo "usage: cross_prefix_test.sh SOURCE_DIR CROSS_COMPILE" >&2; exit 2; }
source_dir=$1 real=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/cross prefix.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

real_dir=$(dirname "$(command -v "${real}gcc")")
for p in one two; do
    mkdir -p "$tmp/$p"
    for tool in "$real_dir/$(basename "$real")"*; do
        name=$(basename "$tool" | sed "s|^$(basename "$real")|tools-|")
        case "$name" in
            tools-gcc|tools-g++) printf '#!/bin/sh\necho "$0" >>"%s"\nexec "%s" "$@"\n' "$tmp/$p.log" "$tool" ;;
            *) printf '#!/bin/sh\nexec "%s" "$@"\n' "$tool" ;;
        esac >"$tmp/$p/$name"
        chmod +x "$tmp/$p/$name"
    done
done

build() {
    CROSS_COMPILE=$tmp/$1/tools- cmake -S "$source_dir" -B "$tmp/build" -G Ninja >"$tmp/configure.log" 2>&1 ||
        { cat "$tmp/configure.log"; echo "FAIL: configure with prefix $1"; exit 1; }
    ninja -C "$tmp/build" target >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log"; echo "FAIL: build with prefix $1"; exit 1; }
}
build one
[ -s "$tmp/one.log" ] || { echo "FAIL: the first prefix's compiler never ran"; exit 1; }
: >"$tmp/one.log"
build two
[ -s "$tmp/two.log" ] || { echo "FAIL: after the prefix changed, its compiler never ran"; exit 1; }
[ ! -s "$tmp/one.log" ] || { echo "FAIL: after the prefix changed, the old compiler ran: $(sort -u "$tmp/one.log")"; exit 1; }
echo "cross prefix: the target build follows CROSS_COMPILE"
