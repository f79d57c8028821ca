// Corner-by-corner comparison of two scenes in world space.
#include "tests/e2e/corner_compare.h"

#include <assimp/material.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_map>

namespace {

// Texts kept of each kind of difference.
constexpr std::size_t kFailuresKept = 4;

// Appends the mesh's triangles in face order, with corners in index order even under a mirroring
// matrix. WorldTriangles reads both scenes through this one path, so turning orders stay
// comparable.
void AddMeshTriangles(const aiMesh& mesh, const aiMatrix4x4& world, std::vector<TWorldTriangle>& triangles) {
    // Normals go by the inverse transpose, so that a scaled or mirrored node keeps them perpendicular.
    aiMatrix3x3 normal_matrix(world);
    // The 3x3 part drops the translation, which must not move a direction. With a scale of (2, 1,
    // 1), normal (1, 1, 0) becomes (0.5, 1, 0), still at right angles to the edge (1, -1, 0),
    // which has become (2, -1, 0).
    normal_matrix.Inverse().Transpose();
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        // Points, lines and larger polygons are skipped, so a mesh has to be triangulated
        // beforehand to be compared in full.
        if (face.mNumIndices != 3)
            continue;
        TWorldTriangle triangle;
        triangle.material = mesh.mMaterialIndex;
        triangle.has_normals = mesh.mNormals != nullptr;
        triangle.has_uvs = mesh.mTextureCoords[0] != nullptr;
        triangle.has_colors = mesh.mColors[0] != nullptr;
        for (unsigned k = 0; k < 3; ++k) {
            const unsigned v = face.mIndices[k];
            TWorldCorner& corner = triangle.corners[k];
            corner.position = world * mesh.mVertices[v];
            if (triangle.has_normals) {
                // The scale in the matrix changes the length, so the normal is made unit length
                // again. A zero normal, or the NaN that inverting a singular matrix gives, becomes
                // the zero vector, which Differences and ExpectedNormals read as "no direction".
                corner.normal = normal_matrix * mesh.mNormals[v];
                const float length = corner.normal.Length();
                corner.normal =
                    std::isfinite(length) && length > 1e-12f ? corner.normal / length : aiVector3D();
            }
            if (triangle.has_uvs)
                corner.uv = mesh.mTextureCoords[0][v];
            if (triangle.has_colors)
                corner.color = mesh.mColors[0][v];
        }
        triangles.push_back(triangle);
    }
}

void AddNodeTriangles(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent,
                      std::vector<TWorldTriangle>& triangles) {
    // The parent stands on the left: a vertex goes through its own node's matrix first, then
    // through those of the ancestors.
    const aiMatrix4x4 world = parent * node.mTransformation;
    for (unsigned i = 0; i < node.mNumMeshes; ++i)
        AddMeshTriangles(*scene.mMeshes[node.mMeshes[i]], world, triangles);
    for (unsigned i = 0; i < node.mNumChildren; ++i)
        AddNodeTriangles(scene, *node.mChildren[i], world, triangles);
}

// True as soon as this node or one below it refers to a mesh. WorldTriangles uses this to choose
// between walking the nodes and taking the meshes directly.
bool PlacesMeshes(const aiNode& node) {
    if (node.mNumMeshes != 0)
        return true;
    for (unsigned i = 0; i < node.mNumChildren; ++i) {
        if (PlacesMeshes(*node.mChildren[i]))
            return true;
    }
    return false;
}

// Starts inside out, low above high, so that the first point added sets both corners.
struct TBox {
    aiVector3D low{std::numeric_limits<float>::max()};
    // The lowest float is -max(); numeric_limits<float>::min() is the smallest positive normal
    // value and would spoil boxes that lie wholly below zero.
    aiVector3D high{-std::numeric_limits<float>::max()};

