#!/bin/sh
# mkimage from the user's side.
#   mkimage_test.sh refusals|images SOURCE_DIR BUILD_DIR LZMA_ALONE_DECODE
# refusals: kernels that cannot boot, bad options and outputs that cannot be
#   written end in a message, a non-zero exit and no file changed: no new
#   file at all, and a previous run's outputs left as they were; the largest
#   kernel that fits is taken.
# images: good kernels give a loader.bin whose payload header holds the exact
#   size, the chosen properties and dictionary size, whose payload decodes
#   back to the kernel (with or without an end marker), and which is the
#   .text of loader.elf at file offset 0x1000.
set -eu
part=$1 src=$2 build=$3 decode=$4
mkimage="$src/image/mkimage"
cross=${CROSS_COMPILE:-mips-linux-gnu-}

scratch=$(mktemp -d)
immutable=""
trap '[ -z "$immutable" ] || chattr -i "$immutable"; chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $case_name: $*"; failures=$((failures + 1)); }

# Little-endian number from COUNT bytes at OFFSET of FILE.
le() {
    od -An -v -tu1 -j "$2" -N "$3" "$1" |
        awk '{ for (i = 1; i <= NF; i++) b[n++] = $i } END { v = 0; for (i = n - 1; i >= 0; i--) v = v * 256 + b[i]; printf "%.0f\n", v }'
}
symbol() { "${cross}nm" "$1" | awk -v s="$2" '$3 == s { print substr($1, length($1) - 7) }'; }

# The room below the loader, from the memory map as linked.
room=$((0x$(symbol "$build/target/size-image.elf" link_address) - \
        0x$(symbol "$build/target/size-image.elf" kernel_load_address)))

# Runs mkimage on a case's kernel into OUTDIR: $outdir if set, else out/ in
# the case's directory; mkimage's own temporary files go to a directory of
# the case, checked empty afterwards. With $file_limit set (512-byte blocks),
# mkimage runs under that file-size limit, with SIGXFSZ ignored as $xfsz
# says "ignored", or else at its default, which kills the writer.
run_mkimage() {
    out=${outdir:-$scratch/$case_name/out} err="$scratch/$case_name/stderr"
    mkdir -p "$scratch/$case_name/tmp"
    status=0
    (
        if [ -n "${file_limit:-}" ]; then
            if [ "$xfsz" = ignored ]; then trap '' XFSZ; else trap - XFSZ; fi
            ulimit -f "$file_limit"
        fi
        TMPDIR="$scratch/$case_name/tmp" exec "$mkimage" "$@" -o "$out" --build "$build"
    ) >"$scratch/$case_name/stdout" 2>"$err" || status=$?
    [ -z "$(ls -A "$scratch/$case_name/tmp")" ] || fail "temporary files left behind"
}

# What a case's directory holds, but for mkimage's output streams and its
# temporary directory: every name, and each file's checksum.
contents() {
    (cd "$scratch/$case_name" && find . ! -path ./stdout ! -path ./stderr ! -path ./tmp ! -path './tmp/*' | sort |
        while IFS= read -r f; do
            if [ -f "$f" ]; then echo "$f $(cksum <"$f")"; else echo "$f"; fi
        done)
}

# Whatever the case's directory held before (nothing, or a previous run's
# outputs), it holds after.
refuse() { # name, expected message (grep -E), mkimage arguments
    case_name=$1 message=$2
    shift 2
    mkdir -p "$scratch/$case_name"
    before=$(contents)
    run_mkimage "$@"
    [ "$status" -ne 0 ] || fail "exit status 0"
    grep -Eq -e "$message" "$err" || fail "message not /$message/: $(cat "$err")"
    after=$(contents)
    [ "$after" = "$before" ] || fail "files changed: before: $before; after: $after"
}

# A good run into the case's out/, for a refusal to leave as it is.
previous_run() { # name, kernel
    case_name=$1
    run_mkimage "$2"
    [ "$status" -eq 0 ] && [ -f "$out/loader.bin" ] || fail "the previous run failed: $(cat "$err")"
}

