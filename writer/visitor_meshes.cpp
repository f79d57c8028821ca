// The scene's triangle meshes: the faces of a tessellation grouped by style into meshes with shared
// vertices, normals, colours and texture coordinates.
#include "writer/visitor_occurrence.h"

#include "base/format_codes.h"
#include "base/io_and_progress.h"
#include "host/jx_global_data.h"
#include "host/jx_materials.h"
#include "host/jx_tessellation.h"
#include "writer/mesh_buckets.h"

#include <assimp/mesh.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// The cascaded result describes the face between these two calls, also when the query throws.
class TFaceScope {
public:
    // Enters the face at once and keeps references only, so the visitor and the face must outlive
    // the scope. Copying is deleted because a second object would leave the same face twice.
    TFaceScope(PYRKVisitorColorMaterials& colors, const JxTessFaceData* face) : colors_(colors), face_(face) {
        colors_.EnterFaceData(face_);
    }
    TFaceScope(const TFaceScope&) = delete;
    TFaceScope& operator=(const TFaceScope&) = delete;
    ~TFaceScope() { colors_.LeaveFaceData(face_); }

private:
    PYRKVisitorColorMaterials& colors_;
    const JxTessFaceData* face_;
};

// Asks the cascaded attributes for the style that applies to one face. A null face, an absent
// visitor or a failed query gives the default style, so the caller still gets one entry per face.
TAssimpFaceStyle StyleOfFace(const JxTessFaceData* face, PYRKVisitorColorMaterials* colors, int format_code) {
    TAssimpFaceStyle style;
    if (face == nullptr || colors == nullptr)
        return style;
    JxCascadedAttribute cascaded;
    {
        // The inner block ends the scope as soon as the query is done; the early return inside it
        // leaves the face as well.
        TFaceScope scope(*colors, face);
        if (colors->GetCascadedAttribute(cascaded) != 0)
            return style;
    }
    const JxCategory1LineStyle& line_style = cascaded.GetStyle();
    // style_index has two meanings, told apart by is_material: an entry of the material table, or
    // the position of the red value in the flat colour table. Colour 6 is therefore the floats 6,
    // 7 and 8, not the seventh colour.
    if (line_style.IsMaterial()) {
        style.is_material = 1;
        style.style_index = line_style.GetMaterialIndex();
        JxCountedPtr<JxMaterial> material;
        line_style.GetMaterial(material);
        if (IsTextureApplication(*material))
            style.textured_material = style.style_index;
    } else {
        style.style_index = line_style.GetColorIndex();
    }
    if (line_style.IsTransparencyDefined()) {
        // The byte works as an opacity: 255 gives alpha 1.0 and 128 about 0.502. A 0 or 1 on a
        // shown plain colour becomes 1.0, while on a material the same 0 stays 0.0 and makes it
        // fully clear.
        const std::uint8_t transparency = line_style.GetTransparency();
        // Hosts write 0 or 1 for "not set" on shown colours.
        style.alpha = transparency <= 1 && cascaded.IsShown() && !line_style.IsMaterial()
                          ? 1.0f
                          : static_cast<float>(transparency) / 255.0f;
    }
    // With an override the cascaded style wins, and the face's own triangle styles and vertex
    // colours are left unused.
    if (!cascaded.IsOverride()) {
        // OBJ has no vertex colours per triangle style.
        style.per_triangle_styles = format_code != FormatObj && face->styles.Count() > 1;
        // The first entry is a flag word whose lowest bit says whether the corner colours carry
        // alpha, so a list of one entry holds no colour.
        if (face->colors.Count() > 1) {
            style.per_vertex_colors = true;
            style.colors_with_alpha = (face->colors[0] & 1) != 0;
        }
    }
    return style;
}

bool IsFinite(const float value[3]) {
    return std::isfinite(value[0]) && std::isfinite(value[1]) && std::isfinite(value[2]);
}

// A corner that is not a finite point has no place in space: its triangle cannot be drawn, and NaN or
// infinity in a file is invalid glTF and unreadable elsewhere.
bool HasFiniteCorners(const Jx3DTessData& tessellation, const JxTessTriangle& triangle) {
    float value[3];
    for (int k = 0; k < 3; ++k) {
        ReadFloatTriple(tessellation.coordinates, triangle.point[k], value);
        if (!IsFinite(value))
            return false;
    }
    return true;
}