    void Add(const aiVector3D& p) {
        low = aiVector3D(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = aiVector3D(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    // A box without points is still inside out and gives 0, which CompareCorners takes to mean
    // that no scale can be derived.
    double Diagonal() const { return low.x > high.x ? 0.0 : static_cast<double>((high - low).Length()); }
};

double DiagonalOf(const std::vector<TWorldTriangle>& triangles) {
    TBox box;
    for (const TWorldTriangle& triangle : triangles) {
        for (const TWorldCorner& corner : triangle.corners)
            box.Add(corner.position);
    }
    return box.Diagonal();
}

double Distance(const aiVector3D& a, const aiVector3D& b) {
    return static_cast<double>((a - b).Length());
}

aiVector3D Centroid(const TWorldTriangle& triangle) {
    return (triangle.corners[0].position + triangle.corners[1].position + triangle.corners[2].position) /
           3.0f;
}

// A grid over the output's triangle centroids, with cells wider than the position tolerance: a match lies in
// one of the 27 cells around the source centroid.
class TCentroidGrid {
public:
    // The stored indices are positions in the given vector, so the caller must look them up in
    // that vector or in one of the same order.
    TCentroidGrid(const std::vector<TWorldTriangle>& triangles, double cell) : cell_(cell) {
        for (std::size_t i = 0; i < triangles.size(); ++i)
            cells_[KeyOf(Cell(Centroid(triangles[i])))].push_back(i);
    }

    // Visits candidates, not proven matches: the visitor has to test positions itself. If each
    // corner is within the tolerance, so is the centroid, being their mean; that is less than one
    // cell, so looking one cell to each side is enough.
    template <class Visit>
    void ForEachNear(const aiVector3D& point, Visit&& visit) const {
        const std::array<std::int64_t, 3> centre = Cell(point);
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                for (std::int64_t dz = -1; dz <= 1; ++dz) {
                    const auto found = cells_.find(KeyOf({centre[0] + dx, centre[1] + dy, centre[2] + dz}));
                    if (found == cells_.end())
                        continue;
                    for (const std::size_t index : found->second)
                        visit(index);
                }
            }
        }
    }

private:
    // Uses floor, not a plain cast, which would round towards zero and make the cell around the
    // origin twice as wide. With cells of 0.004, x = -0.001 falls in cell -1 and x = 0.001 in cell
    // 0.
    std::array<std::int64_t, 3> Cell(const aiVector3D& p) const {
        return {static_cast<std::int64_t>(std::floor(p.x / cell_)),
                static_cast<std::int64_t>(std::floor(p.y / cell_)),
                static_cast<std::int64_t>(std::floor(p.z / cell_))};
    }
    // Mixes the three cell numbers into one hash, where order matters. Two cells may share a key;
    // that only adds candidates or repeats one, and TurnOf still decides by position.
    static std::uint64_t KeyOf(const std::array<std::int64_t, 3>& c) {
        std::uint64_t key = 0x9E3779B97F4A7C15ull;
        for (const std::int64_t v : c)
            key = (key ^ static_cast<std::uint64_t>(v)) * 0xBF58476D1CE4E5B9ull;
        return key;
    }

    double cell_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
};

// The turn of the output's corners (0, 1 or 2) that puts them on the source's positions, or -1.
int TurnOf(const TWorldTriangle& source, const TWorldTriangle& output, double tolerance) {
    for (int turn = 0; turn < 3; ++turn) {
        bool all = true;
        for (int k = 0; k < 3 && all; ++k)
            all = Distance(source.corners[k].position, output.corners[(k + turn) % 3].position) <= tolerance;
        if (all)
            return turn;
    }
    return -1;
}

std::string Text(const aiVector3D& v) {
    std::ostringstream out;
    out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return out.str();
}

std::string Text(const aiColor4D& c) {
    std::ostringstream out;
    out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
    return out.str();
}

bool Near(double a, double b, double tolerance) {
    return std::fabs(a - b) <= tolerance;
}

// What differs between the corners: a TCornerDifference mask, and the text. Counts what was compared.
struct TCornerCheck {
    const TCornerTolerances& tolerances;
    std::size_t normals = 0;
    std::size_t uvs = 0;
    std::size_t colors = 0;

