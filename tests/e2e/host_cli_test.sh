#!/usr/bin/env bash
# jxhost's command line: help, refused options, and a module that cannot be loaded.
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
exit $fail
