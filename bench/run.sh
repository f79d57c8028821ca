#!/usr/bin/env bash
# The benchmark, run by hand: `jxhost convert` against Assimp's own `assimp export` doing the same work (the
# reader's import steps, and for FBX outputs the join of identical vertices that our FBX write runs), whole
# processes, wall time and peak memory, median of RUNS runs, each pair's runs taken in turns. Both sides
# run twice: with the allocator settings jxhost makes at start (the anchor given the same through
# GLIBC_TUNABLES) and with glibc's defaults (jxhost --malloc-defaults). Also our run's phase times and the
# anchor's own import and export times.
# Usage: bench/run.sh [SIZES...]   sizes in thousands of triangles, default 250 500 2000. Environment: RUNS
# (default 3), JX_BENCH_BUILD (tree, default build), JX_BENCH_DIR (scratch, default /tmp/jx-bench).
set -eu
cd "$(dirname "$0")/.."
repo=$PWD
runs=${RUNS:-3}
tree=${JX_BENCH_BUILD:-build}
work=${JX_BENCH_DIR:-/tmp/jx-bench}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(250 500 2000)
# The defaults comparison must see glibc's defaults; the tuned one sets its own.
unset GLIBC_TUNABLES

# Tools: GNU time and Assimp's command line (Debian's time and assimp-utils).
need=()
[ -x /usr/bin/time ] || need+=(time)
command -v assimp >/dev/null || need+=(assimp-utils)
if [ ${#need[@]} -gt 0 ]; then
    [ "$(id -u)" -eq 0 ] || { echo "missing: ${need[*]} (apt-get install ${need[*]})" >&2; exit 1; }
    apt-get install -y --no-install-recommends "${need[@]}" >/dev/null
fi
tools/install_deps.sh
cmake -S . -B "$tree" >/dev/null
cmake --build "$tree" -j"$(nproc)" --target jxhost jxassimp >/dev/null
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$tree/CMakeCache.txt")
[ -n "$build_type" ] || build_type="RelWithDebInfo (the tree's default)"
jxhost=$repo/$tree/bin/jxhost
mkdir -p "$work"
cd "$work"

# The reader's fixed import steps (reader/read_driver.h kImportSteps), as assimp's command line names them.
steps=(-tri -gn -lbw -vds -sbpt -fid -guv -tuv -fi)
# What jxhost sets with mallopt at start (hostapp/main.cpp), for the anchor.
tunables=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=1073741824

# 16 x 16 groups of n x n quads, 32 materials: n for about the asked number of thousands of triangles.
quads_for() { awk -v k="$1" 'BEGIN { printf "%d", sqrt(k * 1000 / 512) + 0.5 }'; }
# The sources of a size, made once: the OBJ grid, a binary FBX written by jxhost (Assimp's binary FBX writer
# omits the null records, so Assimp cannot read its own back) and a DAE written by Assimp.
sources() {
    local k=$1 obj="grid$1k.obj"
    [ -s "$obj" ] || "$repo/bench/make_grid_obj.sh" "$obj" 16 "$(quads_for "$k")" 32
    [ -s "grid$1k.fbx" ] || "$jxhost" convert "$obj" "grid$1k.fbx" >/dev/null
    [ -s "grid$1k.dae" ] || assimp export "$obj" "grid$1k.dae" -fcollada >/dev/null
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b }'; }

# run_once SIDE CMD...: one whole process; appends "wall rss" to SIDE.samples and its phase lines to
# SIDE.phases (ours: jxhost --timings; the anchor: its own import and export times, CPU seconds).
run_once() {
    local side=$1
    shift
    rm -f out-"$side".*
    local start end
    start=$(date +%s%N)
    if ! /usr/bin/time -v -o time.txt "$@" >run.out 2>run.err; then
        echo "failed: $*: $(tail -n 1 run.err)" >&2
        return 1
    fi
    end=$(date +%s%N)
    # Wall time from the clock, as GNU time rounds it to hundredths.
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }') \
$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' time.txt)" >>"$side.samples"
    sed -n 's/^phase \(.*\): \([0-9.]*\) s$/\1|\2/p' run.err >>"$side.phases"
    sed -n 's/^ *\(import\|export\) took approx\. \([0-9.]*\) seconds$/anchor \1|\2/p' run.out >>"$side.phases"
}
phase() { # SIDE NAME: the median of the phase
    awk -F'|' -v name="$2" '$1 == name { print $2 }' "$1.phases" | median
}

