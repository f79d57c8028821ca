// Corner-by-corner comparison of two Assimp scenes in world space: every triangle of one found in the other
// by its positions (up to one uniform scale), then each corner's normal, UV and colour compared, and the
// specular, emissive and diffuse colours of the materials the matched triangles use.
#pragma once

#include <assimp/scene.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

struct TWorldCorner {
    aiVector3D position;
    aiVector3D normal; // unit length, or zero where the mesh's normal has no direction
    aiVector3D uv;     // channel 0
    aiColor4D color;   // set 0
};

struct TWorldTriangle {
    std::array<TWorldCorner, 3> corners;
    unsigned material = 0;
    bool has_normals = false;
    bool has_uvs = false;
    bool has_colors = false;
};

// The scene's triangles with node transformations applied (normals by the inverse transpose); meshes that
// no node places count once, untransformed, as the reader places them. Lines and points are left out.
[[nodiscard]] std::vector<TWorldTriangle> WorldTriangles(const aiScene& scene);

struct TCornerTolerances {
    double position = 1e-4; // times the source's bounding-box diagonal
    double normal = 2e-3;   // distance of the unit vectors
    double uv = 1e-4;       // times (1 + |u|) and (1 + |v|)
    double color = 1.5 / 255.0;
};

// What can differ between a source triangle and its output triangle; a mask of these.
enum TCornerDifference : unsigned {
    kPositionDiffers = 1, // no output triangle at the source's positions
    kNormalDiffers = 2,
    kUvDiffers = 4,
    kColorDiffers = 8,
};

struct TCornerFailure {
    unsigned differences; // TCornerDifference mask
    std::string text;
};

struct TCornerReport {
    double scale = 1.0; // output size over source size, from the bounding boxes
    std::size_t source_triangles = 0;
    std::size_t output_triangles = 0;
    std::size_t matched = 0;
    // Corners the source gives a value that the output was compared against.
    std::size_t normals_expected = 0;
    std::size_t uvs_expected = 0;
    std::size_t colors_expected = 0;
    std::size_t normals_compared = 0;
    std::size_t uvs_compared = 0;
    std::size_t colors_compared = 0;
    // Source triangles by what differs (a triangle may count under several).
    std::size_t position_mismatches = 0;
    std::size_t normal_mismatches = 0;
    std::size_t uv_mismatches = 0;
    std::size_t color_mismatches = 0;
    std::vector<TCornerFailure> failures; // the first few of each kind, readable
    // Each distinct (source material, output material) of matched triangles.
    std::vector<std::array<unsigned, 2>> material_pairs;
};

// Matches every source triangle with one output triangle whose corners lie at the same scaled positions in
// the same turning order, preferring one whose corners also agree in normal, UV and colour.
[[nodiscard]] TCornerReport CompareCorners(const std::vector<TWorldTriangle>& source,
                                           const std::vector<TWorldTriangle>& output,
                                           const TCornerTolerances& tolerances = {});

// The material colours that differ between the matched materials: specular, emissive (unless left out) and
// diffuse, red, green and blue; a colour the material lacks is black, as the reader takes it. Readable lines.
[[nodiscard]] std::vector<std::string> CompareMaterialColors(const aiScene& source, const aiScene& output,
                                                             const TCornerReport& report, bool with_emissive,
                                                             double tolerance = 1e-3);
