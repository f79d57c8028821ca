// The scene's line meshes: every point of a wire tessellation, one two-index face per polyline segment.
#include "writer/visitor_occurrence.h"

#include "host/jx_tessellation.h"

#include <assimp/mesh.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// A polyline word that opens a polyline: its length, then whether it is closed and joins the previous one.
constexpr std::uint32_t kLengthMask = 0x0FFFFFFF;
constexpr std::uint32_t kClosedBit = 1u << 28;
constexpr std::uint32_t kJoinsBit = 1u << 29;

// Colour bytes are scaled in single precision.
constexpr float kByteScale = 1.0f / 255.0f;

using TSegment = std::pair<std::uint32_t, std::uint32_t>;

// The point a point word names: its offset in the coordinates, divided by 3. One past them throws.
std::uint32_t PointOfWord(std::uint32_t word, std::uint32_t point_count) {
    const std::uint32_t point = word / 3;
    if (point >= point_count)
        ThrowStrongAssertFailed();
    return point;
}

// The segments of the polyline words in one pass over the words that exist, so that every segment has its
// two points: a polyline cut short by the end of the words keeps the points it has and is not closed, and
// a first polyline has nothing to join.
std::vector<TSegment> SegmentsOfWords(const JxTArray<std::uint32_t>& words, std::uint32_t point_count) {
    std::vector<TSegment> segments;
    std::uint32_t previous = 0;
    bool has_previous = false;
    for (std::uint32_t i = 0; i < words.Count();) {
        const std::uint32_t header = words[i++];
        const std::uint32_t length = header & kLengthMask;
        const std::uint32_t available = std::min(length, words.Count() - i);
        std::uint32_t first = 0;
        for (std::uint32_t j = 0; j < available; ++j) {
            const std::uint32_t point = PointOfWord(words[i + j], point_count);
            if (j == 0) {
                if ((header & kJoinsBit) != 0 && has_previous)
                    segments.emplace_back(previous, point);
                first = point;
            } else {
                segments.emplace_back(previous, point);
            }
            previous = point;
            has_previous = true;
        }
        if ((header & kClosedBit) != 0 && length != 0 && available == length)
            segments.emplace_back(previous, first);
        i += available;
    }
    return segments;
}

std::vector<TSegment> SegmentsOf(const Jx3DWireTessData& wire, std::uint32_t point_count) {
    if (wire.wireIndices.Count() != 0)
        return SegmentsOfWords(wire.wireIndices, point_count);
    // No words: one polyline through all points in order.
    std::vector<TSegment> segments;
    for (std::uint32_t k = 0; k + 1 < point_count; ++k)
        segments.emplace_back(k, k + 1);
    return segments;
}

bool IsFinitePoint(const float* coordinates, std::uint32_t point) {
    const float* value = coordinates + 3 * static_cast<std::size_t>(point);
    return std::isfinite(value[0]) && std::isfinite(value[1]) && std::isfinite(value[2]);
}

// A segment with an end that is not a finite point cannot be drawn; true when one was left out.
bool LeaveOutSegmentsWithoutFiniteEnds(const float* coordinates, std::vector<TSegment>& segments) {
    return std::erase_if(segments, [coordinates](const TSegment& segment) {
               return !IsFinitePoint(coordinates, segment.first) ||
                      !IsFinitePoint(coordinates, segment.second);
           }) != 0;
}

// Point k's colour is the four bytes from 4k: alpha (used with bit 0 of byte 0), blue, green, red.
void CopyPointColors(const JxTArray<std::uint8_t>& bytes, std::uint32_t point_count, aiColor4D* colors) {
    const bool with_alpha = (bytes[0] & 1) != 0;
    const std::uint8_t* data = bytes.Data();
    for (std::uint32_t k = 0; k < point_count; ++k) {
        const std::uint8_t* group = data + 4 * static_cast<std::size_t>(k);
        colors[k] = aiColor4D(group[3] * kByteScale, group[2] * kByteScale, group[1] * kByteScale,
                              with_alpha ? group[0] * kByteScale : 1.0f);
    }
}

} // namespace

std::vector<unsigned> TAssimpVisitorOccurrence::BuildLineMesh(const JxCountedPtr<JxRepresentationItem>&,
                                                              const JxBaseTessData* base) {
    if (base == nullptr || !base->IsA(Jx3DWireTessData::kClassId))
        return {};
    const auto& wire = static_cast<const Jx3DWireTessData&>(*base);
    const std::uint32_t point_count = wire.coordinates.Count() / 3;
    if (point_count < 2)
        return {};

    // The item's style: no face is entered.
    std::int32_t style_index = -1;
    int is_material = 0;
    if (PYRKVisitorColorMaterials* colors = FindCascadedAttributes()) {
        JxCascadedAttribute cascaded;
        if (colors->GetCascadedAttribute(cascaded) == 0) {
            const JxCategory1LineStyle& style = cascaded.GetStyle();
            is_material = style.IsMaterial() ? 1 : 0;
            style_index = style.IsMaterial() ? style.GetMaterialIndex() : style.GetColorIndex();
        }
    }

    const float* coordinates = wire.coordinates.Data();
    std::vector<TSegment> segments = SegmentsOf(wire, point_count);
    if (LeaveOutSegmentsWithoutFiniteEnds(coordinates, segments))
        WarnNotFinitePointsLeftOut();
    // No mesh without faces: glTF forbids it.
    if (segments.empty())
        return {};
    if (segments.size() > std::numeric_limits<unsigned>::max())
        ThrowStrongAssertFailed();

    auto mesh = std::make_unique<aiMesh>();
    mesh->mPrimitiveTypes = aiPrimitiveType_LINE;
    mesh->mVertices = new aiVector3D[point_count];
    mesh->mNumVertices = point_count;
    for (std::uint32_t k = 0; k < point_count; ++k) {
        const float* point = coordinates + 3 * static_cast<std::size_t>(k);
        // No segment uses a point that is not finite any more; it still goes into the written buffers.
        if (IsFinitePoint(coordinates, k))
            mesh->mVertices[k].Set(point[0], point[1], point[2]);
    }
    // Colours only where every point has its four bytes.
    if (wire.colors.Count() > 1 && wire.colors.Count() / 4 >= point_count) {
        mesh->mColors[0] = new aiColor4D[point_count];
        CopyPointColors(wire.colors, point_count, mesh->mColors[0]);
    }
    mesh->mFaces = new aiFace[segments.size()];
    mesh->mNumFaces = static_cast<unsigned>(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        aiFace& face = mesh->mFaces[i];
        face.mIndices = new unsigned[2]{segments[i].first, segments[i].second};
        face.mNumIndices = 2;
    }
    AssignMaterial(*mesh, style_index, is_material, 1.0f);
    return {AddMesh(std::move(mesh))};
}
