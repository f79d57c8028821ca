// The kernel's triangle and wire tessellations, their face groups, tessellation parameters and the triangle
// iterator over one face.
#pragma once

#include "host/jx_arrays.h"
#include "host/jx_base_objects.h"
#include "host/jx_platform.h"

#include <cstdint>
#include <memory>

#pragma GCC visibility push(default)

// Face kinds: how a face's entries in the triangle index list are laid out, from the face's start.
// Kind 2, per corner: normal position, point position (6 entries a triangle).
inline constexpr std::uint16_t kJxFaceKindTriangles = 2;
// Kind 512, per corner: normal position, n texture positions, point position (n the face's
// texture-coordinate count; 9 entries a triangle for n = 1).
inline constexpr std::uint16_t kJxFaceKindTexturedTriangles = 512;

// One face group of a Jx3DTessData.
class JxTessFaceData {
public:
    JxTessFaceData();
    JxTessFaceData(const JxTessFaceData&) = default;
    // Member by member; the four kept bytes stay as they are. Lists that fit keep their blocks.
    JxTessFaceData& operator=(const JxTessFaceData& other) {
        if (this == &other)
            return *this;
        styles = other.styles;
        colors = other.colors;
        value32 = other.value32;
        secondStyles = other.secondStyles;
        kind = other.kind;
        start = other.start;
        triangleCounts = other.triangleCounts;
        values[0] = other.values[0];
        values[1] = other.values[1];
        values[2] = other.values[2];
        groupValue = other.groupValue;
        textureCoordinateCount = other.textureCoordinateCount;
        flag = other.flag;
        return *this;
    }
    ~JxTessFaceData();

    // Vertices the face references: 3 x the sum of its triangle counts for kinds 2 and 512, else 0.
    std::uint64_t CountVertices() const;

    // Style indices (into the kernel's line-style table): one for the face, or one per triangle.
    JxTArray<std::uint16_t> styles;
    // Vertex colours: a first byte (bit 0: four bytes a corner, else three), then the corners' colours.
    JxTArray<std::uint8_t> colors;
    std::uint32_t value32 = 0;
    JxTArray<std::uint16_t> secondStyles;
    std::uint16_t kind = 0;
    // Position of the face's first entry in the triangle index list.
    std::uint32_t start = 0;
    JxTArray<std::uint32_t> triangleCounts;
    std::uint32_t values[3] = {0, 0, 0};
    std::uint16_t groupValue = 0;
    // Texture-coordinate indices per corner.
    std::uint16_t textureCoordinateCount = 0;
    std::uint8_t kept[4] = {0, 0, 0, 0};
    std::uint8_t flag = 0;
};

class JxBaseTessData : public JxMemoryManageableObject {
public:
    static constexpr int kClassId = 1000227;

    JxBaseTessData() = default;
    ~JxBaseTessData() override;

    int GetClassId() const override;
    bool IsA(int class_id) const override;
    // Null: the base has no faces.
    virtual const JxTessFaceData* GetFaceData(std::uint32_t index) const;

    // x, y, z of each point in turn.
    JxTArray<float> coordinates;
    std::uint16_t flags = 0;
};

class Jx3DTessDataPart {
public:
    Jx3DTessDataPart();
    Jx3DTessDataPart(const Jx3DTessDataPart&) = default;
    Jx3DTessDataPart& operator=(const Jx3DTessDataPart&) = default;
    ~Jx3DTessDataPart();

    std::int64_t value64 = 0;
};

class Jx3DTessData : public JxBaseTessData {
public:
    static constexpr int kClassId = 1000228;

    Jx3DTessData() = default;
    ~Jx3DTessData() override;

    int GetClassId() const override;
    bool IsA(int class_id) const override;
    // The face, or null outside the face list.
    const JxTessFaceData* GetFaceData(std::uint32_t index) const override;

    // nx, ny, nz in turn.
    JxTArray<float> normals;
    // u, v in turn.
    JxTArray<float> textureCoordinates;
    JxTArray<std::uint32_t> firstIndices;
    // Positions in the three lists above, laid out per face as its kind says.
    JxTArray<std::uint32_t> triangleIndices;
    Jx3DTessDataPart part;
    JxObjectArray<JxTessFaceData> faces;
    std::uint16_t value16 = 0;
    float value = -1.0f;
};

class Jx3DWireTessData : public JxBaseTessData {
public:
    static constexpr int kClassId = 1000229;

    Jx3DWireTessData() = default;
    ~Jx3DWireTessData() override;

    int GetClassId() const override;
    bool IsA(int class_id) const override;