// Room for the face's vertices: no more than its corners, nor, as a rule, than the tessellation's points.
std::size_t ExpectedVertices(const Jx3DTessData& tessellation, const JxTessFaceData& face) {
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(face.CountVertices(), tessellation.coordinates.Count() / 3));
}

// Calls visit(triangle, texture offsets (n a corner, corner after corner), n, corner colour bytes) for each
// non-degenerate triangle of the face whose corners are finite points; returns the number of triangles
// left out for corners that are not.
template <class Visit>
std::uint64_t ForEachTriangle(const JxTessFaceData& face, const Jx3DTessData& tessellation,
                              std::int32_t style, Visit&& visit) {
    // The iterator's style field has 16 bits; -1 is its 0xFFFF.
    JxTessDataIteratorTriangleNormal iterator(&face, &tessellation, static_cast<std::uint16_t>(style), false);
    iterator.SetOption(1);
    const int n = iterator.QueryC();
    JxTessTriangle triangle = {};
    const std::uint8_t* colors[3] = {nullptr, nullptr, nullptr};
    std::uint64_t left_out = 0;
    while (iterator.Next(triangle, iterator.workBuffer.get(), colors[0], colors[1], colors[2]) == 0) {
        if (IsDegenerateTriangle(triangle.point[0], triangle.point[1], triangle.point[2]))
            continue;
        if (!HasFiniteCorners(tessellation, triangle)) {
            ++left_out;
            continue;
        }
        visit(triangle, static_cast<const std::int32_t*>(iterator.workBuffer.get()), n, colors);
    }
    return left_out;
}

// The corner's normal; one that is not finite becomes the triangle's own, or +Z when the triangle has no
// area to give one. Replaced rather than the triangle left out: its place is sound, and only its shading
// was lost.
void ReadCornerNormal(const Jx3DTessData& tessellation, const JxTessTriangle& triangle, int k, float out[3]) {
    ReadFloatTriple(tessellation.normals, triangle.normal[k], out);
    if (IsFinite(out))
        return;
    double p[3][3];
    for (int c = 0; c < 3; ++c) {
        float value[3];
        ReadFloatTriple(tessellation.coordinates, triangle.point[c], value);
        for (int i = 0; i < 3; ++i)
            p[c][i] = value[i];
    }
    // In double precision: the differences and products of finite floats stay finite.
    const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                         e1[0] * e2[1] - e1[1] * e2[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0.0) || !std::isfinite(length)) {
        out[0] = 0.0f;
        out[1] = 0.0f;
        out[2] = 1.0f;
        return;
    }
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<float>(n[i] / length);
}

// The triangle's own style with per-triangle styles, else -1; a triangle past the face's list throws.
std::int32_t TriangleStyleOf(const TAssimpFaceStyle& style, const JxTessFaceData& face,
                             std::uint32_t triangle) {
    // With -1 for every triangle the style has no effect on the vertex key, so corners are shared
    // on point, normal and texture offsets alone.
    return style.per_triangle_styles ? static_cast<std::int32_t>(face.styles[triangle]) : -1;
}

// True if the index is the start of a whole red, green, blue triple in the table. With 6 floats, 0
// and 3 pass; 6 fails because 6 + 2 is not below 6, and 4 fails because it lies inside a triple.
// The sum is made in 64 bits so that a large index cannot wrap.
bool IsColorIndex(std::int32_t index, const JxTArray<float>& color_table) {
    return index >= 0 && index % 3 == 0 && static_cast<std::uint64_t>(index) + 2 < color_table.Count();
}

// The triangle's corners in the colour of its own style. A style that names no colour gives white: glTF
// multiplies the vertex colour into the base colour, and the (0, 0, 0, 0) left otherwise is black and clear.
void ColorTriangle(aiMesh& mesh, const aiFace& face, std::int32_t triangle_style) {
    const JxGlobalData& data = *gJxGlobalData;
    const JxCategory1LineStyle& line_style = data.lineStyles[static_cast<std::uint32_t>(triangle_style)];
    const std::int32_t c = line_style.GetColorIndex();
    aiColor4D color(1.0f, 1.0f, 1.0f, 1.0f);
    if (IsColorIndex(c, data.colors)) {
        const auto i = static_cast<std::uint32_t>(c);
        color = aiColor4D(data.colors[i], data.colors[i + 1], data.colors[i + 2], 1.0f);
    }
    // Shared corners may be written several times, but with the same colour: the triangle style is
    // part of the vertex key, so triangles of different styles never share a vertex.
    for (unsigned k = 0; k < 3; ++k)
        mesh.mColors[0][face.mIndices[k]] = color;
}

