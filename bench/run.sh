#!/usr/bin/env bash
# The benchmark, run by hand: jxhost against Assimp's own command-line tool on large generated models,
# whole-process wall time and peak memory (median of RUNS runs), with the ratios ours/Assimp.
# Usage: bench/run.sh [SIZES...]   sizes in thousands of triangles, default 250 1000 2000 (the largest is
# the model of the comparison). Environment: RUNS (default 5), JX_BENCH_BUILD (tree, default build),
# JX_BENCH_DIR (scratch, default /tmp/jx-bench).
set -eu
cd "$(dirname "$0")/.."
repo=$PWD
runs=${RUNS:-5}
tree=${JX_BENCH_BUILD:-build}
work=${JX_BENCH_DIR:-/tmp/jx-bench}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(250 1000 2000)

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
jxhost=$repo/$tree/bin/jxhost
mkdir -p "$work"
cd "$work"

# 16 x 16 groups of n x n quads, 32 materials: n for about the asked number of thousands of triangles.
quads_for() { awk -v k="$1" 'BEGIN { printf "%d", sqrt(k * 1000 / 512) + 0.5 }'; }
model() { # name of the OBJ for a size; made once
    local k=$1 obj="grid$1k.obj"
    [ -s "$obj" ] || "$repo/bench/make_grid_obj.sh" "$obj" 16 "$(quads_for "$k")" 32
    echo "$obj"
}

