// Working records of the triangle-mesh builder: face styles, buckets of faces sharing a mesh, shared
// vertices.
#pragma once

#include "host/jx_arrays.h"
#include "host/jx_matrix.h"

#include <assimp/color4.h>
#include <assimp/vector3.h>

#include <cstddef>
#include <cstdint>
#include <memory>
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

// The shared vertices of one face, numbered in the order their corners first come. A corner is the same
// vertex as an earlier one of the face when point, normal, triangle style and every texture index agree;
// corners of different faces never share, so the numbering starts afresh with each face. Memory is kept
// from face to face: no allocation per vertex.
//
// While each corner's point lies above every point before it in the face (as when each corner has a point of
// its own, numbered in order), no corner can be an earlier one and the numbers just count on: the corners
// are recorded but not hashed. The first corner that breaks the rule enters the recorded ones into the
// table, and from there on each corner is looked up; the numbers are the same either way.
class TFaceVertexNumbers {
public:
    // Forgets the previous face; its corners will have channels texture indices each, and room is made for
    // expected_vertices vertices (more only grow the table).
    void StartFace(int channels, std::size_t expected_vertices);
    // The corner's number within the face, and whether it is a new vertex.
    std::uint32_t Number(std::int32_t point, std::int32_t normal, std::int32_t triangle_style,
                         const std::int32_t* texture, bool& added);
    // The face's vertices so far.
    [[nodiscard]] std::uint32_t Count() const { return count_; }

private:
    // Enters the vertices recorded so far, all different, into a table with room for the expected ones.
    void StartHashing();
    // Room for that many values of records; those of the vertices so far are kept.
    void ReserveRecords(std::size_t values);
    void Grow();
    // The slot holding the key, else the free slot where it belongs.
    [[nodiscard]] std::size_t SlotOf(const std::int32_t* record, std::uint32_t hash) const;

    std::size_t width_ = 3; // point, normal, triangle style, then the texture indices
    std::uint32_t count_ = 0;
    std::size_t expected_ = 0;
    // Whether the corners are looked up; before that, the point of the last one.
    bool hashing_ = false;
    std::int32_t last_point_ = 0;
    // Each vertex's key, width_ values a vertex, then that of the corner being looked up; and each
    // vertex's hash, once hashing.
    std::unique_ptr<std::int32_t[]> records_;
    std::size_t records_capacity_ = 0;
    std::vector<std::uint32_t> hashes_;
    // Open addressing: 0 is free, else the vertex's number + 1. A power of two, at most half full.
    std::vector<std::uint32_t> slots_;
    // The slots taken by this face, so that the next one frees only those.
    std::vector<std::size_t> taken_;
};

struct TAssimpMeshBucket {
    // The shared vertices of all the bucket's faces; 0 for faces with vertex colours, whose corners never
    // share.
    std::uint64_t vertices = 0;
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

// Channel channel of the corners of face triangle of mesh (which holds its indices already) from the (u, v)
// pairs at the three offsets, through transformation unless it is null or exactly the identity; a result
// that is not finite, or beyond the float range, becomes 0. An offset whose pair is not wholly inside uvs
// throws JxStrongAssertFailed.
void SetTriangleUVs(aiMesh& mesh, std::int32_t index0, std::int32_t index1, std::int32_t index2,
                    const JxTArray<float>& uvs, std::uint32_t triangle, unsigned channel,
                    const JxMatrix* transformation);

// The three floats at offset; outside the array throws JxStrongAssertFailed.
void ReadFloatTriple(const JxTArray<float>& values, std::int64_t offset, float out[3]);