// The triangle's corners as shared vertices: numbered within the face from face_base on, and the new ones
// given their positions and normals.
void SetSharedCorners(aiMesh& mesh, aiFace& out, TFaceVertexNumbers& numbers, std::uint32_t face_base,
                      const Jx3DTessData& tessellation, const TAssimpFaceStyle& style,
                      const JxTessFaceData& face, const JxTessTriangle& triangle, const std::int32_t* texture,
                      int n) {
    const std::int32_t triangle_style = TriangleStyleOf(style, face, triangle.triangle);
    float value[3];
    for (int k = 0; k < 3; ++k) {
        bool added = false;
        const std::uint32_t vertex = face_base + numbers.Number(triangle.point[k], triangle.normal[k],
                                                                triangle_style, texture + k * n, added);
        // The bucket was counted by the same walk; a vertex beyond it would be a fault of that walk.
        if (vertex >= mesh.mNumVertices)
            ThrowStrongAssertFailed();
        out.mIndices[k] = vertex;
        if (!added)
            continue;
        ReadFloatTriple(tessellation.coordinates, triangle.point[k], value);
        mesh.mVertices[vertex].Set(value[0], value[1], value[2]);
        ReadCornerNormal(tessellation, triangle, k, value);
        mesh.mNormals[vertex].Set(value[0], value[1], value[2]);
    }
    if (style.per_triangle_styles)
        ColorTriangle(mesh, out, triangle_style);
}

// The triangle's corners as the next three vertices, with their own colours.
void SetFreshCorners(aiMesh& mesh, aiFace& out, std::uint32_t& next_vertex, const Jx3DTessData& tessellation,
                     const TAssimpFaceStyle& style, const JxTessTriangle& triangle,
                     const std::uint8_t* const* colors) {
    float value[3];
    for (int k = 0; k < 3; ++k) {
        const std::uint32_t vertex = next_vertex++;
        out.mIndices[k] = vertex;
        ReadFloatTriple(tessellation.coordinates, triangle.point[k], value);
        mesh.mVertices[vertex].Set(value[0], value[1], value[2]);
        ReadCornerNormal(tessellation, triangle, k, value);
        mesh.mNormals[vertex].Set(value[0], value[1], value[2]);
        if (mesh.mColors[0] != nullptr)
            ColorFromBytes(colors[k], mesh.mColors[0][vertex], style.colors_with_alpha);
    }
}

// The faces in buckets of one style, in the order the buckets were opened, each with its drawn triangles
// counted and, without vertex colours, its shared vertices numbered. left_out receives the number of
// triangles left out for corners that are not finite points.
std::vector<TAssimpMeshBucket> SortIntoBuckets(const Jx3DTessData& tessellation,
                                               std::vector<TAssimpFaceStyle>& styles,
                                               std::uint64_t& left_out) {
    left_out = 0;
    TFaceVertexNumbers numbers;
    std::vector<TAssimpMeshBucket> buckets;
    buckets.reserve(styles.size());
    for (std::uint32_t i = 0; i < styles.size(); ++i) {
        TAssimpFaceStyle& style = styles[i];
        const auto match = std::find_if(buckets.begin(), buckets.end(), [&](const TAssimpMeshBucket& bucket) {
            return IsSameBucketStyle(styles[bucket.faces.front()], style);
        });
        style.bucket =
            match != buckets.end() ? static_cast<std::size_t>(match - buckets.begin()) : buckets.size();
        if (match == buckets.end())
            buckets.emplace_back();
        TAssimpMeshBucket& bucket = buckets[style.bucket];
        bucket.faces.push_back(i);

        const JxTessFaceData* face = tessellation.GetFaceData(i);
        if (face == nullptr)
            continue;
        bucket.textured = bucket.textured || style.textured_material != -1;
        bucket.channels = std::max(bucket.channels, static_cast<std::int32_t>(face->textureCoordinateCount));
        bool started = false;
        left_out +=
            ForEachTriangle(*face, tessellation, style.style_index,
                            [&](const JxTessTriangle& triangle, const std::int32_t* texture, int n,
                                const std::uint8_t* const*) {
                                ++bucket.triangles;
                                // Corners with colours of their own never share.
                                if (style.per_vertex_colors)
                                    return;
                                if (!started) {
                                    numbers.StartFace(n, ExpectedVertices(tessellation, *face));
                                    started = true;
                                }
                                const std::int32_t triangle_style =
                                    TriangleStyleOf(style, *face, triangle.triangle);
                                bool added = false;
                                for (int k = 0; k < 3; ++k)
                                    static_cast<void>(numbers.Number(triangle.point[k], triangle.normal[k],
                                                                     triangle_style, texture + k * n, added));
                            });
        if (started)
            bucket.vertices += numbers.Count();
    }
    return buckets;
}