    // Needs a turn of 0, 1 or 2 from TurnOf, since -1 would index outside the corners. Appends to
    // text, and adds to the counters on each call, so a mere trial needs a TCornerCheck of its
    // own.
    unsigned Differences(const TWorldTriangle& source, const TWorldTriangle& output, int turn,
                         std::string& text) {
        unsigned differences = 0;
        for (int k = 0; k < 3; ++k) {
            const TWorldCorner& s = source.corners[k];
            const TWorldCorner& o = output.corners[(k + turn) % 3];
            const std::string where = " corner " + std::to_string(k) + " at " + Text(s.position) + ":";
            // A source normal without direction (a triangle of no area) may come back as any unit vector.
            if (source.has_normals && s.normal != aiVector3D()) {
                // Normals missing from the output are a difference but are not counted as
                // compared. Missing UVs or colours set no bit below; they show only as a compared
                // count short of the expected one.
                if (output.has_normals)
                    ++normals;
                if (!output.has_normals || Distance(s.normal, o.normal) > tolerances.normal) {
                    differences |= kNormalDiffers;
                    text += where + " normal " + Text(s.normal) + " became " + Text(o.normal);
                }
            }
            if (source.has_uvs && output.has_uvs) {
                ++uvs;
                // The tolerance grows with the coordinate, as float spacing does: at u = 9 a
                // tolerance of 1e-4 allows 1e-3.
                if (!Near(s.uv.x, o.uv.x, tolerances.uv * (1.0 + std::fabs(s.uv.x))) ||
                    !Near(s.uv.y, o.uv.y, tolerances.uv * (1.0 + std::fabs(s.uv.y)))) {
                    differences |= kUvDiffers;
                    text += where + " uv " + Text(s.uv) + " became " + Text(o.uv);
                }
            }
            if (source.has_colors && output.has_colors) {
                ++colors;
                if (!Near(s.color.r, o.color.r, tolerances.color) ||
                    !Near(s.color.g, o.color.g, tolerances.color) ||
                    !Near(s.color.b, o.color.b, tolerances.color) ||
                    !Near(s.color.a, o.color.a, tolerances.color)) {
                    differences |= kColorDiffers;
                    text += where + " colour " + Text(s.color) + " became " + Text(o.color);
                }
            }
        }
        return differences;
    }
};

// Counts the triangle's differences and keeps the first few texts of each kind.
void Record(TCornerReport& report, unsigned differences, const std::string& text) {
    // The order must follow the bits of TCornerDifference: mask 6 raises entries 1 and 2, normals
    // and UVs.
    std::size_t* const counts[] = {&report.position_mismatches, &report.normal_mismatches,
                                   &report.uv_mismatches, &report.color_mismatches};
    bool keep = false;
    for (unsigned bit = 0; bit < 4; ++bit) {
        if ((differences & (1u << bit)) != 0 && ++*counts[bit] <= kFailuresKept)
            keep = true;
    }
    if (keep)
        report.failures.push_back({differences, text});
}

// Leaves out the same zero normals as TCornerCheck::Differences, so that expected and compared
// counts can be set against each other.
std::size_t ExpectedNormals(const TWorldTriangle& triangle) {
    if (!triangle.has_normals)
        return 0;
    return static_cast<std::size_t>(
        std::count_if(triangle.corners.begin(), triangle.corners.end(),
                      [](const TWorldCorner& c) { return c.normal != aiVector3D(); }));
}

aiColor4D ColorOf(const aiMaterial& material, const char* key, unsigned type, unsigned index) {
    aiColor4D color(0.0f, 0.0f, 0.0f, 1.0f);
    // A failed lookup sets opaque black again, so the result does not depend on what the call left
    // in color.
    if (aiGetMaterialColor(&material, key, type, index, &color) != AI_SUCCESS)
        color = aiColor4D(0.0f, 0.0f, 0.0f, 1.0f);
    return color;
}

} // namespace

std::vector<TWorldTriangle> WorldTriangles(const aiScene& scene) {
    std::vector<TWorldTriangle> triangles;
    // One placed mesh is enough to choose the node walk, and meshes that no node refers to are
    // then left out.
    if (scene.mRootNode != nullptr && PlacesMeshes(*scene.mRootNode)) {
        AddNodeTriangles(scene, *scene.mRootNode, aiMatrix4x4(), triangles);
    } else {
        for (unsigned m = 0; m < scene.mNumMeshes; ++m)
            AddMeshTriangles(*scene.mMeshes[m], aiMatrix4x4(), triangles);
    }
    return triangles;
}

