#!/bin/sh
# The programs run by hand, the damage campaign, the decode bench and the
# fuzz campaign, given bad options: each refuses at once with one message
# naming itself and a non-zero exit, before any work. The fuzz campaign's
# seeds outlive a WORKDIR that holds them.
#   usage: bench_options_test.sh DAMAGE_CAMPAIGN DECODE_BENCH FUZZ_CAMPAIGN
set -eu
[ $# -eq 3 ] || { echo "usage: bench_options_test.sh DAMAGE_CAMPAIGN DECODE_BENCH FUZZ_CAMPAIGN" >&2; exit 2; }
damage=$1 bench=$2 fuzz=$3
tmp=$(mktemp -d "${TMPDIR:-/tmp}/bench options.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
# The fuzz campaign's inputs, in the directory the cases run in: a fuzzer
# that would say it ran, and seeds.
cd "$tmp"
printf '#!/bin/sh\necho ran\n' >fuzzer && chmod +x fuzzer
mkdir -p "work/seeds" && echo seed >work/seeds/one
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# program | arguments | a word of the message
while IFS='|' read -r program arguments expected; do
    case $program in
        damage) tool=$damage name=damage_campaign ;;
        fuzz) tool=$fuzz name=campaign ;;
        *) tool=$bench name=decode_bench ;;
    esac
    status=0
    # The arguments are words without blanks; an empty one is written ''.
    eval "set -- $arguments"
    "$tool" "$@" >"$tmp/out" 2>"$tmp/err" || status=$?
    [ "$status" -ne 0 ] || fail "$name $arguments: exit status 0"
    grep -q "^$name: .*$expected" "$tmp/err" || fail "$name $arguments: no message with '$expected': $(cat "$tmp/err")"
    [ ! -s "$tmp/out" ] || fail "$name $arguments: it went to work: $(head -c 200 "$tmp/out")"
    [ -f work/seeds/one ] || fail "$name $arguments: the seeds are gone"
done <<CASES
damage|--seed abc|--seed takes a whole number
damage|--seed -1|--seed takes a whole number
damage|--flips 1e3|--flips takes a whole number
damage|--jobs 0|--jobs takes a whole number from 1
damage|--cuts|--cuts needs a value
damage|--bogus 1|unknown option --bogus
bench|--runs abc|--runs takes a whole number
bench|--runs -3|--runs takes a whole number
bench|--runs 0|--runs takes a whole number
bench|--payload ''|--payload needs a value
bench|--save|--save needs a value
bench|--runs=3|unknown option --runs=3
fuzz|fuzzer work/seeds fresh abc 1|abc: SECONDS and WORKERS are whole numbers
fuzz|fuzzer work/seeds fresh -5 1|-5: SECONDS and WORKERS
fuzz|fuzzer work/seeds fresh 10 0|0: SECONDS and WORKERS
fuzz|missing work/seeds fresh 10 1|missing: no such fuzzer
fuzz|fuzzer missing fresh 10 1|missing: no such directory of seeds
fuzz|fuzzer work/seeds work/seeds 10 1|holds the seeds
fuzz|fuzzer work/seeds work 10 1|holds the seeds
CASES

[ "$failures" -eq 0 ] || exit 1
echo "bench options: every bad option refused with a message"
