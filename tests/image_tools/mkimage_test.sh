#!/bin/sh
# mkimage from the user's side.
#   mkimage_test.sh refusals|images SOURCE_DIR BUILD_DIR LZMA_ALONE_DECODE
# refusals: kernels that cannot boot, bad options and outputs that cannot be
#   written end in a message, a non-zero exit and no file changed: no new
#   file at all, and a previous run's outputs left as they were; the largest
#   kernel that fits is taken. A usage error is one line and a pointer to
#   --help. The packer and the wrapper refuse an input too large for any
#   board, and remove no device they cannot write.
# images: good kernels, by name, through a pipe or a FIFO, give a loader.bin
#   whose payload header holds the exact size, the chosen properties and
#   dictionary size, whose payload decodes back to the kernel (with or
#   without an end marker), and which is the .text of loader.elf at file
#   offset 0x1000. Runs on one OUTDIR at once leave one run's outputs; a
#   reader of the report that has gone leaves no litter.
# Every path the cases use holds a space.
set -eu
part=$1 src=$2 build=$3 decode=$4
mkimage="$src/image/mkimage"
cross=${CROSS_COMPILE:-mips-linux-gnu-}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/mkimage test.XXXXXX")
immutable=""
trap '[ -z "$immutable" ] || chattr -i "$immutable"; chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $case_name: $*"; failures=$((failures + 1)); }

me=mkimage_test top=$src
. "$src/image/facts.sh"

# The room below the loader, from the memory map as linked.
room=$((0x$(image_symbol "$build/target/size-image.elf" link_address) - \
        0x$(image_symbol "$build/target/size-image.elf" kernel_load_address)))

