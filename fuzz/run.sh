#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan, UBSan) in their own tree and runs each for SECONDS.
#   fuzz/run.sh SECONDS [TARGET...]
# Without TARGET: those in the tree's targets.txt; fuzz_read (the whole read) only when named.
# FUZZ_JOBS: how many targets run at once (default 4); FUZZ_BUILD_DIR: the tree (default build-fuzz);
# FUZZ_OPTIONS: more libFuzzer options for every target.
# The corpus grows in the tree's corpus/TARGET between runs; inputs that crash land in findings/TARGET,
# each run's log in logs/TARGET.log. Exits 1 when a target found something.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
    echo "usage: fuzz/run.sh SECONDS [TARGET...]" >&2
    exit 2
fi
seconds=$1
shift
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${FUZZ_JOBS:-4}

CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null
rm -rf "$build/seeds"
"$build/bin/make_seeds" "$build/seeds"

targets=("$@")
[ ${#targets[@]} -eq 0 ] && mapfile -t targets <"$build/targets.txt"

run_target() {
    local target=$1
    local corpus=$build/corpus/$target findings=$build/findings/$target
    rm -rf "$findings"
    mkdir -p "$corpus" "$findings" "$build/logs" "$build/seeds/$target"
    # The first folder takes the new inputs; the others only seed: the generated seeds, the saved crash
    # inputs, and for the probes the installed test models.
    local inputs=("$corpus" "$build/seeds/$target")
    local regressions=$root/tests/fixtures/fuzz-regressions/$target
    [ -d "$regressions" ] && inputs+=("$regressions")
    local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$findings/")
    # shellcheck disable=SC2206
    options+=(${FUZZ_OPTIONS:-})
    # stb reserves a PNG data chunk's declared length (up to 2 GiB) before it finds the file shorter and
    # refuses it; the block is never touched, so for images only the resident size is limited.
    [ "$target" = fuzz_image ] && options+=(-malloc_limit_mb=4096)
    # The whole read starts from the package's models of the four read formats. Assimp's own large
    # reservations on damaged counts end an input as a limit rather than a finding, and its importers leak
    # on some failed imports (a package model already does), which is no harm to the host: no leak checks,
    # neither per input nor at exit.
    if [ "$target" = fuzz_read ]; then
        options+=(-max_len=262144 -malloc_limit_mb=2048 -detect_leaks=0)
        for folder in OBJ Collada 3DS FBX; do
            [ -d "/usr/share/assimp/models/$folder" ] && inputs+=("/usr/share/assimp/models/$folder")
        done
    fi
    if [ "$target" = fuzz_probe ]; then
        options+=(-max_len=65536)
        [ -d /usr/share/assimp/models ] && inputs+=(/usr/share/assimp/models)
    fi
    local environment=(UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
    [ "$target" = fuzz_read ] && environment+=(ASAN_OPTIONS=detect_leaks=0)
    env "${environment[@]}" "$build/bin/$target" "${options[@]}" "${inputs[@]}" >"$build/logs/$target.log" 2>&1
}

failed=()
pids=()
names=()
finish_one() {
    # Waits for the oldest running target.
    local pid=${pids[0]} name=${names[0]}
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
    if wait "$pid"; then
        local runs
        runs=$(grep -a -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$name.log" |
            grep -o '[0-9]*$' | tail -n 1 || true)
        echo "fuzz: $name: no finding (${runs:-?} runs)"
    else
        echo "fuzz: $name: FINDING, see $build/logs/$name.log" >&2
        grep -a -m 3 -e 'SUMMARY' -e 'check failed' "$build/logs/$name.log" >&2 || true
        # Once fixed, an input goes to tests/fixtures/fuzz-regressions/TARGET/ under a name that says what it is.
        ls -d "$build/findings/$name"/* >&2 2>/dev/null || true
        failed+=("$name")
    fi
}
for target in "${targets[@]}"; do
    [ -x "$build/bin/$target" ] || { echo "fuzz: no target $target" >&2; exit 2; }
    [ ${#pids[@]} -ge "$jobs" ] && finish_one
    run_target "$target" &
    pids+=($!)
    names+=("$target")
done
while [ ${#pids[@]} -gt 0 ]; do
    finish_one
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: findings in ${failed[*]}" >&2
    exit 1
fi
