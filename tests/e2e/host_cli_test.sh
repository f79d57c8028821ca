#!/usr/bin/env bash
# jxhost's command line: help, refused options, a module that cannot be loaded, phase timings.
set -u
host=$1
fail=0
expect() { # status, then the command; the output goes to out
    local want=$1; shift
    "$@" >out.txt 2>&1
    local got=$?
    if [ "$got" != "$want" ]; then echo "exit $got, wanted $want: $*"; cat out.txt; fail=1; fi
}
cd "$(mktemp -d)"
expect 0 "$host" --help
grep -q '^usage: jxhost' out.txt || { echo "no usage in --help"; fail=1; }
expect 1 "$host" --bogus
grep -q 'unknown option --bogus' out.txt || { echo "unknown option not named"; fail=1; }
expect 1 "$host"
expect 1 "$host" nosuchcommand
expect 2 "$host" --module /nonexistent/libx.so
grep -q '/nonexistent/libx.so' out.txt || { echo "path not named"; fail=1; }
grep -qi 'no such file' out.txt || { echo "loader error not shown"; fail=1; }
expect 0 "$host" load
grep -q '^broadcast message 0xC' out.txt || { echo "load did not report the broadcast"; cat out.txt; fail=1; }
# --timings: every phase of a conversion as a line on stderr, the module's own included; none without it.
printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n' >tri.obj
expect 0 "$host" --timings --malloc-defaults convert tri.obj tri.glb
for phase in 'read import' 'read conversion' read 'write scene build' 'write export' 'write rewrite' \
    'write commit' write release; do
    grep -q "^phase $phase: [0-9.]* s$" out.txt || { echo "no line for phase $phase"; cat out.txt; fail=1; }
done
expect 0 "$host" --verbose convert tri.obj tri.glb
if grep -q 'phase ' out.txt; then echo "phase lines without --timings"; cat out.txt; fail=1; fi
exit $fail