refusals() {
    k="$scratch/kernels"
    mkdir -p "$k/a_directory"
    : >"$k/empty"
    truncate -s $((room + 1)) "$k/one_too_many"
    truncate -s "$room" "$k/at_the_limit"
    printf 'kernel' >"$k/small"

    refuse empty 'kernel is empty' "$k/empty"
    refuse one_byte_too_large "$((room + 1)) bytes is too large.*at most $room bytes" "$k/one_too_many"
    refuse missing 'no such file' "$k/missing"
    refuse directory 'is a directory' "$k/a_directory"
    if [ "$(id -u)" -ne 0 ]; then # root reads whatever the mode says
        cp "$k/small" "$k/unreadable" && chmod 000 "$k/unreadable"
        refuse unreadable 'cannot read' "$k/unreadable"
    fi
    refuse lc_9 '--lc 9' "$k/small" --lc 9
    refuse lp_5 '--lp 5' "$k/small" --lp 5
    refuse pb_5 '--pb 5' "$k/small" --pb 5
    refuse dict_too_small '--dict 4095' "$k/small" --dict 4095
    refuse dict_not_a_number '--dict 8M' "$k/small" --dict 8M
    refuse unknown_option 'unknown option --fast' "$k/small" --fast
    refuse two_kernels 'one kernel' "$k/small" "$k/small"

    # Numbers the properties cannot take: 2^64 + 1 and 2^32 + 1 would be 1 to
    # a reader that wraps around.
    for o in lc lp pb; do
        refuse ${o}_empty "--$o needs a value" "$k/small" --$o ''
        for v in -1 x 1x 0x 99999999999999999999 18446744073709551617 4294967297; do
            refuse ${o}_$v "--$o $v: must be a number from 0 to [48]\$" "$k/small" --$o "$v"
        done
    done

    # Outputs that cannot be written. The kernel differs from the previous
    # run's, so that a replaced output shows.
    printf 'another kernel' >"$k/other"

    case_name=outdir_parent_is_a_file
    mkdir -p "$scratch/$case_name" && echo keep >"$scratch/$case_name/file"
    outdir="$scratch/$case_name/file/out"
    refuse $case_name 'file/out: .*file is not a directory' "$k/small"
    outdir=""

    previous_run an_output_is_a_directory "$k/small"
    rm "$out/loader.bin" && mkdir "$out/loader.bin"
    refuse an_output_is_a_directory 'out/loader.bin: exists and is not a file' "$k/other"

    if [ "$(id -u)" -ne 0 ]; then # root writes whatever the mode says
        previous_run outdir_read_only "$k/small"
        chmod a-w "$out"
        refuse outdir_read_only 'out: cannot write there' "$k/other"

        case_name=outdir_parent_read_only
        mkdir -p "$scratch/$case_name/parent" && chmod a-w "$scratch/$case_name/parent"
        outdir="$scratch/$case_name/parent/out"
        refuse $case_name 'parent/out: cannot create' "$k/small"
        outdir=""
    fi

    # A write that stops part-way: the linked image is the largest file
    # mkimage writes, so a limit just below its size stops that write, into a
    # fresh OUTDIR or over a previous run's outputs; a limit of one block
    # stops the first write of all. Ignored, SIGXFSZ turns into EFBIG for the
    # writer to report; at its default it kills the writer.
    previous_run file_size_reference "$k/other"
    below_linked=$(($(wc -c <"$out/loader-linked.elf") / 512 - 1))
    for xfsz in ignored default; do
        previous_run file_size_limit_${xfsz}_previous "$k/small"
        file_limit=$below_linked
        refuse file_size_limit_${xfsz}_previous 'mkimage: .*out/loader-linked.elf: ' "$k/other"
        refuse file_size_limit_${xfsz}_fresh 'mkimage: .*out/loader-linked.elf: ' "$k/other"
        file_limit=1
        refuse file_size_limit_${xfsz}_one_block 'mkimage: cannot link the memory map' "$k/other"
        file_limit=""
    done

    # A rename that fails after others have been done: loader.bin is renamed
    # last, and an immutable loader.bin refuses it; the two renamed before it
    # are put back.
    if [ "$(id -u)" -eq 0 ] && command -v chattr >/dev/null; then
        previous_run rename_fails_half_way "$k/small"
        if chattr +i "$out/loader.bin" 2>/dev/null; then
            immutable="$out/loader.bin"
            refuse rename_fails_half_way 'out/loader.bin: cannot put it in place' "$k/other"
            chattr -i "$immutable" && immutable=""
        fi
    fi

    case_name=outdir_is_a_file
    mkdir -p "$scratch/$case_name"
    echo keep >"$scratch/$case_name/out"
    "$mkimage" "$k/small" -o "$scratch/$case_name/out" --build "$build" 2>"$scratch/$case_name/stderr" &&
        fail "exit status 0"
    grep -q 'exists and is not a directory' "$scratch/$case_name/stderr" || fail "message: $(cat "$scratch/$case_name/stderr")"
    [ "$(cat "$scratch/$case_name/out")" = keep ] || fail "the file was changed"

    case_name=at_the_limit
    run_mkimage "$k/at_the_limit"
    [ "$status" -eq 0 ] || fail "refused: $(cat "$err")"
    [ -f "$out/loader.bin" ] && [ -f "$out/loader.elf" ] && [ -f "$out/loader-linked.elf" ] ||
        fail "outputs missing"
}