# Runs mkimage on a case's kernel into OUTDIR: $outdir if set (a relative
# name is the case directory's, where mkimage runs), else out/ in the case's
# directory; mkimage's own temporary files go to a directory of the case,
# checked empty afterwards, or to $tmpdir if set. With $cross_prefix set,
# that is CROSS_COMPILE. With $file_limit set (512-byte blocks),
# mkimage runs under that file-size limit, with SIGXFSZ ignored as $xfsz
# says "ignored", or else at its default, which kills the writer.
# The kernel reaches mkimage as $via says: by its name (the default); after
# --, by a name that starts with "-" (from the kernel's directory); as
# /dev/stdin, through a pipe whose rest, after mkimage, is kept in the case's
# unread; or through a FIFO.
run_mkimage() { # kernel, mkimage options
    kernel_file=$1
    shift
    out=${outdir:-$scratch/$case_name/out} err="$scratch/$case_name/stderr"
    out_arg=$out
    case "$out" in /*) ;; *) out="$scratch/$case_name/$out" ;; esac
    mkdir -p "$scratch/$case_name/tmp"
    status=0
    (
        cd "$scratch/$case_name"
        if [ -n "${file_limit:-}" ]; then
            if [ "$xfsz" = ignored ]; then trap '' XFSZ; else trap - XFSZ; fi
            ulimit -f "$file_limit"
        fi
        export TMPDIR="${tmpdir:-$scratch/$case_name/tmp}"
        [ -z "${cross_prefix:-}" ] || export CROSS_COMPILE="$cross_prefix"
        set -- -o "$out_arg" --build "$build" "$@"
        case "${via:-name}" in
            name) exec "$mkimage" "$@" "$kernel_file" ;;
            dashes) cd "$(dirname "$kernel_file")" && exec "$mkimage" "$@" -- "$(basename "$kernel_file")" ;;
            pipe)
                cat "$kernel_file" | {
                    mkimage_status=0
                    "$mkimage" "$@" /dev/stdin || mkimage_status=$?
                    cat >"$scratch/$case_name/unread"
                    exit "$mkimage_status"
                } ;;
            fifo)
                fifo="$scratch/$case_name/fifo"
                mkfifo "$fifo"
                cat "$kernel_file" >"$fifo" &
                mkimage_status=0
                "$mkimage" "$@" "$fifo" || mkimage_status=$?
                # A writer still waiting for a reader goes.
                kill $! 2>/dev/null || true
                exit "$mkimage_status" ;;
        esac
    ) >"$scratch/$case_name/stdout" 2>"$err" || status=$?
    [ -z "$(ls -A "$scratch/$case_name/tmp")" ] || fail "temporary files left behind"
}

# What a case's directory holds, but for mkimage's output streams, its
# temporary directory and what it left unread: every name, and each file's
# checksum.
contents() {
    (cd "$scratch/$case_name" && find . ! -path ./stdout ! -path ./stderr ! -path ./unread ! -path ./tmp ! -path './tmp/*' | sort |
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

# A usage error: mkimage's message leads, then a pointer to --help, and no
# more; the exit status is 2.
refuse_usage() { # name, expected message after "mkimage: " (grep -E), mkimage arguments
    name=$1 message=$2
    shift 2
    refuse "$name" "^mkimage: $message" "$@"
    [ "$status" -eq 2 ] || fail "exit status $status, not 2"
    [ "$(wc -l <"$err")" -eq 2 ] && tail -n 1 "$err" | grep -q -e '--help' ||
        fail "not one line and a pointer to --help: $(cat "$err")"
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
    # An ELF file where the flat binary belongs: its header would be run.
    printf '\177ELF\001\002\001\000' >"$k/vmlinux"

    refuse empty 'kernel is empty' "$k/empty"
    refuse one_byte_too_large "one_too_many: too large: .*at most $room bytes" "$k/one_too_many"
    refuse endless "/dev/zero: too large: .*at most $room bytes" /dev/zero
    refuse elf_file "vmlinux: is an ELF file, not a flat binary kernel: make one with ${cross}objcopy -O binary" "$k/vmlinux"
    refuse missing 'no such file' "$k/missing"
    refuse directory 'is a directory' "$k/a_directory"
    refuse through_a_file 'small/kernel: cannot read it: Not a directory' "$k/small/kernel"
    # Reading a process's memory at address 0 fails, even for root.
    refuse read_error '/proc/self/mem: cannot read it: Input/output error' /proc/self/mem
    if [ "$(id -u)" -ne 0 ]; then # root reads whatever the mode says
        cp "$k/small" "$k/unreadable" && chmod 000 "$k/unreadable"
        refuse unreadable 'cannot read it: Permission denied' "$k/unreadable"
        mkdir "$k/closed" && cp "$k/small" "$k/closed/kernel" && chmod 000 "$k/closed"
        refuse unreachable 'closed/kernel: cannot read it: Permission denied' "$k/closed/kernel"
        chmod 755 "$k/closed"
    fi

    # Through a pipe, mkimage reads one byte more than the room, and no more.
    cp "$k/one_too_many" "$k/one_too_many_then_more" && printf 'more' >>"$k/one_too_many_then_more"
    via=pipe
    refuse one_byte_too_large_piped "/dev/stdin: too large: .*at most $room bytes" "$k/one_too_many_then_more"
    [ "$(cat "$scratch/$case_name/unread")" = more ] || fail "mkimage read beyond the byte after the room"
    via=""

    refuse_usage lc_9 '--lc 9' "$k/small" --lc 9
    refuse_usage lp_5 '--lp 5' "$k/small" --lp 5
    refuse_usage pb_5 '--pb 5' "$k/small" --pb 5
    refuse_usage dict_too_small '--dict 4095' "$k/small" --dict 4095
    refuse_usage dict_not_a_number '--dict 8M' "$k/small" --dict 8M
    refuse_usage unknown_option 'unknown option --fast' "$k/small" --fast
    refuse_usage two_kernels 'one kernel' "$k/small" "$k/small"
    # After --, every word is a kernel's name, an option's too.
    refuse_usage two_kernels_after_dashes 'one kernel' "$k/small" -- "$k/small"
    refuse_usage option_after_dashes 'one kernel' "$k/small" -- --lc 1

    # A cross prefix with the binutils but not the preprocessor, which the
    # link needs too; a temporary directory that cannot be made.
    mkdir -p "$scratch/binutils only"
    for t in as ld nm objcopy; do ln -s "$(command -v "$cross$t")" "$scratch/binutils only/x-$t"; done
    cross_prefix="$scratch/binutils only/x-"
    refuse cross_cpp_missing 'binutils only/x-cpp not found' "$k/small"
    cross_prefix=""
    tmpdir="$scratch/no such directory"
    refuse tmpdir_missing '^mkimage: cannot make a temporary directory in .*/no such directory' "$k/small"
    tmpdir=""

    # Numbers the properties cannot take: 2^64 + 1 and 2^32 + 1 would be 1 to
    # a reader that wraps around.
    for o in lc lp pb; do
        refuse_usage ${o}_empty "--$o needs a value" "$k/small" --$o ''
        for v in -1 x 1x 0x 99999999999999999999 18446744073709551617 4294967297; do
            refuse_usage ${o}_$v "--$o $v: must be a number from 0 to [48]\$" "$k/small" --$o "$v"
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
    # stops the first write that is larger, the link's. Ignored, SIGXFSZ
    # turns into EFBIG for the writer to report; at its default it kills the
    # writer.
    previous_run file_size_reference "$k/other"
    below_linked=$(($(wc -c <"$out/loader-linked.elf") / 512 - 1))
    for xfsz in ignored default; do
        previous_run file_size_limit_${xfsz}_previous "$k/small"
        file_limit=$below_linked
        refuse file_size_limit_${xfsz}_previous 'mkimage: .*out/loader-linked.elf: ' "$k/other"
        refuse file_size_limit_${xfsz}_fresh 'mkimage: .*out/loader-linked.elf: ' "$k/other"
        file_limit=1
        refuse file_size_limit_${xfsz}_one_block 'mkimage: .*out/loader-linked.elf: cannot link the image' "$k/other"
        file_limit=""
    done
    # Nor do the directories made for OUTDIR stay, whatever their names: one
    # that starts with "-", one that ends in a newline.
    file_limit=1 xfsz=ignored
    outdir=-new/out
    refuse outdir_leading_dash_made 'mkimage: \./-new/out/loader-linked.elf: cannot link the image' "$k/other"
    outdir="new
/out"
    refuse outdir_newline_made 'cannot link the image' "$k/other"
    outdir="" file_limit=""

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

    helpers
}

