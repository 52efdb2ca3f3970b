#!/bin/sh
# bench/size-report against the target build's own inputs: the same report
# from call graphs whose file names hold spaces, no report at all, only its
# message, from inputs it cannot read, and --check's verdict on figures at
# and past their goals.
#   usage: size_report_test.sh SOURCE_DIR TARGET_BUILD_DIR CROSS_COMPILE
set -eu
[ $# -eq 3 ] || { echo "usage: size_report_test.sh SOURCE_DIR TARGET_BUILD_DIR CROSS_COMPILE" >&2; exit 2; }
top=$1 report=$1/bench/size-report target=$2 cross=$3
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
# The loader's own call graphs: the target build also holds the demo's.
loader_graphs=$target/CMakeFiles/loader_objects.dir
cp "$(find "$loader_graphs" -name 'LzmaDec.c.o*' ! -name '*.d' | head -n 1)" "$graphs/LzmaDec.c.obj"
find "$loader_graphs" -name '*.ci' | while IFS= read -r f; do
    sed "s|/|/a path with spaces/|g" "$f" >"$graphs/graph $(echo "$f" | cksum | cut -d' ' -f1).ci"
done
grep -q 'title: "[^"]* [^"]*:' "$graphs"/*.ci || fail "the fixture has no file-local function named by a spaced path"
"$report" --cross "$cross" --image "$image" --callgraph "$graphs" >"$tmp/spaced" || fail "no report from spaced names"
cmp -s "$tmp/reference" "$tmp/spaced" || fail "spaced names change the report: $(diff "$tmp/reference" "$tmp/spaced")"
# A directory whose name ends as a call graph's does is not one.
mkdir "$graphs/objects.ci" "$graphs/LzmaDec.c.o.dir"
"$report" --cross "$cross" --image "$image" --callgraph "$graphs" >"$tmp/dirs" 2>"$tmp/err" || fail "no report beside directories named *.ci: $(cat "$tmp/err")"
cmp -s "$tmp/reference" "$tmp/dirs" || fail "directories named *.ci change the report: $(diff "$tmp/reference" "$tmp/dirs")"
rmdir "$graphs/objects.ci" "$graphs/LzmaDec.c.o.dir"

# Inputs it cannot read: each case a call-graph directory made by a command,
# the image, a word of the message expected and the cross prefix if not the
# build's, between bars. A prefix of the binutils but c++filt, which names
# the functions of the stack chain.
mkdir -p "$tmp/no c++filt"
for t in size nm; do ln -s "$(command -v "$cross$t")" "$tmp/no c++filt/x-$t"; done
mkdir -p "$tmp/empty" "$tmp/no-decoder" "$tmp/unknown-callee" "$tmp/no-boot-main" "$tmp/two-builds"
cp "$graphs"/*.ci "$tmp/no-decoder/"
cp "$graphs/LzmaDec.c.obj" "$tmp/empty/"
cp "$graphs/LzmaDec.c.obj" "$graphs"/*.ci "$tmp/unknown-callee/"
echo 'edge: { sourcename: "boot_main" targetname: "elsewhere" label: "" }' >"$tmp/unknown-callee/extra.ci"
cp "$graphs/LzmaDec.c.obj" "$tmp/no-boot-main/"
grep -hv '"boot_main"' "$graphs"/*.ci >"$tmp/no-boot-main/graph.ci"
# The demo kernel's console, built for MIPS32, beside the loader's MIPS16e one.
cp "$graphs/LzmaDec.c.obj" "$graphs"/*.ci "$tmp/two-builds/"
find "$target/demo" -name '*.ci' -exec cp {} "$tmp/two-builds/" \;
: >"$tmp/empty.elf"
while IFS='|' read -r dir img expected prefix; do
    status=0
    "$report" --cross "${prefix:-$cross}" --image "$img" --callgraph "$dir" >"$tmp/out" 2>"$tmp/err" || status=$?
    case=$(basename "$dir")/$(basename "$img")
    [ "$status" -ne 0 ] || fail "$case: exit status 0"
    [ ! -s "$tmp/out" ] || fail "$case: a report was printed: $(cat "$tmp/out")"
    grep -q "^size-report: .*$expected" "$tmp/err" || fail "$case: no message with '$expected': $(cat "$tmp/err")"
done <<CASES
$tmp/empty|$image|call-graph
$tmp/no-decoder|$image|decoder
$tmp/unknown-callee|$image|elsewhere
$tmp/no-boot-main|$image|boot_main
$tmp/two-builds|$image|two stack figures
$graphs|$tmp/empty.elf|empty.elf
$graphs|$tmp/missing.elf|missing.elf
$tmp/missing|$image|missing
$graphs|$tmp|not a file
$graphs|$image|nowhere-size not found|nowhere-
$graphs|$image|no c++filt/x-c++filt not found|$tmp/no c++filt/x-
CASES

# --check: a figure at its goal passes, one past it fails, naming the figure.
# The loader grows by padding after startup, boot_main's frame in its call
# graph. Each case: bytes of code and of stack past the goals, exit status, a
# word of the message expected, between bars.
figure() { sed -n "s/^  $1 *\([0-9]*\) bytes.*(goal \([0-9]*\))\$/\\$2/p" "$tmp/reference"; }
code_room=$(($(figure 'loader code' 2) - $(figure 'loader code' 1)))
stack_room=$(($(figure 'deepest stack' 2) - $(figure 'deepest stack' 1)))
frame=$(sed -n 's/.* > boot_main \([0-9]*\) .*/\1/p' "$tmp/reference")
[ "$code_room" -ge 0 ] && [ "$stack_room" -ge 0 ] && [ -n "$frame" ] ||
    fail "no figures, goals and boot_main's frame in: $(cat "$tmp/reference")"
n=0
while IFS='|' read -r code_past stack_past expected_status expected; do
    n=$((n + 1)) case="$tmp/goal case $n"
    mkdir -p "$case/graphs"
    printf '\t.section .startup, "ax"\n\t.space %d\n' $((code_room + code_past)) | "${cross}as" -EB -o "$case/pad.o"
    "${cross}ld" -EB -r -o "$case/loader.o" "$target/loader.o" "$case/pad.o"
    "$top/image/link-image" --cross "$cross" --loader "$case/loader.o" --payload "$top/tests/data/token.lzma" \
        --out "$case/image.elf"
    cp "$graphs"/* "$case/graphs/"
    sed -i "s/\(title: \"boot_main\" label: \"[^\"]*\\\\n\)$frame bytes/\1$((frame + stack_room + stack_past)) bytes/" \
        "$case/graphs"/*.ci
    status=0
    "$report" --check --cross "$cross" --image "$case/image.elf" --callgraph "$case/graphs" >"$tmp/out" 2>"$tmp/err" ||
        status=$?
    what="$code_past code and $stack_past stack bytes past the goals"
    grep -q "loader code *$(($(figure 'loader code' 2) + code_past)) bytes" "$tmp/out" &&
        grep -q "deepest stack $(($(figure 'deepest stack' 2) + stack_past)) bytes" "$tmp/out" ||
        fail "$what: the fixture's figures are not in the report: $(cat "$tmp/out")"
    [ "$status" -eq "$expected_status" ] || fail "$what: exit status $status"
    if [ -n "$expected" ]; then
        grep -q "^size-report: .*$expected" "$tmp/err" || fail "$what: no message with '$expected': $(cat "$tmp/err")"
    else
        [ ! -s "$tmp/err" ] || fail "$what: a message: $(cat "$tmp/err")"
    fi
done <<CASES
0|0|0|
4|0|1|loader code's
0|1|1|deepest stack's
4|1|1|loader code's.*deepest stack's
CASES

[ "$failures" -eq 0 ] || exit 1
echo "size-report: same report at spaced paths, refusals as expected, goals judged at their bounds"
