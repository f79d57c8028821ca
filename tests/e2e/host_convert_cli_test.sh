#!/usr/bin/env bash
# jxhost convert as a program on the demonstration model: what it writes and its exit statuses.
set -u
host=$1 demo=$2 other_library=$3
fail=0
expect() { # status, then the command; the output goes to out.txt
    local want=$1; shift
    "$@" >out.txt 2>&1
    local got=$?
    if [ "$got" != "$want" ]; then echo "exit $got, wanted $want: $*"; cat out.txt; fail=1; fi
}
cd "$(mktemp -d)"
export TMPDIR=$PWD/tmp
mkdir tmp
expect 0 "$host" convert "$demo" stand.glb --embed-textures
[ "$(head -c 4 stand.glb)" = glTF ] || { echo "stand.glb is no glTF binary"; fail=1; }
expect 0 "$host" convert "$demo" STAND.OBJ --texture-folder tex
[ -f STAND.mtl ] && [ -n "$(ls tex)" ] || { echo "OBJ without its material file or texture"; fail=1; }
expect 0 "$host" convert "$demo" text.fbx --ascii --report
grep -q '^report: Header kind=AI' out.txt || { echo "--report printed no header"; cat out.txt; fail=1; }
grep -q 'Number of meshes' out.txt || { echo "--report printed no statistics"; fail=1; }
grep -q '^; FBX' text.fbx || { echo "--ascii wrote no text FBX"; fail=1; }
grep -q '^report: model unit=1000$' out.txt || { echo "--report printed no Collada unit of 1000"; fail=1; }
grep -q '"UnitScaleFactor", "double", "Number", "", 0.1$' text.fbx || { echo "the FBX declares no mm"; fail=1; }
expect 1 "$host" convert "$demo" stand.stl
expect 1 "$host" convert "$demo"
expect 1 "$host" convert "$demo" out.obj --bogus
expect 1 "$host" convert "$demo" out.obj --embed-textures
grep -q 'OBJ cannot hold texture pictures' out.txt || { echo "no reason for refusing --embed-textures"; fail=1; }
expect 2 "$host" --module /nonexistent/libx.so convert "$demo" out.obj
expect 2 "$host" --module "$other_library" convert "$demo" out.obj
expect 3 "$host" convert missing.dae out.obj
echo "no model" >plain.txt
expect 3 "$host" convert plain.txt out.obj
echo x >regular
expect 4 "$host" convert "$demo" regular/stand.glb --embed-textures
grep -q -- '-2006' out.txt || { echo "the write status was not printed"; cat out.txt; fail=1; }
[ ! -e out.obj ] || { echo "a refused convert wrote out.obj"; fail=1; }
exit $fail