# The packer and the wrapper, run by hand: an input no board can hold is
# refused before it is read (a file) or once one byte too many has come (a
# device); no output is left, and a device named as the output stays.
helper_refuses() { # name, tool, expected message (grep -E), arguments, the output last
    case_name=$1 tool=$2 expected=$3
    shift 3
    eval "output=\${$#}"
    before=$(stat -c %F "$output" 2>/dev/null || true)
    status=0
    "$build/image/$tool" "$@" >/dev/null 2>"$scratch/helper errors" || status=$?
    [ "$status" -ne 0 ] || fail "exit status 0"
    grep -Eq "^$tool: .*$expected" "$scratch/helper errors" || fail "no message '$expected': $(cat "$scratch/helper errors")"
    [ "$(stat -c %F "$output" 2>/dev/null)" = "$before" ] || fail "$output was written or removed"
}

helpers() {
    k="$scratch/kernels"
    kseg=$(($(fact KSEG1 hw/mips32.h) - $(fact KSEG0 hw/mips32.h)))
    truncate -s $((kseg + 1)) "$k/past_kseg0"
    o="$scratch/helper out"
    helper_refuses pack_endless lzma_pack "/dev/zero: too large: more than the $kseg bytes" /dev/zero "$o"
    helper_refuses pack_past_kseg0 lzma_pack "past_kseg0: too large" "$k/past_kseg0" "$o"
    helper_refuses pack_missing lzma_pack 'missing: cannot open: No such file' "$k/missing" "$o"
    helper_refuses wrap_endless elfwrap "/dev/zero: too large" --load-address 0x80060000 /dev/zero "$o"
    helper_refuses wrap_past_kseg0 elfwrap "past_kseg0: too large" --load-address 0x80060000 "$k/past_kseg0" "$o"
    helper_refuses wrap_off_a_page elfwrap 'cannot be wrapped at 0x80060004' --load-address 0x80060004 "$k/small" "$o"
    # A device that fails the write stays: the tools remove only a file.
    if mknod "$scratch/full" c 1 7 2>/dev/null; then
        helper_refuses pack_to_a_full_device lzma_pack 'full: cannot write: No space left' "$k/small" "$scratch/full"
        helper_refuses wrap_to_a_full_device elfwrap 'full: cannot write: No space left' --load-address 0x80060000 "$k/small" "$scratch/full"
        rm -f "$scratch/full"
    fi
    rm -f "$k/past_kseg0"
}