# measure LABEL CMD...: median wall seconds and peak resident MiB of RUNS runs, into REPLY as "WALL RSS".
measure() {
    local label=$1
    shift
    local walls=() rsss=()
    for ((i = 0; i < runs; ++i)); do
        local start end
        start=$(date +%s%N)
        if ! /usr/bin/time -v -o time.txt "$@" >/dev/null 2>run.err; then
            echo "failed: $label: $* ($(tail -n 1 run.err))" >&2
            REPLY="- -"
            return
        fi
        end=$(date +%s%N)
        # Wall time from the clock, as GNU time rounds it to hundredths.
        walls+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')")
        rsss+=("$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' time.txt)")
    done
    REPLY="$(printf '%s\n' "${walls[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }') \
$(printf '%s\n' "${rsss[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b }'; }
row() { # LABEL OURS-CMD -- ASSIMP-CMD
    local label=$1 ours=() theirs=()
    shift
    while [ "$1" != -- ]; do ours+=("$1"); shift; done
    shift
    theirs=("$@")
    measure "$label (ours)" "${ours[@]}"
    read -r ow om <<<"$REPLY"
    if [ ${#theirs[@]} -gt 0 ]; then
        measure "$label (Assimp)" "${theirs[@]}"
        read -r aw am <<<"$REPLY"
    else
        aw=- am=-
    fi
    printf '%-34s %9s %9s %7s %10s %10s %7s\n' "$label" "$ow" "$aw" "$(ratio "$ow" "$aw")" "$om" "$am" \
        "$(ratio "$om" "$am")"
    LAST_WALL=$ow LAST_ASSIMP_WALL=$aw
}
header() {
    printf '\n%s\n' "$1"
    printf '%-34s %9s %9s %7s %10s %10s %7s\n' "" "ours s" "Assimp s" "ratio" "ours MiB" "Assimp MiB" "ratio"
}

largest=${sizes[-1]}
big=$(model "$largest")
# Assimp's binary FBX writer omits the null records, so Assimp cannot read its own output back: the FBX
# input is written by jxhost, whose writer inserts them. The DAE is Assimp's.
fbx=${big%.obj}.fbx dae=${big%.obj}.dae
[ -s "$fbx" ] || "$jxhost" convert "$big" "$fbx" >/dev/null
[ -s "$dae" ] || assimp export "$big" "$dae" >/dev/null
triangles=$("$jxhost" dump "$big" | tail -n 1 | sed -n 's/.* triangles=\([0-9]*\).*/\1/p')

echo "machine: $(nproc) x $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1), $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)"
echo "model: $big, $triangles triangles, $(du -m "$big" | cut -f1) MB OBJ, $(du -m "$fbx" | cut -f1) MB FBX (written by jxhost), $(du -m "$dae" | cut -f1) MB DAE (by Assimp); median of $runs runs"

declare -A convert_ours convert_assimp
header "Conversion (whole process)"
row "OBJ -> GLB" "$jxhost" convert "$big" out.glb -- assimp export "$big" out.glb -fglb2
convert_ours[glb]=$LAST_WALL convert_assimp[glb]=$LAST_ASSIMP_WALL
row "FBX -> GLB" "$jxhost" convert "$fbx" out.glb -- assimp export "$fbx" out.glb -fglb2
row "DAE -> GLB" "$jxhost" convert "$dae" out.glb -- assimp export "$dae" out.glb -fglb2
row "OBJ -> FBX" "$jxhost" convert "$big" out.fbx -- assimp export "$big" out.fbx -ffbx
convert_ours[fbx]=$LAST_WALL convert_assimp[fbx]=$LAST_ASSIMP_WALL
row "OBJ -> OBJ" "$jxhost" convert "$big" out.obj -- assimp export "$big" out.obj -fobj
convert_ours[obj]=$LAST_WALL convert_assimp[obj]=$LAST_ASSIMP_WALL

# Read alone: jxhost dump (the model printed to /dev/null) against assimp info -r (the import that assimp
# export makes, without post-processing, and a few lines of statistics). Write alone: the OBJ conversion's
# median less the OBJ read's.
header "Read alone, and write alone (conversion less read)"
for input in "$big" "$fbx" "$dae"; do
    row "read ${input##*.}" "$jxhost" dump "$input" -- assimp info "$input" -r -s
    [ "$input" = "$big" ] && read_ours=$LAST_WALL read_assimp=$LAST_ASSIMP_WALL
done
for target in glb fbx obj; do
    ow=$(awk -v a="${convert_ours[$target]}" -v b="$read_ours" 'BEGIN { printf "%.3f", a - b }')
    aw=$(awk -v a="${convert_assimp[$target]}" -v b="$read_assimp" 'BEGIN { printf "%.3f", a - b }')
    printf '%-34s %9s %9s %7s\n' "write $target (OBJ in)" "$ow" "$aw" "$(ratio "$ow" "$aw")"
done

# The probes read the first bytes only: a 200 MB file must take as long as a 1 KB one.
printf '\n%s\n' "Probes (jxhost probe, ours only)"
printf '%-34s %9s %9s %7s %10s %10s %7s\n' "" "200 MB s" "1 KB s" "ratio" "200 MB MiB" "1 KB MiB" "ratio"
head -c 1024 "$big" >probe-1k.obj
if [ ! -s probe-200m.obj ]; then
    { cat "$big"; yes '# padding line of the probe benchmark' | head -c $((200 * 1048576)); } | head -c $((200 * 1048576)) >probe-200m.obj
fi
measure "" "$jxhost" probe probe-1k.obj; read -r sw sm <<<"$REPLY"
measure "" "$jxhost" probe probe-200m.obj; read -r lw lm <<<"$REPLY"
printf '%-34s %9s %9s %7s %10s %10s %7s\n' "probe 200 MB vs 1 KB OBJ" "$lw" "$sw" "$(ratio "$lw" "$sw")" "$lm" "$sm" \
    "$(ratio "$lm" "$sm")"

# OBJ out, not glTF: Assimp's glTF writer grows its one buffer by copying it for each mesh attribute,
# which is not linear in the model and would hide the module's own work.
header "Linearity (read alone, and OBJ -> OBJ; seconds per million triangles)"
for k in "${sizes[@]}"; do
    obj=$(model "$k")
    n=$("$jxhost" dump "$obj" | tail -n 1 | sed -n 's/.* triangles=\([0-9]*\).*/\1/p')
    row "read, $n triangles" "$jxhost" dump "$obj" -- assimp info "$obj" -r -s
    per_read=$(awk -v w="$LAST_WALL" -v n="$n" 'BEGIN { printf "%.3f", w / n * 1e6 }')
    row "OBJ -> OBJ, $n triangles" "$jxhost" convert "$obj" out.obj -- assimp export "$obj" out.obj -fobj
    echo "    ours per million triangles: read $per_read s, conversion $(awk -v w="$LAST_WALL" -v n="$n" 'BEGIN { printf "%.3f", w / n * 1e6 }') s"
done
