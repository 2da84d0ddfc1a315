#!/bin/sh
# A benchmark's flags: --help prints the usage and succeeds; an unknown flag,
# a flag without its value or with one it cannot use is refused with the usage
# on stderr, before anything is generated or measured.
#   check_flags.sh BENCH 'ARGS' ...   each ARGS a command line BENCH refuses
bench=$1
shift
name=$(basename "$bench")
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
fail() { echo "$*" >&2; exit 1; }

"$bench" --help >"$out" 2>"$err" || fail "--help: exit status $?"
grep -q "^usage: $name" "$out" || fail "--help: no usage on stdout"
[ ! -s "$err" ] || fail "--help: wrote to stderr"

for args in "$@"; do
    # shellcheck disable=SC2086
    "$bench" $args >"$out" 2>"$err" && fail "$args: accepted"
    grep -q "^usage: $name" "$err" || fail "$args: no usage on stderr"
    [ ! -s "$out" ] || fail "$args: wrote to stdout"
done
exit 0
