// Tests of the kernel's tessellation classes: defaults, face copies, parameters and the triangle iterator.
#include "kernel_test_support.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

using TessellationTest = KernelTest;

// Appends to what the array already holds. Callers name T when they pass plain integer literals,
// because the list alone would deduce int and clash with the array's element type.
template <class T>
void Fill(JxTArray<T>& array, std::initializer_list<T> values) {
    for (T value : values)
        array.Add(value);
}

TEST_F(TessellationTest, NewTessellationsStartEmpty) {
    JxCountedPtr<Jx3DTessData> tess(new Jx3DTessData());
    EXPECT_EQ(tess->coordinates.Count() + tess->normals.Count() + tess->textureCoordinates.Count(), 0u);
    EXPECT_EQ(tess->firstIndices.Count() + tess->triangleIndices.Count() + tess->faces.Count(), 0u);
    EXPECT_EQ(tess->flags, 0);
    EXPECT_EQ(tess->value16, 0);
    // The one number here that starts at -1 and not at 0.
    EXPECT_EQ(tess->value, -1.0f);
    EXPECT_EQ(tess->GetFaceData(0), nullptr);

    JxCountedPtr<Jx3DWireTessData> wire(new Jx3DWireTessData());
    EXPECT_EQ(wire->coordinates.Count() + wire->wireIndices.Count() + wire->colors.Count(), 0u);
    EXPECT_EQ(wire->GetFaceData(0), nullptr);
}

TEST_F(TessellationTest, GetFaceDataGivesTheFaceOrNull) {
    Jx3DTessData tess;
    tess.faces.Add(JxTessFaceData());
    tess.faces[0].kind = kJxFaceKindTriangles;
    EXPECT_EQ(tess.GetFaceData(0), &tess.faces[0]);
    EXPECT_EQ(tess.GetFaceData(1), nullptr);
    // The largest index guards the range check against wrapping: a test written as index + 1 <=
    // count would turn it into 0 and let it pass.
    EXPECT_EQ(tess.GetFaceData(0xFFFFFFFFu), nullptr);
    const JxBaseTessData& base = tess;
    // The qualified name switches off virtual dispatch, so the base's own version runs: it gives
    // null even for index 0, which the derived class finds.
    EXPECT_EQ(base.JxBaseTessData::GetFaceData(0), nullptr);
}

// Assignment treats each array by what the target already has: a block that is large enough is
// reused, one that is too small is replaced by one of exactly the source's count, and a source
// without a block leaves the target without one. Plain fields are copied, except kept, which stays
// the target's own.
TEST_F(TessellationTest, FaceAssignmentReusesFittingBlocksAndKeepsItsFourBytes) {
    JxTessFaceData source;
    Fill<std::uint16_t>(source.styles, {1, 2});
    Fill<std::uint8_t>(source.colors, {1, 2, 3, 4, 5, 6, 7});
    Fill<std::uint32_t>(source.triangleCounts, {4});
    source.kind = kJxFaceKindTexturedTriangles;
    source.start = 18;
    source.value32 = 5;
    source.values[2] = 8;
    source.groupValue = 1;
    source.textureCoordinateCount = 1;
    source.kept[0] = 0xAA;
    source.flag = 1;

    JxTessFaceData target;
    // Room for 10 against 2 styles needed, so this block has to survive; the 3 colours below are
    // too few for the source's 7.
    target.styles.SetCapacity(10);
    target.colors.SetCapacity(3);
    // Differs from the source's 0xAA, so a copy of this field would show.
    target.kept[0] = 0x55;
    const std::uint16_t* styles_block = target.styles.Data();
    target = source;
    EXPECT_EQ(target.styles.Data(), styles_block); // fits: kept
    EXPECT_EQ(target.styles.Count(), 2u);
    EXPECT_EQ(target.colors.Capacity(), 7u); // longer: exactly the source's count
    EXPECT_EQ(target.colors[6], 7);
    EXPECT_EQ(target.secondStyles.Data(), nullptr); // source without block
    EXPECT_EQ(target.triangleCounts[0], 4u);
    EXPECT_EQ(target.kind, kJxFaceKindTexturedTriangles);
    EXPECT_EQ(target.start, 18u);
    EXPECT_EQ(target.value32, 5u);
    EXPECT_EQ(target.values[2], 8u);
    EXPECT_EQ(target.groupValue, 1);
    EXPECT_EQ(target.textureCoordinateCount, 1);
    EXPECT_EQ(target.flag, 1);
    EXPECT_EQ(target.kept[0], 0x55);
    // Self-assignment must not clear the arrays before it reads them.
    target = target;
    EXPECT_EQ(target.styles.Count(), 2u);
}

