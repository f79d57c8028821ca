// Working records of the triangle-mesh builder: face styles, buckets of faces sharing a mesh, shared
// vertices.
#pragma once

#include "host/jx_arrays.h"
#include "host/jx_matrix.h"

#include <assimp/color4.h>
#include <assimp/vector3.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

struct aiMesh;

// The display style of one face of a tessellation, as far as it decides the mesh the face goes into.
struct TAssimpFaceStyle {
    std::int32_t is_material = 0;
    // The material-table index when the face's material is a texture application, else -1.
    std::int32_t textured_material = -1;
    // Material or colour index of the face's cascaded style, -1 for none. 32 bits: colour indices run past
    // 65535 (a third of them name colours) and a 16-bit field would wrap them.
    std::int32_t style_index = -1;
    float alpha = 1.0f;
    bool per_triangle_styles = false;
    bool per_vertex_colors = false;
    bool colors_with_alpha = false;
    std::size_t bucket = SIZE_MAX;
};

// Faces whose styles match share one bucket, and so one mesh and one material.
[[nodiscard]] bool IsSameBucketStyle(const TAssimpFaceStyle& a, const TAssimpFaceStyle& b);

// Identity of one shared vertex of a bucket: corners of different faces never share.
struct TAssimpVertexKey {
    std::vector<std::int32_t> texture_indices; // one per channel
    std::int32_t triangle_style = -1;          // the triangle's own style with per-triangle styles
    std::int32_t normal = 0;
    std::int32_t point = 0;
    std::int32_t face = 0;

    bool operator<(const TAssimpVertexKey& other) const;
};

struct TAssimpMeshBucket {
    // Shared vertices to their numbers; stays empty for faces with vertex colours, whose corners never share.
    std::map<TAssimpVertexKey, std::uint64_t> vertices;
    // In face order; the first is the bucket's representative.
    std::vector<std::uint32_t> faces;
    std::uint64_t triangles = 0; // non-degenerate ones
    bool textured = false;
    std::int32_t channels = 0;
};

// Two equal point indices; coinciding positions under different indices still make a triangle.
[[nodiscard]] bool IsDegenerateTriangle(std::int32_t a, std::int32_t b, std::int32_t c);

// Red, green, blue (and alpha when with_alpha, else 1) of a corner's colour bytes; null gives (0, 0, 0, 0).
void ColorFromBytes(const std::uint8_t* bytes, aiColor4D& color, bool with_alpha);

// Positions (and normals, when the mesh has them) of the bucket's shared vertices. An offset outside its
// array throws JxStrongAssertFailed.
void CopyBucketVertices(const TAssimpMeshBucket& bucket, const JxTArray<float>& coordinates,
                        const JxTArray<float>& normals, aiVector3D* vertices, aiVector3D* normals_out);

// Channel channel of the corners of face triangle of mesh (which holds its indices already) from the (u, v)
// pairs at the three offsets, through transformation unless it is null or exactly the identity. An offset
// whose pair is not wholly inside uvs throws JxStrongAssertFailed.
void SetTriangleUVs(aiMesh& mesh, std::int32_t index0, std::int32_t index1, std::int32_t index2,
                    const JxTArray<float>& uvs, std::uint32_t triangle, unsigned channel,
                    const JxMatrix* transformation);

// The three floats at offset; outside the array throws JxStrongAssertFailed.
void ReadFloatTriple(const JxTArray<float>& values, std::int64_t offset, float out[3]);
