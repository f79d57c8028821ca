#!/usr/bin/env bash
# The module exports exactly the names of its version script, and finds its libraries through RUNPATH $ORIGIN.
set -eu
module=$1 map=$2
fail=0
expected=$(grep -oE '^[[:space:]]*[A-Za-z_][A-Za-z0-9_]*;' "$map" | tr -d ' \t;' | sort)
actual=$(nm -D --defined-only "$module" | awk '{print $3}' | sed 's/@.*//' | sort)
if [ "$expected" != "$actual" ]; then
    echo "exported symbols differ from $map:"
    diff <(echo "$expected") <(echo "$actual") || true
    fail=1
fi
if ! readelf -d "$module" | grep -q 'RUNPATH.*\[\$ORIGIN\]'; then
    echo "no RUNPATH \$ORIGIN in $module"
    readelf -d "$module" | grep -E 'RPATH|RUNPATH' || true
    fail=1
fi
exit $fail
