#!/bin/sh
# The scan benchmark's flags: --help prints the usage and succeeds; an unknown
# flag or a flag without its value is refused with the usage on stderr, before
# anything is generated or measured.
bench=$1
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
fail() { echo "$*" >&2; exit 1; }

"$bench" --help >"$out" 2>"$err" || fail "--help: exit status $?"
grep -q '^usage: tallyglass_scan_bench' "$out" || fail "--help: no usage on stdout"
[ ! -s "$err" ] || fail "--help: wrote to stderr"

for args in "--frobnicate 1" "--mb" "--sources claude --full-scan 1" "stray"; do
    # shellcheck disable=SC2086
    "$bench" $args >"$out" 2>"$err" && fail "$args: accepted"
    grep -q '^usage: tallyglass_scan_bench' "$err" || fail "$args: no usage on stderr"
    [ ! -s "$out" ] || fail "$args: wrote to stdout"
done
exit 0