# name, kernel, props byte, header dictionary size, end marker (yes/no), mkimage options
image() {
    case_name=$1 kernel=$2 props=$3 dict=$4 marker=$5
    shift 5
    run_mkimage "$kernel" "$@"
    if [ "$status" -ne 0 ]; then fail "mkimage failed: $(cat "$err")"; return; fi
    bin="$out/loader.bin" elf="$out/loader.elf"
    link=$(symbol "$out/loader-linked.elf" link_address)
    payload=$((0x$(symbol "$out/loader-linked.elf" payload_start) - 0x$link))
    size=$(wc -c <"$kernel")
    bin_size=$(wc -c <"$bin")

    [ "$(le "$bin" "$payload" 1)" = "$props" ] || fail "properties byte $(le "$bin" "$payload" 1), not $props"
    [ "$(le "$bin" $((payload + 1)) 4)" = "$dict" ] || fail "dictionary size $(le "$bin" $((payload + 1)) 4), not $dict"
    [ "$(le "$bin" $((payload + 5)) 8)" = $((size)) ] || fail "size field $(le "$bin" $((payload + 5)) 8), not $((size))"

    tail -c +$((payload + 1)) "$bin" >"$scratch/$case_name/payload"
    if "$decode" "$scratch/$case_name/payload" "$scratch/$case_name/decoded" >"$scratch/$case_name/decode.out"; then
        cmp -s "$scratch/$case_name/decoded" "$kernel" || fail "payload does not decode to the kernel"
        grep -q "end marker: $marker" "$scratch/$case_name/decode.out" ||
            fail "expected end marker: $marker, got $(cat "$scratch/$case_name/decode.out")"
    else
        fail "payload does not decode"
    fi

    tail -c +4097 "$elf" | head -c "$bin_size" | cmp -s - "$bin" || fail "loader.bin is not the .text of loader.elf at 0x1000"
    [ "$(od -An -tx1 -j24 -N4 "$elf" | tr -d ' \n')" = "$(symbol "$out/loader-linked.elf" kernel_load_address)" ] ||
        fail "loader.elf is not entered at the kernel load address"
}

images() {
    k="$scratch/kernels"
    mkdir -p "$k"
    # A real program's bytes: code, tables, text and zero runs.
    cp "$build/image/lzma_pack" "$k/program"
    printf 'K' >"$k/one_byte"
    head -c 70000 /dev/zero >"$k/zeros"

    image defaults "$k/program" 109 8388608 no
    image defaults_end_marker "$k/program" 109 8388608 yes --end-marker
    image lc3_lp0_pb2_64k "$k/program" 93 65536 no --lc 3 --lp 0 --pb 2 --dict 65536
    image largest_props "$k/program" 224 3145728 yes --lc 8 --lp 4 --pb 4 --dict 3145728 --end-marker
    image smallest_props "$k/zeros" 0 4096 no --lc 0 --lp 0 --pb 0 --dict 4096
    image dict_rounded_up "$k/program" 109 6291456 no --dict 5000000
    image one_byte "$k/one_byte" 109 8388608 no
    image one_byte_end_marker "$k/one_byte" 109 8388608 yes --end-marker
}

case "$part" in
    refusals) refusals ;;
    images) images ;;
    *) echo "unknown part $part" >&2; exit 2 ;;
esac
[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "mkimage $part: all cases pass"