// Finite and within the float range; false for NaN too.
bool FitsAFloat(double value) {
    return std::fabs(value) <= std::numeric_limits<float>::max();
}

// Compares all 16 values without a tolerance, against a default-constructed matrix. A nearly
// identical matrix still counts as a transformation.
bool IsExactIdentity(const JxMatrix& matrix) {
    const JxMatrix identity;
    return std::equal(matrix.data, matrix.data + 16, identity.data);
}

// Both the allocation and the filling of the coordinates take their limit from here, so a channel
// that is written has an array. An untextured bucket gets none, even if its faces have
// coordinates.
unsigned UvChannelsOf(const TAssimpMeshBucket& bucket) {
    if (!bucket.textured || bucket.channels <= 0)
        return 0;
    // An aiMesh holds no more; further channels are dropped.
    return std::min(static_cast<unsigned>(bucket.channels),
                    static_cast<unsigned>(AI_MAX_NUMBER_OF_TEXTURECOORDS));
}

} // namespace

// Decides which faces end up in one mesh, so it must compare whatever the mesh's material and
// vertex layout depend on. Alpha must match exactly. colors_with_alpha is not compared:
// FillBucketMesh reads it from each face's own style.
bool IsSameBucketStyle(const TAssimpFaceStyle& a, const TAssimpFaceStyle& b) {
    return a.is_material == b.is_material && a.style_index == b.style_index && a.alpha == b.alpha &&
           a.per_vertex_colors == b.per_vertex_colors && a.per_triangle_styles == b.per_triangle_styles;
}

namespace {

// Mixes the values one after the other, so their order matters. The hash only picks the table
// slot; vertex numbers follow first appearance, so another hash would give the same mesh.
std::size_t HashOf(const std::int32_t* record, std::size_t width) {
    std::uint64_t hash = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < width; ++i) {
        hash ^= static_cast<std::uint32_t>(record[i]);
        hash *= 0xBF58476D1CE4E5B9ull;
        hash ^= hash >> 31;
    }
    return static_cast<std::size_t>(hash ^ (hash >> 32));
}

} // namespace

void TFaceVertexNumbers::StartFace(int channels, std::size_t expected_vertices) {
    for (const std::size_t slot : taken_)
        slots_[slot] = 0;
    taken_.clear();
    hashes_.clear();
    count_ = 0;
    expected_ = expected_vertices;
    hashing_ = false;
    width_ = 3 + static_cast<std::size_t>(std::max(channels, 0));
    // One more: the key of the corner being looked up.
    ReserveRecords((expected_ + 1) * width_);
}

void TFaceVertexNumbers::ReserveRecords(std::size_t values) {
    if (values <= records_capacity_)
        return;
    // Left unset: each value is written before it is read.
    auto grown = std::make_unique_for_overwrite<std::int32_t[]>(values);
    std::copy(records_.get(), records_.get() + std::size_t{count_} * width_, grown.get());
    records_ = std::move(grown);
    records_capacity_ = values;
}

void TFaceVertexNumbers::StartHashing() {
    hashing_ = true;
    // Half full at most once the expected vertices are in; no slot is taken yet, so all are free.
    std::size_t size = 64;
    while (size < 2 * std::max<std::size_t>(expected_, count_ + 1))
        size *= 2;
    if (slots_.size() < size)
        slots_.assign(size, 0);
    hashes_.reserve(std::max<std::size_t>(expected_, count_));
    taken_.reserve(std::max<std::size_t>(expected_, count_));
    const std::size_t mask = slots_.size() - 1;
    // The vertices only, not the key after them.
    for (std::size_t vertex = 0; vertex < count_; ++vertex) {
        const auto hash = static_cast<std::uint32_t>(HashOf(records_.get() + vertex * width_, width_));
        // The keys are distinct: the first free slot is the one.
        std::size_t slot = hash & mask;
        while (slots_[slot] != 0)
            slot = (slot + 1) & mask;
        slots_[slot] = static_cast<std::uint32_t>(vertex + 1);
        hashes_.push_back(hash);
        taken_.push_back(slot);
    }
}