// Matches greedily in source order: an output triangle once taken is not given back for a later
// source triangle.
TCornerReport CompareCorners(const std::vector<TWorldTriangle>& source,
                             const std::vector<TWorldTriangle>& output, const TCornerTolerances& tolerances) {
    TCornerReport report;
    report.source_triangles = source.size();
    report.output_triangles = output.size();
    const double diagonal = DiagonalOf(source);
    const double output_diagonal = DiagonalOf(output);
    // Diagonals of 2 and 2000 give a scale of 1000, and an output coordinate of 500 is then
    // compared as 0.5. An empty or single-point side gives no ratio, so 1 is used.
    report.scale = diagonal > 0.0 && output_diagonal > 0.0 ? output_diagonal / diagonal : 1.0;
    // The lower bound keeps the cell width above zero, as the grid divides by it, when the
    // source's diagonal is 0.
    const double tolerance = std::max(tolerances.position * diagonal, 1e-30);

    // The output's centroids brought back to the source's size.
    std::vector<TWorldTriangle> scaled = output;
    for (TWorldTriangle& triangle : scaled) {
        for (TWorldCorner& corner : triangle.corners)
            corner.position /= static_cast<float>(report.scale);
    }
    const TCentroidGrid grid(scaled, 4.0 * tolerance);
    std::vector<bool> used(output.size(), false);
    std::set<std::array<unsigned, 2>> pairs;
    TCornerCheck check{tolerances};

    for (const TWorldTriangle& triangle : source) {
        // Expected counts are taken before matching, so source triangles that find no partner
        // still count in them.
        report.normals_expected += ExpectedNormals(triangle);
        report.uvs_expected += triangle.has_uvs ? 3 : 0;
        report.colors_expected += triangle.has_colors ? 3 : 0;

        // The first unused output triangle at these positions whose corners agree; else the first at them.
        std::size_t chosen = output.size();
        int chosen_turn = -1;
        unsigned chosen_differences = 0;
        grid.ForEachNear(Centroid(triangle), [&](std::size_t candidate) {
            // ForEachNear cannot be stopped, so once a candidate agrees fully the rest are passed
            // over here. The test of chosen_turn is needed because chosen_differences is also 0
            // before anything is chosen.
            if (used[candidate] || (chosen_turn != -1 && chosen_differences == 0))
                return;
            const int turn = TurnOf(triangle, scaled[candidate], tolerance);
            if (turn == -1)
                return;
            // A throwaway check, so that rejected candidates do not raise the compared counts; the
            // chosen pair is run through check again below.
            TCornerCheck trial{tolerances};
            std::string ignored;
            const unsigned differences = trial.Differences(triangle, scaled[candidate], turn, ignored);
            if (chosen_turn == -1 || differences == 0) {
                chosen = candidate;
                chosen_turn = turn;
                chosen_differences = differences;
            }
        });
        if (chosen_turn == -1) {
            Record(report, kPositionDiffers,
                   "no output triangle at " + Text(triangle.corners[0].position) + " " +
                       Text(triangle.corners[1].position) + " " + Text(triangle.corners[2].position) +
                       " in this turning order");
            continue;
        }
        // Takes the output triangle out of the search, so two coinciding source triangles need two
        // in the output.
        used[chosen] = true;
        ++report.matched;
        pairs.insert({triangle.material, output[chosen].material});
        std::string text;
        const unsigned differences = check.Differences(triangle, scaled[chosen], chosen_turn, text);
        if (differences != 0)
            Record(report, differences, "triangle" + text);
    }
    report.normals_compared = check.normals;
    report.uvs_compared = check.uvs;
    report.colors_compared = check.colors;
    report.material_pairs.assign(pairs.begin(), pairs.end());
    return report;
}

std::vector<std::string> CompareMaterialColors(const aiScene& source, const aiScene& output,
                                               const TCornerReport& report, bool with_emissive,
                                               double tolerance) {
    struct TKey {
        const char* name;
        const char* key;
        unsigned type;
        unsigned index;
    };
    // Each AI_MATKEY macro expands to three values, which fill key, type and index.
    const TKey keys[] = {
        {"specular", AI_MATKEY_COLOR_SPECULAR},
        {"emissive", AI_MATKEY_COLOR_EMISSIVE},
        {"diffuse", AI_MATKEY_COLOR_DIFFUSE},
    };
    std::vector<std::string> differences;
    for (const auto& [s, o] : report.material_pairs) {
        // A pair with an index beyond either scene's materials is skipped without a line in the
        // result.
        if (s >= source.mNumMaterials || o >= output.mNumMaterials)
            continue;
        for (const TKey& key : keys) {
            if (!with_emissive && std::string_view(key.name) == "emissive")
                continue;
            const aiColor4D a = ColorOf(*source.mMaterials[s], key.key, key.type, key.index);
            const aiColor4D b = ColorOf(*output.mMaterials[o], key.key, key.type, key.index);
            // Alpha is not compared, though the text shows it.
            if (!Near(a.r, b.r, tolerance) || !Near(a.g, b.g, tolerance) || !Near(a.b, b.b, tolerance))
                differences.push_back("material " + std::to_string(s) + " (output " + std::to_string(o) +
                                      ") " + key.name + " " + Text(a) + " became " + Text(b));
        }
    }
    return differences;
}