# pair LABEL SETTING -- OURS... -- ANCHOR...: RUNS runs of each in turns; a row of the table, and
# its phases into phase_rows, its ratios into summary_rows.
declare -a phase_rows summary_rows
pair() {
    local label=$1 setting=$2 ours=() anchor=()
    shift 3
    while [ "$1" != -- ]; do ours+=("$1"); shift; done
    shift
    anchor=("$@")
    rm -f ours.samples ours.phases anchor.samples anchor.phases
    for ((r = 0; r < runs; ++r)); do
        run_once ours "${ours[@]}" || true
        run_once anchor "${anchor[@]}" || true
    done
    local ow om aw am
    ow=$(cut -d' ' -f1 ours.samples 2>/dev/null | median)
    om=$(cut -d' ' -f2 ours.samples 2>/dev/null | median)
    aw=$(cut -d' ' -f1 anchor.samples 2>/dev/null | median)
    am=$(cut -d' ' -f2 anchor.samples 2>/dev/null | median)
    printf '%-18s %-9s %8s %8s %6s %9s %9s %6s\n' "$label" "$setting" "$ow" "$aw" "$(ratio "$ow" "$aw")" \
        "$om" "$am" "$(ratio "$om" "$am")"
    summary_rows+=("$label|$setting|$size|$(ratio "$ow" "$aw")|$(ratio "$om" "$am")")
    local read_s write_s release
    read_s=$(phase ours read) write_s=$(phase ours write) release=$(phase ours release)
    phase_rows+=("$(printf '%-18s %-9s %7s %7s %7s %7s %7s %7s %7s %7s %7s | %7s %7s' "$label" "$setting" \
        "$(phase ours 'read import')" "$(phase ours 'read conversion')" \
        "$(awk -v r="$read_s" -v i="$(phase ours 'read import')" -v c="$(phase ours 'read conversion')" \
            'BEGIN { if (r == "-" || i == "-" || c == "-") print "-"; else { x = r - i - c; printf "%.3f", (x > 0 ? x : 0) } }')" \
        "$(phase ours 'write scene build')" "$(phase ours 'write export')" "$(phase ours 'write rewrite')" \
        "$(phase ours 'write commit')" "$release" \
        "$(awk -v w="$ow" -v r="$read_s" -v x="$write_s" -v l="$release" \
            'BEGIN { if (w == "-" || r == "-" || x == "-" || l == "-") print "-"; else { y = w - r - x - l; printf "%.3f", (y > 0 ? y : 0) } }')" \
        "$(phase anchor 'anchor import')" "$(phase anchor 'anchor export')")")
}

echo "machine: $(nproc) x $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1), $(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo); jxhost built $build_type; median of $runs runs, ours and the anchor in turns"
echo "ours:   jxhost --timings [--malloc-defaults] convert IN OUT"
echo "anchor: [GLIBC_TUNABLES=$tunables] assimp export IN OUT ${steps[*]} [-jiv for FBX out] -fFORMAT"
echo "tuned: jxhost's mallopt at start (mmap_threshold 32 MiB, trim_threshold 1 GiB), the anchor the same through GLIBC_TUNABLES; defaults: glibc's, both"

