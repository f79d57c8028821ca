#!/usr/bin/env bash
# Installs what is missing, builds, and runs jxhost: with arguments, those; without, the demonstration.
set -eu
cd "$(dirname "$0")"
tools/install_deps.sh
cmake -S . -B build -DJX_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target jxhost jxassimp
if [ $# -gt 0 ]; then
    exec build/bin/jxhost "$@"
fi
echo "Loading the module and listing what it broadcast:"
build/bin/jxhost load