TEST_F(TessellationTest, CountVerticesCountsTriangleKindsOnly) {
    JxTessFaceData face;
    Fill<std::uint32_t>(face.triangleCounts, {2, 3});
    // Counts 2 and 3 make 5 triangles of 3 corners, so 15 vertices for kinds 2 and 512; kind 4
    // gives 0 although the counts are the same.
    for (auto [kind, expected] :
         std::vector<std::pair<std::uint16_t, std::uint64_t>>{{2, 15}, {512, 15}, {4, 0}}) {
        face.kind = kind;
        EXPECT_EQ(face.CountVertices(), expected) << kind;
    }
}

TEST_F(TessellationTest, TessellationParametersStartWithTheirDefaults) {
    JxTessParameters parameters;
    EXPECT_EQ(parameters.chordHeightRatio, 1000.0);
    EXPECT_EQ(parameters.chordHeight, 0.0);
    EXPECT_EQ(parameters.toleranceAngle, 30.0);
    EXPECT_EQ(parameters.minimalTriangleAngle, 0.0);
    EXPECT_EQ(parameters.maximalEdgeLength, 0.0);
    EXPECT_EQ(parameters.flags, 0u);
    EXPECT_EQ(parameters.option, 0);

    JxTessParametersBase writer;
    writer.chordHeight = 0.5;
    writer.maximalEdgeLength = 7.0;
    writer.flags = kJxTessControlledPrecision | kJxTessUseHeight;
    // The cast picks the base's assignment, so only the base part of parameters is replaced.
    static_cast<JxTessParametersBase&>(parameters) = writer;
    EXPECT_EQ(parameters.chordHeight, 0.5);
    EXPECT_EQ(parameters.maximalEdgeLength, 7.0);
    // Written as a number, so a changed value of either flag constant is noticed.
    EXPECT_EQ(parameters.flags, 0x240u);
}

// A tessellation of two triangles in one face, laid out as the readers write it.
struct TwoTriangles {
    // Builds the quad 0, 3, 6, 9 as the triangles (0, 3, 6) and (0, 6, 9). Point and normal
    // indices go up in steps of 3 and texture indices in steps of 2. Only index lists are filled,
    // because the iterator tests compare indices and never look at coordinates. Iterators get
    // pointers to both members, so the model has to stay alive as long as they are used.
    explicit TwoTriangles(std::uint16_t kind) {
        face.kind = kind;
        face.start = 0;
        face.triangleCounts.Add(2);
        if (kind == kJxFaceKindTexturedTriangles) {
            // One texture index per corner makes 3 numbers a corner, so 18 for the two triangles.
            face.textureCoordinateCount = 1;
            // normal, texture, point for each corner
            Fill<std::uint32_t>(tess.triangleIndices, {0, 0, 0, 3, 2, 3, 6, 4, 6, 0, 0, 0, 6, 4, 6, 9, 6, 9});
        } else {
            // Pairs of normal and point: 2 numbers a corner, 12 for the two triangles.
            Fill<std::uint32_t>(tess.triangleIndices, {0, 0, 3, 3, 6, 6, 0, 0, 6, 6, 9, 9});
        }
    }
    Jx3DTessData tess;
    JxTessFaceData face;
};

