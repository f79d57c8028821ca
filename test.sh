#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitized tree, and runs every test in both.
set -eu
cd "$(dirname "$0")"
tools/install_deps.sh
jobs=$(nproc)
status=0
for tree in build build-asan; do
    sanitize=OFF
    [ "$tree" = build-asan ] && sanitize=ON
    cmake -S . -B "$tree" -DJX_SANITIZE=$sanitize -DJX_BUILD_TESTS=ON >/dev/null
    cmake --build "$tree" -j"$jobs"
    echo "== tests in $tree"
    (cd "$tree" && ctest --output-on-failure -j"$jobs") || status=1
done
exit $status