    // Polyline words: a header (bits 0-27 length, 28 closed, 29 joins the previous), then point offsets.
    JxTArray<std::uint32_t> wireIndices;
    JxTArray<std::uint8_t> colors;
};

// Bits of JxTessParametersBase::flags.
inline constexpr std::uint32_t kJxTessControlledPrecision = 0x40;
inline constexpr std::uint32_t kJxTessAccurate = 0x80;
inline constexpr std::uint32_t kJxTessWriterMark = 0x100;
inline constexpr std::uint32_t kJxTessUseHeight = 0x200;

class JxTessParametersBase {
public:
    JxTessParametersBase();
    JxTessParametersBase(const JxTessParametersBase& other);
    // Copies every member.
    JxTessParametersBase& operator=(const JxTessParametersBase& other);
    ~JxTessParametersBase();

    double chordHeightRatio = 1000.0;
    double chordHeight = 0.0;
    // Degrees.
    double toleranceAngle = 30.0;
    double minimalTriangleAngle = 0.0;
    double maximalEdgeLength = 0.0;
    std::uint32_t flags = 0;
};

class JxTessParametersMember {
public:
    JxTessParametersMember();
    JxTessParametersMember(const JxTessParametersMember& other);
    JxTessParametersMember& operator=(const JxTessParametersMember& other);
    ~JxTessParametersMember();

    std::int64_t value64 = 0;
};

// The writer's parameters: the base part copied from the writer data, then the writer's option.
class JxTessParameters : public JxTessParametersBase {
public:
    JxTessParameters() = default;
    ~JxTessParameters() {}

    JxTessParametersMember member;
    std::uint16_t option = 0;
};

// The corners of one triangle: positions in the coordinate and normal lists, and its number in the face.
struct JxTessTriangle {
    std::int32_t point[3];
    std::int32_t normal[3];
    std::uint32_t triangle;
};

// Walks the triangles of one face of a Jx3DTessData.
class JxTessDataIterator {
public:
    // Null face or tessellation: JxStrongAssertFailed. Both must outlive the iterator.
    JxTessDataIterator(const JxTessFaceData* face, const Jx3DTessData* tessellation, std::uint16_t style,
                       bool flag);
    JxTessDataIterator(const JxTessDataIterator&) = delete;
    JxTessDataIterator& operator=(const JxTessDataIterator&) = delete;
    virtual ~JxTessDataIterator() {}

    virtual int QueryA() const { return -1; }
    virtual int QueryB() const { return -1; }
    // Texture-coordinate indices per corner (n).
    virtual int QueryC() const { return textureIndexCount; }

    // n entries.
    JxTArray<int> textureIndices;
    std::int32_t textureIndexCount = 0;

    // The kernel's own state.
    const JxTessFaceData* face = nullptr;
    const Jx3DTessData* tessellation = nullptr;
    std::uint16_t style = 0xFFFF;
    bool flag = false;
    std::uint64_t nextTriangle = 0;
};

// Triangles with a normal per corner, over faces of kinds 2 and 512. Other kinds give no triangle.
class JxTessDataIteratorTriangleNormal : public JxTessDataIterator {
public:
    JxTessDataIteratorTriangleNormal(const JxTessFaceData* face_data, const Jx3DTessData* tess_data,
                                     std::uint16_t style_index, bool flag_value)
        : JxTessDataIterator(face_data, tess_data, style_index, flag_value) {
        // Corner colours start after the first colour byte, whose bit 0 says four bytes a corner.
        if (face_data->colors.Count() > 1) {
            colors = face_data->colors.Data() + 1;
            colorByteCount = (face_data->colors[0] & 1) != 0 ? 4 : 3;
        }
        workBuffer.reset(new std::int32_t[3 * std::size_t(textureIndices.Count())]);
    }
    ~JxTessDataIteratorTriangleNormal() override {}

    void SetOption(int value);

    // The next triangle: 0 with out filled, the corners' n texture positions into texture (3n values, corner
    // after corner) and each corner's colour bytes (null without colours or where the face's colour bytes
    // end early); 1 when the face has no more. An index list shorter than the face claims, or a null texture
    // buffer with n > 0, throws JxStrongAssertFailed.
    int Next(JxTessTriangle& out, std::int32_t* texture, const std::uint8_t*& color0,
             const std::uint8_t*& color1, const std::uint8_t*& color2);

    // 3n values, for the caller's texture indices.
    std::unique_ptr<std::int32_t[]> workBuffer;
    const std::uint8_t* colors = nullptr;
    std::int64_t value64 = 0;
    std::uint32_t colorByteCount = 0;
    std::int64_t secondValue64 = 0;

    // The kernel's own state.
    int option = 0;
};

#pragma GCC visibility pop