TEST_F(TessellationTest, IteratorCompletionPointsAtTheCornerColours) {
    struct Case {
        std::vector<std::uint8_t> colors;
        bool has_colors;
        std::uint32_t bytes_per_corner;
    };
    // The first colour byte is a switch and not a colour: 1 means 4 bytes a corner, 0 means 3. An
    // empty array, or one with the switch alone, counts as having no colours.
    for (const Case& c : std::vector<Case>{
             {{}, false, 0}, {{1}, false, 0}, {{1, 9, 9, 9, 9}, true, 4}, {{0, 9, 9, 9}, true, 3}}) {
        TwoTriangles model(kJxFaceKindTexturedTriangles);
        for (std::uint8_t byte : c.colors)
            model.face.colors.Add(byte);
        JxTessDataIteratorTriangleNormal it(&model.face, &model.tess, 0xFFFF, false);
        // Colours begin behind the switch byte, hence the + 1.
        EXPECT_EQ(it.colors, c.has_colors ? model.face.colors.Data() + 1 : nullptr);
        EXPECT_EQ(it.colorByteCount, c.bytes_per_corner);
        EXPECT_EQ(it.value64, 0);
        EXPECT_EQ(it.secondValue64, 0);
        EXPECT_EQ(it.QueryA(), -1);
        EXPECT_EQ(it.QueryB(), -1);
        // Follows the face's texture coordinate count: 1 here, 0 for the plain face below.
        EXPECT_EQ(it.QueryC(), 1);
        EXPECT_EQ(it.textureIndices.Count(), 1u);
        EXPECT_NE(it.workBuffer, nullptr);
        it.SetOption(1);
        EXPECT_EQ(it.option, 1);
    }
    TwoTriangles plain(kJxFaceKindTriangles);
    JxTessDataIteratorTriangleNormal it(&plain.face, &plain.tess, 0xFFFF, false);
    EXPECT_EQ(it.QueryC(), 0);
    // Both pointers are checked in the constructor, before any call of Next.
    EXPECT_THROW(JxTessDataIteratorTriangleNormal(nullptr, &plain.tess, 0, false), JxStrongAssertFailed);
    EXPECT_THROW(JxTessDataIteratorTriangleNormal(&plain.face, nullptr, 0, false), JxStrongAssertFailed);
}

// Next returns 0 when it has filled in a triangle and 1 when none is left. A face without texture
// coordinates takes a null texture buffer, and without colours the three colour pointers come back
// null.
TEST_F(TessellationTest, NextWalksTheTrianglesOfKindTwo) {
    TwoTriangles model(kJxFaceKindTriangles);
    JxTessDataIteratorTriangleNormal it(&model.face, &model.tess, 0xFFFF, false);
    JxTessTriangle t{};
    const std::uint8_t* c[3];
    ASSERT_EQ(it.Next(t, nullptr, c[0], c[1], c[2]), 0);
    EXPECT_EQ(t.normal[0], 0);
    EXPECT_EQ(t.point[1], 3);
    EXPECT_EQ(t.point[2], 6);
    EXPECT_EQ(t.triangle, 0u);
    EXPECT_EQ(c[0], nullptr);
    ASSERT_EQ(it.Next(t, nullptr, c[0], c[1], c[2]), 0);
    EXPECT_EQ(t.point[0], 0);
    EXPECT_EQ(t.normal[1], 6);
    EXPECT_EQ(t.point[2], 9);
    EXPECT_EQ(t.triangle, 1u);
    EXPECT_EQ(it.Next(t, nullptr, c[0], c[1], c[2]), 1);
    // Asked again on purpose: the end has to hold on repeated calls.
    EXPECT_EQ(it.Next(t, nullptr, c[0], c[1], c[2]), 1);
}