# name, kernel, props byte, header dictionary size, end marker (yes/no), mkimage options
image() {
    case_name=$1 kernel=$2 props=$3 dict=$4 marker=$5
    shift 5
    run_mkimage "$kernel" "$@"
    if [ "$status" -ne 0 ]; then fail "mkimage failed: $(cat "$err")"; return; fi
    bin="$out/loader.bin" elf="$out/loader.elf"
    link=$(image_symbol "$out/loader-linked.elf" link_address)
    payload=$((0x$(image_symbol "$out/loader-linked.elf" payload_start) - 0x$link))
    size=$(wc -c <"$kernel")
    bin_size=$(wc -c <"$bin")

    [ "$(le_number "$bin" "$payload" 1)" = "$props" ] || fail "properties byte $(le_number "$bin" "$payload" 1), not $props"
    [ "$(le_number "$bin" $((payload + 1)) 4)" = "$dict" ] || fail "dictionary size $(le_number "$bin" $((payload + 1)) 4), not $dict"
    [ "$(le_number "$bin" $((payload + 5)) 8)" = $((size)) ] || fail "size field $(le_number "$bin" $((payload + 5)) 8), not $((size))"

    tail -c +$((payload + 1)) "$bin" >"$scratch/$case_name/payload"
    if "$decode" "$scratch/$case_name/payload" "$scratch/$case_name/decoded" >"$scratch/$case_name/decode.out"; then
        cmp -s "$scratch/$case_name/decoded" "$kernel" || fail "payload does not decode to the kernel"
        grep -q "end marker: $marker" "$scratch/$case_name/decode.out" ||
            fail "expected end marker: $marker, got $(cat "$scratch/$case_name/decode.out")"
    else
        fail "payload does not decode"
    fi

    tail -c +4097 "$elf" | head -c "$bin_size" | cmp -s - "$bin" || fail "loader.bin is not the .text of loader.elf at 0x1000"
    [ "$(od -An -tx1 -j24 -N4 "$elf" | tr -d ' \n')" = "$(image_symbol "$out/loader-linked.elf" kernel_load_address)" ] ||
        fail "loader.elf is not entered at the kernel load address"
}

# The three outputs of OUTDIR, as one line of checksums.
outputs_sum() { (cd "$1" && cksum loader-linked.elf loader.elf loader.bin | tr '\n' ' '); }

# Runs started at once on one OUTDIR take turns: after each round OUTDIR holds
# one run's three outputs and nothing else. Renames that take their time (a
# mv that waits up to a tenth of a second first, at random) give runs that
# did not take turns every chance to mix their outputs.
concurrent_runs() {
    case_name=concurrent_runs
    dir="$scratch/$case_name"
    mkdir -p "$dir/kernels" "$dir/slow renames" "$dir/tmp"
    real_mv=$(command -v mv)
    cat >"$dir/slow renames/mv" <<EOF
#!/bin/sh
sleep "0.0\$(od -An -N1 -tu1 /dev/urandom | awk '{ print \$1 % 10 }')"
exec "$real_mv" "\$@"
EOF
    chmod +x "$dir/slow renames/mv"
    # Kernels of one size, so that the runs come to their renames together.
    pids=""
    for i in $runs; do
        { printf '%s' "$i" && head -c 20000 "$k/program"; } >"$dir/kernels/$i"
        "$mkimage" "$dir/kernels/$i" -o "$dir/reference $i" --build "$build" >/dev/null &
        pids="$pids $!"
    done
    for pid in $pids; do wait "$pid" || fail "a reference run failed"; done
    references=$(for i in $runs; do outputs_sum "$dir/reference $i"; echo; done)
    for round in $rounds; do
        rm -rf "$dir/out"
        pids=""
        for i in $runs; do
            PATH="$dir/slow renames:$PATH" TMPDIR="$dir/tmp" \
                "$mkimage" "$dir/kernels/$i" -o "$dir/out" --build "$build" >/dev/null 2>"$dir/stderr $i" &
            pids="$pids $!"
        done
        for pid in $pids; do wait "$pid" || fail "round $round: a run failed: $(cat "$dir"/stderr*)"; done
        [ "$(ls -A "$dir/out" | tr '\n' ' ')" = "loader-linked.elf loader.bin loader.elf " ] ||
            fail "round $round: OUTDIR holds $(ls -A "$dir/out" | tr '\n' ' ')"
        printf '%s\n' "$references" | grep -qxF -e "$(outputs_sum "$dir/out")" ||
            fail "round $round: the outputs are not one run's"
    done
    [ -z "$(ls -A "$dir/tmp")" ] || fail "temporary files left behind"
}