std::size_t TFaceVertexNumbers::SlotOf(const std::int32_t* record, std::uint32_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash & mask;
    while (slots_[slot] != 0) {
        const std::size_t vertex = slots_[slot] - 1;
        if (hashes_[vertex] == hash && std::equal(record, record + width_, records_.get() + vertex * width_))
            return slot;
        slot = (slot + 1) & mask;
    }
    return slot;
}

void TFaceVertexNumbers::Grow() {
    for (const std::size_t slot : taken_)
        slots_[slot] = 0;
    slots_.assign(slots_.size() * 2, 0);
    const std::size_t mask = slots_.size() - 1;
    // taken_ has one entry per vertex in number order, so its index is the vertex number. The
    // stored hashes place each vertex anew without reading its record, and the numbers already
    // given out stay valid.
    for (std::size_t vertex = 0; vertex < taken_.size(); ++vertex) {
        // The keys are distinct: the first free slot is the one.
        std::size_t slot = hashes_[vertex] & mask;
        while (slots_[slot] != 0)
            slot = (slot + 1) & mask;
        slots_[slot] = static_cast<std::uint32_t>(vertex + 1);
        // The new slot has to be remembered, or the next StartFace would clear the wrong ones and
        // leave old vertices in the table.
        taken_[vertex] = slot;
    }
}

std::uint32_t TFaceVertexNumbers::Number(std::int32_t point, std::int32_t normal, std::int32_t triangle_style,
                                         const std::int32_t* texture, bool& added) {
    // The corner's key goes where its record would; it stays there only as a new vertex.
    const std::size_t at = std::size_t{count_} * width_;
    if (at + width_ > records_capacity_)
        ReserveRecords(2 * records_capacity_ + width_);
    std::int32_t* key = records_.get() + at;
    key[0] = point;
    key[1] = normal;
    key[2] = triangle_style;
    std::copy(texture, texture + (width_ - 3), key + 3);
    added = true;
    if (!hashing_) {
        // A point above all before it: no earlier corner has this key.
        if (count_ == 0 || point > last_point_) {
            last_point_ = point;
            return count_++;
        }
        StartHashing();
    }
    const auto hash = static_cast<std::uint32_t>(HashOf(key, width_));
    const std::size_t slot = SlotOf(key, hash);
    if (slots_[slot] != 0) {
        added = false;
        return slots_[slot] - 1;
    }
    hashes_.push_back(hash);
    slots_[slot] = count_ + 1;
    taken_.push_back(slot);
    if (2 * taken_.size() > slots_.size())
        Grow();
    return count_++;
}

// Compares offsets, not positions: a triangle whose corners coincide but are stored at different
// offsets is kept.
bool IsDegenerateTriangle(std::int32_t a, std::int32_t b, std::int32_t c) {
    return a == b || b == c || a == c;
}

