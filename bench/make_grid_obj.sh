#!/usr/bin/env bash
# Writes a textured OBJ grid: GROUPS x GROUPS groups of QUADS x QUADS quads (two triangles each), cycling
# through MATERIALS materials that map four small textures. Usage: make_grid_obj.sh OUT.obj GROUPS QUADS MATERIALS
set -eu
out=$1 groups=$2 quads=$3 materials=$4
dir=$(dirname "$out")
base=$(basename "$out" .obj)

# Four 2x2 textures as uncompressed TGA, written byte by byte (no image tool needed).
for t in 0 1 2 3; do
    {
        printf '\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\30\0'
        for p in 0 1 2 3; do printf "\\$(printf %03o $((t * 60)))\\$(printf %03o $((p * 60)))\\377"; done
    } >"$dir/tex$t.tga"
done

awk -v materials="$materials" 'BEGIN {
    for (m = 0; m < materials; ++m) {
        printf "newmtl mat%d\nKd %.3f %.3f %.3f\nKa 0 0 0\nKs 0.2 0.2 0.2\nNs 20\nmap_Kd tex%d.tga\n\n", m, (m % 7) / 7, (m % 5) / 5, (m % 3) / 3, m % 4
    }
}' >"$dir/$base.mtl"

awk -v groups="$groups" -v quads="$quads" -v materials="$materials" -v mtl="$base.mtl" 'BEGIN {
    print "# grid benchmark model"
    print "mtllib " mtl
    print "vn 0 0 1"
    side = quads + 1
    base = 0
    for (gy = 0; gy < groups; ++gy) {
        for (gx = 0; gx < groups; ++gx) {
            g = gy * groups + gx
            printf "g patch%d\nusemtl mat%d\n", g, g % materials
            for (y = 0; y <= quads; ++y) {
                for (x = 0; x <= quads; ++x) {
                    px = gx * quads + x; py = gy * quads + y
                    printf "v %d %d %.3f\nvt %.4f %.4f\n", px, py, ((px * 7 + py * 13) % 17) / 17, x / quads, y / quads
                }
            }
            for (y = 0; y < quads; ++y) {
                for (x = 0; x < quads; ++x) {
                    a = base + y * side + x + 1; b = a + 1; c = a + side; d = c + 1
                    printf "f %d/%d/1 %d/%d/1 %d/%d/1\nf %d/%d/1 %d/%d/1 %d/%d/1\n", a, a, b, b, d, d, a, a, d, d, c, c
                }
            }
            base += side * side
        }
    }
}' >"$out"