TEST_F(TessellationTest, NextGivesTextureIndicesAndOnlyColoursThatLieInside) {
    TwoTriangles model(kJxFaceKindTexturedTriangles);
    // Three bytes a corner: the first triangle complete, the second one's first corner only.
    model.face.colors.Add(0);
    // Behind the switch byte 0 lie 13 bytes: 4 corners of 3 bytes and one byte over. The corners
    // of the first triangle start at offsets 1, 4 and 7, and the second triangle's first corner at
    // 10. Its next corner would need offsets 13 to 15, but the array ends at 13, so that corner
    // and the last one get null.
    for (std::uint8_t i = 0; i < 13; ++i)
        model.face.colors.Add(i);
    JxTessDataIteratorTriangleNormal it(&model.face, &model.tess, 0xFFFF, false);
    JxTessTriangle t{};
    const std::uint8_t* c[3];
    // The buffer belongs to the iterator; Next writes one texture index per corner into it.
    std::int32_t* texture = it.workBuffer.get();
    ASSERT_EQ(it.Next(t, texture, c[0], c[1], c[2]), 0);
    EXPECT_EQ(texture[0], 0);
    EXPECT_EQ(texture[1], 2);
    EXPECT_EQ(texture[2], 4);
    EXPECT_EQ(t.point[2], 6);
    EXPECT_EQ(c[0], model.face.colors.Data() + 1);
    EXPECT_EQ(c[2], model.face.colors.Data() + 7);
    ASSERT_EQ(it.Next(t, texture, c[0], c[1], c[2]), 0);
    EXPECT_EQ(texture[2], 6);
    EXPECT_EQ(t.point[2], 9);
    EXPECT_EQ(c[0], model.face.colors.Data() + 10);
    EXPECT_EQ(c[1], nullptr);
    EXPECT_EQ(c[2], nullptr);
    EXPECT_EQ(it.Next(t, texture, c[0], c[1], c[2]), 1);

    // A new iterator, since the first has reached its end. For a textured face the buffer is
    // required, unlike for the plain kind.
    JxTessDataIteratorTriangleNormal no_buffer(&model.face, &model.tess, 0xFFFF, false);
    EXPECT_THROW(no_buffer.Next(t, nullptr, c[0], c[1], c[2]), JxStrongAssertFailed);
}

// The counts 2 and 1 claim 3 triangles, which need 18 indices, but the list holds 12. The first
// two triangles are still delivered, and only the third call throws.
TEST_F(TessellationTest, NextRunsOverEveryTriangleCountAndChecksTheIndexList) {
    TwoTriangles model(kJxFaceKindTriangles);
    model.face.triangleCounts.Add(1); // claims a third triangle the index list does not hold
    JxTessDataIteratorTriangleNormal it(&model.face, &model.tess, 0xFFFF, false);
    JxTessTriangle t{};
    const std::uint8_t* c[3];
    EXPECT_EQ(it.Next(t, nullptr, c[0], c[1], c[2]), 0);
    EXPECT_EQ(it.Next(t, nullptr, c[0], c[1], c[2]), 0);
    EXPECT_THROW(it.Next(t, nullptr, c[0], c[1], c[2]), JxStrongAssertFailed);

    // This 0 and the five numbers after it supply the 6 missing indices of the third triangle.
    model.tess.triangleIndices.Add(0);
    for (std::uint32_t i = 0; i < 5; ++i)
        model.tess.triangleIndices.Add(i);
    JxTessDataIteratorTriangleNormal again(&model.face, &model.tess, 0xFFFF, false);
    // Triangle numbers run on over the entries of triangleCounts: the one triangle of the second
    // entry is number 2, not 0.
    for (std::uint32_t expected = 0; expected < 3; ++expected) {
        ASSERT_EQ(again.Next(t, nullptr, c[0], c[1], c[2]), 0);
        EXPECT_EQ(t.triangle, expected);
    }

    // The counts and indices stay as they were, so the kind alone makes the first call report the
    // end.
    model.face.kind = 4; // not a triangle kind: no triangle
    JxTessDataIteratorTriangleNormal other(&model.face, &model.tess, 0xFFFF, false);
    EXPECT_EQ(other.Next(t, nullptr, c[0], c[1], c[2]), 1);
}

} // namespace
