#!/bin/sh
# The tree's C++ in the one style that .clang-format writes down: lists every
# file clang-format would change, and fails if there is one.
#   usage: format_test.sh SOURCE_DIR
set -eu
[ $# -eq 1 ] || { echo "usage: format_test.sh SOURCE_DIR" >&2; exit 2; }
top=$1
command -v clang-format >/dev/null || { echo "format_test: no clang-format: run scripts/setup" >&2; exit 1; }
list=$(mktemp "${TMPDIR:-/tmp}/format test.XXXXXX")
trap 'rm -f "$list"' EXIT
# Build directories at the top (build/, build-*/) hold no sources of ours.
find "$top" -path "$top/build*" -prune -o -path "$top/.git" -prune -o \
    \( -name '*.cpp' -o -name '*.h' \) -type f -print >"$list"
[ -s "$list" ] || { echo "format_test: no sources under $top" >&2; exit 1; }
unformatted=""
while IFS= read -r f; do
    clang-format --style=file --dry-run --Werror "$f" 2>/dev/null || unformatted="$unformatted
  ${f#"$top"/}"
done <"$list"
[ -z "$unformatted" ] || { echo "format_test: not in the tree's style (clang-format -i them):$unformatted" >&2; exit 1; }
echo "format_test: $(wc -l <"$list") files in the tree's style"
