#!/bin/sh
# bench/size-report against the target build's own inputs: the same report
# from call graphs whose file names hold spaces, and no report at all, only
# its message, from inputs it cannot read.
#   usage: size_report_test.sh SOURCE_DIR TARGET_BUILD_DIR CROSS_COMPILE
set -eu
[ $# -eq 3 ] || { echo "usage: size_report_test.sh SOURCE_DIR TARGET_BUILD_DIR CROSS_COMPILE" >&2; exit 2; }
report=$1/bench/size-report target=$2 cross=$3
image=$target/size-image.elf
tmp=$(mktemp -d "${TMPDIR:-/tmp}/size report.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$report" --cross "$cross" --image "$image" --callgraph "$target" >"$tmp/reference"
grep -q 'deepest stack [0-9]* bytes: startup 16 > boot_main ' "$tmp/reference" || fail "no stack chain in: $(cat "$tmp/reference")"

# The call graphs as a checkout at a path with spaces gives them: file-local
# functions are named by their source's path.
graphs="$tmp/a tree/with spaces"
mkdir -p "$graphs"
cp "$(find "$target" -name 'LzmaDec.c.o*' ! -name '*.d' | head -n 1)" "$graphs/LzmaDec.c.obj"
find "$target" -name '*.ci' | while IFS= read -r f; do
    sed "s|/|/a path with spaces/|g" "$f" >"$graphs/graph $(echo "$f" | cksum | cut -d' ' -f1).ci"
done
grep -q 'title: "[^"]* [^"]*:' "$graphs"/*.ci || fail "the fixture has no file-local function named by a spaced path"
"$report" --cross "$cross" --image "$image" --callgraph "$graphs" >"$tmp/spaced" || fail "no report from spaced names"
cmp -s "$tmp/reference" "$tmp/spaced" || fail "spaced names change the report: $(diff "$tmp/reference" "$tmp/spaced")"

# Inputs it cannot read: each case a call-graph directory made by a command,
# the image, and a word of the message expected, between bars.
mkdir -p "$tmp/empty" "$tmp/no-decoder" "$tmp/unknown-callee" "$tmp/no-boot-main"
cp "$graphs"/*.ci "$tmp/no-decoder/"
cp "$graphs/LzmaDec.c.obj" "$tmp/empty/"
cp "$graphs/LzmaDec.c.obj" "$graphs"/*.ci "$tmp/unknown-callee/"
echo 'edge: { sourcename: "boot_main" targetname: "elsewhere" label: "" }' >"$tmp/unknown-callee/extra.ci"
cp "$graphs/LzmaDec.c.obj" "$tmp/no-boot-main/"
grep -hv '"boot_main"' "$graphs"/*.ci >"$tmp/no-boot-main/graph.ci"
: >"$tmp/empty.elf"
while IFS='|' read -r dir img expected; do
    status=0
    "$report" --cross "$cross" --image "$img" --callgraph "$dir" >"$tmp/out" 2>"$tmp/err" || status=$?
    case=$(basename "$dir")/$(basename "$img")
    [ "$status" -ne 0 ] || fail "$case: exit status 0"
    [ ! -s "$tmp/out" ] || fail "$case: a report was printed: $(cat "$tmp/out")"
    grep -q "^size-report: .*$expected" "$tmp/err" || fail "$case: no message with '$expected': $(cat "$tmp/err")"
done <<CASES
$tmp/empty|$image|call-graph
$tmp/no-decoder|$image|decoder
$tmp/unknown-callee|$image|elsewhere
$tmp/no-boot-main|$image|boot_main
$graphs|$tmp/empty.elf|empty.elf
$graphs|$tmp/missing.elf|missing.elf
$tmp/missing|$image|missing
CASES

[ "$failures" -eq 0 ] || exit 1
echo "size-report: same report at spaced paths, refusals as expected"