# With no one left to read its report, mkimage says so on stderr and fails,
# with the outputs in place and whole, and nothing of its own left behind.
report_reader_gone() {
    case_name=report_reader_gone
    dir="$scratch/$case_name"
    mkdir -p "$dir/tmp"
    mkfifo "$dir/report"
    status=0
    (
        # A pipe whose reading end is closed: the FIFO, open both ways to
        # open its writing end, then closed for reading.
        exec 3<>"$dir/report" 4>"$dir/report" 3<&-
        TMPDIR="$dir/tmp" exec "$mkimage" "$k/program" -o "$dir/out" --build "$build" >&4
    ) 2>"$dir/stderr" || status=$?
    [ "$status" -ne 0 ] || fail "exit status 0"
    grep -q '^mkimage: cannot write to the standard output' "$dir/stderr" || fail "message: $(cat "$dir/stderr")"
    [ "$(ls -A "$dir/out" | tr '\n' ' ')" = "loader-linked.elf loader.bin loader.elf " ] ||
        fail "OUTDIR holds $(ls -A "$dir/out" | tr '\n' ' ')"
    [ "$(outputs_sum "$dir/out")" = "$(outputs_sum "$scratch/defaults/out")" ] || fail "the outputs are not the defaults' run's"
    [ -z "$(ls -A "$dir/tmp")" ] || fail "temporary files left behind"
}

images() {
    k="$scratch/kernels"
    mkdir -p "$k"
    # A real program's bytes (code, tables, text and zero runs), without the
    # ELF magic that mkimage refuses.
    tail -c +5 "$build/image/lzma_pack" >"$k/program"
    printf 'K' >"$k/one_byte"
    head -c 70000 /dev/zero >"$k/zeros"
    cp "$k/program" "$k/-program"

    image defaults "$k/program" 109 8388608 no
    image defaults_end_marker "$k/program" 109 8388608 yes --end-marker
    image lc3_lp0_pb2_64k "$k/program" 93 65536 no --lc 3 --lp 0 --pb 2 --dict 65536
    image largest_props "$k/program" 224 3145728 yes --lc 8 --lp 4 --pb 4 --dict 3145728 --end-marker
    image smallest_props "$k/zeros" 0 4096 no --lc 0 --lp 0 --pb 0 --dict 4096
    image dict_rounded_up "$k/program" 109 6291456 no --dict 5000000
    image one_byte "$k/one_byte" 109 8388608 no
    image one_byte_end_marker "$k/one_byte" 109 8388608 yes --end-marker
    outdir=-out
    image outdir_leading_dash "$k/program" 109 8388608 no
    outdir=""
    for via in pipe fifo dashes; do
        image "by_$via" "$k/-program" 109 8388608 no
    done
    via=""

    runs="1 2 3 4 5 6 7 8 9" rounds="1 2 3 4 5"
    concurrent_runs
    report_reader_gone
}

case "$part" in
    refusals) refusals ;;
    images) images ;;
    *) echo "unknown part $part" >&2; exit 2 ;;
esac
[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "mkimage $part: all cases pass"
