#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitized tree, runs every test in both, then fuzzes.
set -eu
cd "$(dirname "$0")"
tools/install_deps.sh
jobs=$(nproc)
status=0
# Here a missing glTF validator fails the tests that need it instead of skipping them.
export JX_REQUIRE_GLTF_VALIDATOR=1
# Warnings are errors here. The normal tree is built as Release, the sanitized one with the default type
# (RelWithDebInfo): a warning that only the optimiser's inlining shows is seen at once.
for tree in build build-asan; do
    options=(-DJX_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release)
    [ "$tree" = build-asan ] && options=(-DJX_SANITIZE=ON)
    cmake -S . -B "$tree" "${options[@]}" -DJX_BUILD_TESTS=ON -DJX_WERROR=ON >/dev/null
    # The glTF validator of the conversion matrix (ctest label e2e), pinned, inside the tree.
    tools/install_gltf_validator.sh "$tree/gltf-validator"
    cmake --build "$tree" -j"$jobs"
    echo "== tests in $tree"
    (cd "$tree" && ctest --output-on-failure -j"$jobs") || status=1
done
# Then every fuzz target for a short while, in its own clang tree: a crash fails the run.
echo "== fuzzing, 20 seconds a target"
FUZZ_JOBS=$jobs fuzz/run.sh 20 || status=1
exit $status