for size in "${sizes[@]}"; do
    sources "$size"
    obj=grid${size}k.obj fbx=grid${size}k.fbx dae=grid${size}k.dae
    triangles=$("$jxhost" dump "$obj" | tail -n 1 | sed -n 's/.* triangles=\([0-9]*\).*/\1/p')
    printf '\n== %sk: %s triangles; %s MB OBJ, %s MB FBX (written by jxhost), %s MB DAE (by Assimp)\n' "$size" \
        "$triangles" "$(du -m "$obj" | cut -f1)" "$(du -m "$fbx" | cut -f1)" "$(du -m "$dae" | cut -f1)"
    printf '%-18s %-9s %8s %8s %6s %9s %9s %6s\n' "" allocator "ours s" "anchor s" ratio "ours MiB" "anch. MiB" ratio
    phase_rows=()
    for setting in tuned defaults; do
        if [ "$setting" = tuned ]; then
            host=("$jxhost" --timings) env_anchor=(env "GLIBC_TUNABLES=$tunables")
        else
            host=("$jxhost" --timings --malloc-defaults) env_anchor=(env)
        fi
        # LABEL IN OUT-EXT FORMAT [EXTRA STEP]
        for spec in "OBJ -> GLB|$obj|glb|glb2|" "FBX -> GLB|$fbx|glb|glb2|" "DAE -> GLB|$dae|glb|glb2|" \
            "OBJ -> FBX (bin)|$obj|fbx|fbx|-jiv" "OBJ -> OBJ|$obj|obj|obj|"; do
            IFS='|' read -r label input ext format extra <<<"$spec"
            extra_steps=()
            [ -z "$extra" ] || extra_steps=("$extra")
            pair "$label" "$setting" -- "${host[@]}" convert "$input" "out-ours.$ext" -- \
                "${env_anchor[@]}" assimp export "$input" "out-anchor.$ext" "${steps[@]}" "${extra_steps[@]}" \
                "-f$format"
        done
    done
    printf '\nphases of ours, median s (read: import, conversion, completion; write: scene build, export, rewrite,\n'
    printf 'commit; the model'"'"'s release; the rest of the process) | the anchor'"'"'s own import and export (CPU s)\n'
    printf '%-18s %-9s %7s %7s %7s %7s %7s %7s %7s %7s %7s | %7s %7s\n' "" allocator import convert complete \
        build export rewrite commit release rest import export
    printf '%s\n' "${phase_rows[@]}"
done

# The aim's view: per pair and allocator setting, the time and memory ratios at each size.
printf '\nratios ours/anchor (time x, memory x)\n%-18s %-9s' "" allocator
for size in "${sizes[@]}"; do printf ' %13s' "${size}k"; done
printf '\n'
for setting in tuned defaults; do
    for label in "OBJ -> GLB" "FBX -> GLB" "DAE -> GLB" "OBJ -> FBX (bin)" "OBJ -> OBJ"; do
        printf '%-18s %-9s' "$label" "$setting"
        for size in "${sizes[@]}"; do
            for row in "${summary_rows[@]}"; do
                IFS='|' read -r l s z t m <<<"$row"
                [ "$l" = "$label" ] && [ "$s" = "$setting" ] && [ "$z" = "$size" ] && printf ' %6s %6s' "$t" "$m"
            done
        done
        printf '\n'
    done
done

# The probes read the first bytes only: a 200 MB file must take as long as a 1 KB one.
big=grid${sizes[-1]}k.obj
head -c 1024 "$big" >probe-1k.obj
if [ ! -s probe-200m.obj ]; then
    { cat "$big"; yes '# padding line of the probe benchmark' | head -c $((200 * 1048576)); } | head -c $((200 * 1048576)) >probe-200m.obj
fi
rm -f probe.samples probe.phases
for ((r = 0; r < runs; ++r)); do run_once probe "$jxhost" probe probe-200m.obj; done
lw=$(cut -d' ' -f1 probe.samples | median)
rm -f probe.samples
for ((r = 0; r < runs; ++r)); do run_once probe "$jxhost" probe probe-1k.obj; done
sw=$(cut -d' ' -f1 probe.samples | median)
printf '\nprobe (jxhost probe): 200 MB OBJ %s s, 1 KB OBJ %s s\n' "$lw" "$sw"