// A missing colour becomes clear black. The fourth byte is read only with alpha, since without it
// the colour may have just three.
void ColorFromBytes(const std::uint8_t* bytes, aiColor4D& color, bool with_alpha) {
    if (bytes == nullptr) {
        color = aiColor4D(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    color.r = static_cast<float>(bytes[0] / 255.0);
    color.g = static_cast<float>(bytes[1] / 255.0);
    color.b = static_cast<float>(bytes[2] / 255.0);
    color.a = with_alpha ? static_cast<float>(bytes[3] / 255.0) : 1.0f;
}

void ReadFloatTriple(const JxTArray<float>& values, std::int64_t offset, float out[3]) {
    // The last of the three floats must exist: with 9 values offset 6 is accepted and 7 is not.
    // Negative offsets are caught before the conversion to unsigned.
    if (offset < 0 || static_cast<std::uint64_t>(offset) + 2 >= values.Count())
        ThrowStrongAssertFailed();
    const auto first = static_cast<std::uint32_t>(offset);
    for (std::uint32_t i = 0; i < 3; ++i)
        out[i] = values[first + i];
}

void SetTriangleUVs(aiMesh& mesh, std::int32_t index0, std::int32_t index1, std::int32_t index2,
                    const JxTArray<float>& uvs, std::uint32_t triangle, unsigned channel,
                    const JxMatrix* transformation) {
    const std::int32_t offsets[3] = {index0, index1, index2};
    double u[3];
    double v[3];
    for (int k = 0; k < 3; ++k) {
        if (offsets[k] < 0 || static_cast<std::uint64_t>(offsets[k]) + 1 >= uvs.Count())
            ThrowStrongAssertFailed();
        u[k] = uvs[static_cast<std::uint32_t>(offsets[k])];
        v[k] = uvs[static_cast<std::uint32_t>(offsets[k]) + 1];
    }
    const double* m =
        transformation != nullptr && !IsExactIdentity(*transformation) ? transformation->data : nullptr;
    const aiFace& face = mesh.mFaces[triangle];
    for (int k = 0; k < 3; ++k) {
        double tu = u[k];
        double tv = v[k];
        if (m != nullptr) {
            // The column-major matrix applied to (u, v, 0, 1).
            tu = m[0] * u[k] + m[4] * v[k] + m[12];
            tv = m[1] * u[k] + m[5] * v[k] + m[13];
        }
        // A texture position that is not finite (or that a float cannot hold) becomes 0: the triangle
        // keeps its place and only the picture on it moves.
        tu = FitsAFloat(tu) ? tu : 0.0;
        tv = FitsAFloat(tv) ? tv : 0.0;
        mesh.mTextureCoords[channel][face.mIndices[k]] =
            aiVector3D(static_cast<float>(tu), static_cast<float>(tv), 0.0f);
    }
}

// Appends the mesh to the scene, which then owns it, and returns its index. The pointer array is
// replaced on each call, but the meshes themselves do not move. The mesh is released only after
// the allocation, so it is not lost if that throws.
unsigned TAssimpVisitorOccurrence::AddMesh(std::unique_ptr<aiMesh> mesh) {
    const unsigned count = scene_->mNumMeshes;
    auto** grown = new aiMesh*[count + 1];
    if (count != 0)
        std::copy(scene_->mMeshes, scene_->mMeshes + count, grown);
    grown[count] = mesh.release();
    delete[] scene_->mMeshes;
    scene_->mMeshes = grown;
    scene_->mNumMeshes = count + 1;
    return count;
}

unsigned TAssimpVisitorOccurrence::CreateBucketMesh(const TAssimpMeshBucket& bucket,
                                                    const TAssimpFaceStyle& representative) {
    // No shared vertices means that each corner gets its own: 10 triangles take 30 vertices. This
    // holds only for buckets with triangles; the caller skips the others.
    const std::uint64_t vertex_count = bucket.vertices == 0 ? 3 * bucket.triangles : bucket.vertices;
    // Assimp counts in 32 bits.
    if (vertex_count > std::numeric_limits<unsigned>::max() ||
        bucket.triangles > std::numeric_limits<unsigned>::max())
        ThrowStrongAssertFailed();

    auto mesh = std::make_unique<aiMesh>();
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mFaces = new aiFace[bucket.triangles];
    mesh->mNumFaces = static_cast<unsigned>(bucket.triangles);
    for (unsigned i = 0; i < mesh->mNumFaces; ++i) {
        // Each aiFace owns its index array and deletes it, so every face needs an allocation of
        // its own.
        mesh->mFaces[i].mIndices = new unsigned[3]();
        mesh->mFaces[i].mNumIndices = 3;
    }
    mesh->mNumVertices = static_cast<unsigned>(vertex_count);
    mesh->mVertices = new aiVector3D[vertex_count];
    mesh->mNormals = new aiVector3D[vertex_count];
    // Both kinds of colour use the first colour set. The representative can decide for the whole
    // bucket because its faces agree in both flags.
    if (representative.per_vertex_colors || representative.per_triangle_styles)
        mesh->mColors[0] = new aiColor4D[vertex_count];
    for (unsigned channel = 0; channel < UvChannelsOf(bucket); ++channel) {
        mesh->mTextureCoords[channel] = new aiVector3D[vertex_count];
        mesh->mNumUVComponents[channel] = 2;
    }
    AssignMaterial(*mesh, representative.style_index, representative.is_material, representative.alpha);
    return AddMesh(std::move(mesh));
}

void TAssimpVisitorOccurrence::FillBucketMesh(aiMesh& mesh, const TAssimpMeshBucket& bucket,
                                              const Jx3DTessData& tessellation,
                                              const std::vector<TAssimpFaceStyle>& styles,
                                              std::uint32_t uv_first, std::uint32_t uv_count) {
    const TAssimpFaceStyle& representative = styles[bucket.faces.front()];
    const bool shared = bucket.vertices != 0;
    const unsigned channels = UvChannelsOf(bucket);
    TFaceVertexNumbers numbers;

    std::uint32_t next_face = 0;
    std::uint32_t next_vertex = 0;
    for (const std::uint32_t face_number : bucket.faces) {
        const JxTessFaceData* face = tessellation.GetFaceData(face_number);
        if (face == nullptr)
            continue;
        const TAssimpFaceStyle& style = styles[face_number];
        // The corners are numbered again as when the bucket was sorted, so each gets the same number.
        bool started = false;
        ForEachTriangle(
            *face, tessellation, representative.style_index,
            [&](const JxTessTriangle& triangle, const std::int32_t* texture, int n,
                const std::uint8_t* const* colors) {
                aiFace& out = mesh.mFaces[next_face];
                if (shared && !started) {
                    numbers.StartFace(n, ExpectedVertices(tessellation, *face));
                    started = true;
                }
                if (shared)
                    SetSharedCorners(mesh, out, numbers, next_vertex, tessellation, style, *face, triangle,
                                     texture, n);
                else
                    SetFreshCorners(mesh, out, next_vertex, tessellation, style, triangle, colors);
                const unsigned used = std::min(static_cast<unsigned>(n), channels);
                for (unsigned r = 0; r < used; ++r) {
                    const JxMatrix* transformation = r < uv_count ? &uv_transforms_[uv_first + r] : nullptr;
                    SetTriangleUVs(mesh, texture[r], texture[n + r], texture[2 * n + r],
                                   tessellation.textureCoordinates, next_face, r, transformation);
                }
                ++next_face;
            });
        if (started)
            next_vertex += numbers.Count();
    }
}

std::vector<unsigned> TAssimpVisitorOccurrence::BuildTriangleMeshes(const JxBaseTessData* base,
                                                                    bool texture_files) {
    PYRKVisitorColorMaterials* colors = FindCascadedAttributes();
    if (base == nullptr || !base->IsA(Jx3DTessData::kClassId))
        return {};
    const auto& tessellation = static_cast<const Jx3DTessData&>(*base);
    const std::uint32_t face_count = tessellation.faces.Count();
    if (tessellation.coordinates.Count() < 3 || face_count == 0)
        return {};

    // The style of every face.
    std::vector<TAssimpFaceStyle> styles(face_count);
    for (std::uint32_t i = 0; i < face_count; ++i)
        styles[i] = StyleOfFace(tessellation.GetFaceData(i), colors, format_code_);

    std::uint64_t left_out = 0;
    std::vector<TAssimpMeshBucket> buckets = SortIntoBuckets(tessellation, styles, left_out);
    if (left_out != 0)
        WarnNotFinitePointsLeftOut();

    // One mesh per bucket with something to draw: glTF forbids a primitive without faces.
    std::vector<unsigned> meshes;
    for (const TAssimpMeshBucket& bucket : buckets) {
        if (bucket.triangles == 0)
            continue;
        const TAssimpFaceStyle& representative = styles[bucket.faces.front()];
        const std::uint32_t uv_first = uv_transforms_.Count();
        JxTArray<unsigned> texture_indices;
        // A picture that fails leaves the material without it; the mesh is made all the same.
        if (bucket.textured)
            ExportTextureChain(representative.textured_material, texture_indices, uv_transforms_,
                               texture_files);
        const unsigned mesh_index = CreateBucketMesh(bucket, representative);
        meshes.push_back(mesh_index);
        FillBucketMesh(*scene_->mMeshes[mesh_index], bucket, tessellation, styles, uv_first,
                       texture_indices.Count());
    }
    return meshes;
}

void TAssimpVisitorOccurrence::WarnNotFinitePointsLeftOut() {
    // Once per write: a damaged model may hold millions of them.
    if (non_finite_warned_)
        return;
    gIoAndProgress.warning(
        nullptr, u"Triangles and line segments whose corners are not finite points are left out.\n");
    non_finite_warned_ = true;
}
