// The kernel's parts of tessellations, tessellation parameters and the triangle iterator.
#include "host/jx_tessellation.h"

namespace {

// Answers questions about tessellated faces and steps through their triangles. A face holds a
// start position and triangle counts, while the indices themselves lie in one array of the whole
// tessellation. The iterator joins the two: its constructor sets the number of texture indices per
// corner, and each Next call reads one triangle and moves on. Face kinds other than the two
// triangle kinds count no vertices and yield no triangles.
bool IsTriangleKind(std::uint16_t kind) {
    return kind == kJxFaceKindTriangles || kind == kJxFaceKindTexturedTriangles;
}

// Summed in 64 bits, so that many 32-bit counts cannot wrap.
std::uint64_t SumTriangles(const JxTessFaceData& face) {
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < face.triangleCounts.Count(); ++i)
        sum += face.triangleCounts[i];
    return sum;
}

} // namespace

JxTessFaceData::JxTessFaceData() = default;
JxTessFaceData::~JxTessFaceData() {}

// Counts three per triangle, with shared corners counted each time: counts of 2 and 5 give 21.
std::uint64_t JxTessFaceData::CountVertices() const {
    return IsTriangleKind(kind) ? 3 * SumTriangles(*this) : 0;
}

JxBaseTessData::~JxBaseTessData() {}
int JxBaseTessData::GetClassId() const {
    return kClassId;
}
bool JxBaseTessData::IsA(int class_id) const {
    return class_id == kClassId || JxMemoryManageableObject::IsA(class_id);
}
const JxTessFaceData* JxBaseTessData::GetFaceData(std::uint32_t) const {
    return nullptr;
}

Jx3DTessDataPart::Jx3DTessDataPart() = default;
Jx3DTessDataPart::~Jx3DTessDataPart() {}

Jx3DTessData::~Jx3DTessData() {}
int Jx3DTessData::GetClassId() const {
    return kClassId;
}
bool Jx3DTessData::IsA(int class_id) const {
    return class_id == kClassId || JxBaseTessData::IsA(class_id);
}
// The pointer leads into the faces array; an index past the end gives null.
const JxTessFaceData* Jx3DTessData::GetFaceData(std::uint32_t index) const {
    return index < faces.Count() ? &faces[index] : nullptr;
}

Jx3DWireTessData::~Jx3DWireTessData() {}
int Jx3DWireTessData::GetClassId() const {
    return kClassId;
}
bool Jx3DWireTessData::IsA(int class_id) const {
    return class_id == kClassId || JxBaseTessData::IsA(class_id);
}

JxTessParametersBase::JxTessParametersBase() = default;
JxTessParametersBase::JxTessParametersBase(const JxTessParametersBase& other) = default;
JxTessParametersBase& JxTessParametersBase::operator=(const JxTessParametersBase& other) = default;
JxTessParametersBase::~JxTessParametersBase() {}

JxTessParametersMember::JxTessParametersMember() = default;
JxTessParametersMember::JxTessParametersMember(const JxTessParametersMember& other) = default;
JxTessParametersMember& JxTessParametersMember::operator=(const JxTessParametersMember& other) = default;
JxTessParametersMember::~JxTessParametersMember() {}

// Both pointers are kept without ownership, so the face and tessellation must outlive the
// iterator.
JxTessDataIterator::JxTessDataIterator(const JxTessFaceData* face_data, const Jx3DTessData* tess_data,
                                       std::uint16_t style_index, bool flag_value)
    : face(face_data), tessellation(tess_data), style(style_index), flag(flag_value) {
    if (face_data == nullptr || tess_data == nullptr)
        ThrowStrongAssertFailed();
    int n = face_data->kind == kJxFaceKindTexturedTriangles ? face_data->textureCoordinateCount : 0;
    textureIndices.SetCapacity(static_cast<std::uint32_t>(n));
    for (int i = 0; i < n; ++i)
        textureIndices.Add(0);
    textureIndexCount = n;
}

void JxTessDataIteratorTriangleNormal::SetOption(int value) {
    option = value;
}

// Returns 0 for a triangle and 1 at the end. For a textured face, texture must have room for three
// times the texture index count.
int JxTessDataIteratorTriangleNormal::Next(JxTessTriangle& out, std::int32_t* texture,
                                           const std::uint8_t*& color0, const std::uint8_t*& color1,
                                           const std::uint8_t*& color2) {
    // Cleared before the end test, so no colour pointer of an earlier triangle survives a call.
    color0 = color1 = color2 = nullptr;
    if (!IsTriangleKind(face->kind) || nextTriangle >= SumTriangles(*face))
        return 1;
    std::uint64_t n = static_cast<std::uint64_t>(textureIndexCount);
    if (n != 0 && texture == nullptr)
        ThrowStrongAssertFailed();
    const JxTArray<std::uint32_t>& indices = tessellation->triangleIndices;
    // Positions stay in 64 bits until they have been checked against the array; one past the end
    // throws instead of reading.
    auto read = [&indices](std::uint64_t position) {
        if (position >= indices.Count())
            ThrowStrongAssertFailed();
        return static_cast<std::int32_t>(indices[static_cast<std::uint32_t>(position)]);
    };
    // Per corner: the normal, the n texture positions, the point.
    std::uint64_t per_corner = 2 + n;
    // With one texture index, per_corner is 3. For start 0 and triangle 2, first is 2 * 3 * 3 =
    // 18, and corner 1 has its normal at 21, texture at 22 and point at 23.
    std::uint64_t first = face->start + nextTriangle * 3 * per_corner;
    for (int k = 0; k < 3; ++k) {
        std::uint64_t corner = first + static_cast<std::uint64_t>(k) * per_corner;
        out.normal[k] = read(corner);
        for (std::uint64_t j = 0; j < n; ++j)
            texture[k * n + j] = read(corner + 1 + j);
        out.point[k] = read(corner + 1 + n);
    }
    out.triangle = static_cast<std::uint32_t>(nextTriangle);

    // A corner's colour only where its bytes lie wholly inside the face's colour bytes.
    const std::uint8_t** corner_colors[3] = {&color0, &color1, &color2};
    if (colors != nullptr && colorByteCount != 0) {
        for (int k = 0; k < 3; ++k) {
            // Colours are stored per corner, not per point: triangle 2, corner 1 with 3 bytes
            // gives (6 + 1) * 3 = 21, and the test below then asks for at least 25 bytes.
            std::uint64_t offset = (3 * nextTriangle + static_cast<std::uint64_t>(k)) * colorByteCount;
            if (1 + offset + colorByteCount <= face->colors.Count())
                *corner_colors[k] = colors + offset;
        }
    }
    // Moved on last, so a read that throws leaves the iterator at the same triangle.
    ++nextTriangle;
    return 0;
}
