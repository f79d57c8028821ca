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

# The demonstration: the small model shipped in tests/fixtures/demo, read and written as glTF binary.
set -o pipefail
demo=tests/fixtures/demo
out=build/demo
mkdir -p "$out"
size() { stat -c %s "$1"; }
echo "Read:  $demo/stand.dae ($(size "$demo/stand.dae") bytes) with its texture checker.png ($(size "$demo/checker.png") bytes)"
echo "       a plate textured with the checker, one red post shared by two nodes, a transparent glass pane"
build/bin/jxhost dump "$demo/stand.dae" | tail -n 1 | sed 's/^/       /'
# --report makes the module send its statistics of the written scene.
build/bin/jxhost convert "$demo/stand.dae" "$out/stand.glb" --embed-textures --report 2>&1 |
    sed -n 's/^trace: \(Number of .*\)$/       \1/p'
echo "Wrote: $out/stand.glb ($(size "$out/stand.glb") bytes), the texture embedded"
generator=$(head -c 4096 "$out/stand.glb" | grep -ao '"generator":"[^"]*"' || true)
echo "       glTF 2.0 binary, $generator"
