// Assimp meshes to triangle models, wires and point sets: layouts, colours, names and refusals.
#include "reader/mesh_convert.h"

#include "tests/reader/reader_kernel_fixture.h"
#include "tests/support/ai_scene_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

template <class T>
std::vector<T> ToVector(const JxTArray<T>& list) {
    // Takes Count() elements, not Capacity(), so reserved but unused room never shows up in a
    // comparison.
    return std::vector<T>(list.Data(), list.Data() + list.Count());
}

const std::vector<aiVector3D> kQuad = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};

// Two triangles over four vertices, with normals and a material.
std::unique_ptr<aiMesh> MakeQuad(bool textured) {
    // The two faces share the edge between vertices 1 and 2, so four vertices serve six corners.
    // This lets the index lists show that vertices are shared and not copied for each corner.
    auto mesh = MakeAiMesh(aiPrimitiveType_TRIANGLE, kQuad, {{0, 1, 2}, {2, 1, 3}});
    SetAiNormals(*mesh, std::vector<aiVector3D>(4, aiVector3D(0, 0, 1)));
    if (textured)
        SetAiUvs(*mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    mesh->mName.Set("quad");
    return mesh;
}

// Throws on a missing or different tessellation, which googletest reports as a failure of the
// running test. The reference stays valid only while the item keeps its tessellation.
const Jx3DTessData& TriangleTessellation(const JxCountedPtr<JxRepresentationItem>& item) {
    auto* tessellation = dynamic_cast<Jx3DTessData*>(item->GetTessellation());
    if (tessellation == nullptr)
        throw std::runtime_error("no triangle tessellation");
    return *tessellation;
}

// Rows of the tables below print and name their cases by their name.
template <class Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

// One quad and the lists it must give; texturing changes the face kind, the index layout and the
// texture count.
struct TriangleLayoutRow {
    const char* name;
    bool textured;
    std::uint16_t kind;
    std::vector<std::uint32_t> indices;
    std::uint16_t texture_count;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the row type's
// namespace; without it a failure would print the row as raw bytes.
void PrintTo(const TriangleLayoutRow& row, std::ostream* out) {
    *out << row.name;
}

class TriangleLayout : public ReaderKernelTest, public ::testing::WithParamInterface<TriangleLayoutRow> {};

TEST_P(TriangleLayout, FillsOneFaceGroupWithExactLists) {
    const TriangleLayoutRow& row = GetParam();
    auto mesh = MakeQuad(row.textured);
    JxCountedPtr<JxRepresentationItem> item;
    // The mesh's material index is 0 by default, so the one entry of the style table, 7, becomes
    // the group's style below.
    ASSERT_EQ(ConvertTriangleMesh(*mesh, {7}, item), 0);
    auto* model = dynamic_cast<JxPolyBrepModel*>(item.Get());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetKind(), 1000030);

    const Jx3DTessData& tessellation = TriangleTessellation(item);
    EXPECT_EQ(ToVector(tessellation.triangleIndices), row.indices);
    EXPECT_EQ(tessellation.firstIndices.Count(), 0u);
    // Capacity equal to the count shows that the list was sized once for its content: 4 vertices *
    // 3 floats = 12.
    EXPECT_EQ(tessellation.coordinates.Capacity(), 12u);
    EXPECT_EQ(tessellation.coordinates.Count(), 12u);
    EXPECT_EQ(tessellation.normals.Capacity(), 12u);
    // Two floats per vertex, 4 * 2 = 8; the third part of Assimp's texture coordinate is dropped.
    EXPECT_EQ(tessellation.textureCoordinates.Capacity(), row.textured ? 8u : 0u);
    if (row.textured) {
        EXPECT_EQ(ToVector(tessellation.textureCoordinates), (std::vector<float>{0, 0, 1, 0, 0, 1, 1, 1}));
    }
    EXPECT_EQ(tessellation.value, 30.0f);
    EXPECT_EQ(tessellation.value16 & 0xFF, 0);
    EXPECT_EQ(tessellation.flags & 1, 0);

    ASSERT_EQ(tessellation.faces.Count(), 1u);
    EXPECT_EQ(tessellation.faces.Capacity(), 1u);
    const JxTessFaceData& group = tessellation.faces[0];
    EXPECT_EQ(group.kind, row.kind);
    EXPECT_EQ(group.start, 0u);
    // One entry for the whole group, holding its number of triangles.
    EXPECT_EQ(ToVector(group.triangleCounts), std::vector<std::uint32_t>{2});
    EXPECT_EQ(group.textureCoordinateCount, row.texture_count);
    EXPECT_EQ(group.groupValue, 1);
    EXPECT_EQ(ToVector(group.styles), std::vector<std::uint16_t>{7});
    EXPECT_EQ(group.colors.Count(), 0u);
}

// Indices are offsets into the float lists, not vertex numbers. Vertex 1 of the textured quad
// gives 3, 2, 3, as normals and points take three floats and texture coordinates two. Six corners
// make 6 * 3 = 18 words with texture and 6 * 2 = 12 without.
INSTANTIATE_TEST_SUITE_P(
    MeshConvert, TriangleLayout,
    ::testing::Values(
        // Per corner: normal 3i, texture 2i, point 3i.
        TriangleLayoutRow{"Textured", true, 512, {0, 0, 0, 3, 2, 3, 6, 4, 6, 6, 4, 6, 3, 2, 3, 9, 6, 9}, 1},
        TriangleLayoutRow{"Untextured", false, 2, {0, 0, 3, 3, 6, 6, 6, 6, 3, 3, 9, 9}, 0}),
    RowName<TriangleLayoutRow>);

// Colours by vertex, and the byte block the face group must hold for them.
struct ColorBytesRow {
    const char* name;
    std::vector<aiColor4D> colors;
    std::vector<std::uint8_t> bytes;
};

void PrintTo(const ColorBytesRow& row, std::ostream* out) {
    *out << row.name;
}

class ColorBytes : public ReaderKernelTest, public ::testing::WithParamInterface<ColorBytesRow> {};

TEST_P(ColorBytes, FollowTheCornersWithAFirstByteOfOne) {
    auto mesh = MakeAiMesh(aiPrimitiveType_TRIANGLE, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    SetAiNormals(*mesh, std::vector<aiVector3D>(3, aiVector3D(0, 0, 1)));
    SetAiColors(*mesh, GetParam().colors);
    JxCountedPtr<JxRepresentationItem> item;
    ASSERT_EQ(ConvertTriangleMesh(*mesh, {}, item), 0);
    EXPECT_EQ(ToVector(TriangleTessellation(item).faces[0].colors), GetParam().bytes);
    // The block has the expected length of 1 + 3 corners * 4 bytes = 13, so the warning about
    // incoherent colour data must not appear.
    EXPECT_TRUE(Traces().empty());
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// After the leading 1 come red, green, blue and alpha for each corner, each scaled by 255 and cut:
// 0.5 gives 127 and 0.25 gives 63. In the second row 1.5 and 2 stop at 255, while -0.1 and NaN
// become 0.
INSTANTIATE_TEST_SUITE_P(
    MeshConvert, ColorBytes,
    ::testing::Values(ColorBytesRow{"InRange",
                                    {{1, 0, 0.5f, 1}, {0, 1, 0, 1}, {0, 0, 1, 0.25f}},
                                    {1, 255, 0, 127, 255, 0, 255, 0, 255, 0, 0, 255, 63}},
                      // Out of range and NaN are clamped, never wrapped.
                      ColorBytesRow{"Clamped",
                                    {{1.5f, -0.1f, kNaN, 2}, {1.5f, -0.1f, kNaN, 2}, {1.5f, -0.1f, kNaN, 2}},
                                    {1, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}}),
    RowName<ColorBytesRow>);

using MeshConvert = ReaderKernelTest;

TEST_F(MeshConvert, TriangleMeshWithoutFacesKeepsItsVerticesInAnEmptyGroup) {
    auto mesh = MakeQuad(false);
    // The mesh owns its face array and deletes it in its destructor, so the pointer must be
    // cleared here or the array would be freed twice.
    delete[] mesh->mFaces;
    mesh->mFaces = nullptr;
    mesh->mNumFaces = 0;
    // Colours are set and a style is offered, yet the group must take neither: with no triangles
    // there is no corner to colour and nothing to style.
    SetAiColors(*mesh, std::vector<aiColor4D>(4, aiColor4D(1, 1, 1, 1)));
    JxCountedPtr<JxRepresentationItem> item;
    ASSERT_EQ(ConvertTriangleMesh(*mesh, {3}, item), 0);
    const Jx3DTessData& tessellation = TriangleTessellation(item);
    EXPECT_EQ(tessellation.coordinates.Count(), 12u);
    EXPECT_EQ(tessellation.triangleIndices.Count(), 0u);
    ASSERT_EQ(tessellation.faces.Count(), 1u);
    const JxTessFaceData& group = tessellation.faces[0];
    // The count entry is still written, as 0, so the group has a triangle count even when empty.
    EXPECT_EQ(ToVector(group.triangleCounts), std::vector<std::uint32_t>{0});
    EXPECT_EQ(group.styles.Count(), 0u);
    EXPECT_EQ(group.colors.Count(), 0u);
}

TEST_F(MeshConvert, StyleIndexOutsideTheTableGivesNoStyle) {
    auto mesh = MakeQuad(false);
    // An empty table, an index one past the end, an entry of -1.
    struct Case {
        std::vector<std::int32_t> table;
        unsigned material;
    };
    for (const Case& c : {Case{{}, 0}, Case{{4}, 1}, Case{{-1}, 0}}) {
        mesh->mMaterialIndex = c.material;
        JxCountedPtr<JxRepresentationItem> item;
        // A missing style is no error: the conversion succeeds and only the style list stays
        // empty.
        ASSERT_EQ(ConvertTriangleMesh(*mesh, c.table, item), 0);
        EXPECT_EQ(TriangleTessellation(item).faces[0].styles.Count(), 0u);
    }
}

TEST_F(MeshConvert, MismatchedColorBytesAreTracedAndStoredAsGiven) {
    // CloseFaceGroup is called directly, with the running state a conversion would hand it, to
    // give it a colour block of the wrong length.
    Jx3DTessData tessellation;
    std::uint32_t triangles = 2;
    std::uint32_t start = 0;
    std::int32_t style = 9;
    JxTArray<std::uint8_t> colors;
    for (std::uint8_t byte : {1, 10, 20, 30, 40})
        colors.Add(byte);

    EXPECT_EQ(CloseFaceGroup(tessellation, triangles, start, kJxFaceKindTriangles, style, colors), 0);
    ASSERT_EQ(Traces().size(), 1u);
    // Two triangles need 1 + 2 * 3 corners * 4 bytes = 25 bytes, but only 5 were given.
    EXPECT_EQ(Traces()[0], u"Warning, incoherent VertexColor datas 5 instead 25\n");
    const JxTessFaceData& group = tessellation.faces[0];
    EXPECT_EQ(ToVector(group.colors), (std::vector<std::uint8_t>{1, 10, 20, 30, 40}));
    EXPECT_EQ(ToVector(group.styles), std::vector<std::uint16_t>{9});
    // The running state starts over after the group; the colour block stays for reuse.
    EXPECT_EQ(triangles, 0u);
    // The start moves past the closed group: 2 triangles * 3 corners * 2 indices, a normal and a
    // point, make 12 words. That is where the next group would begin.
    EXPECT_EQ(start, 12u);
    // -1 stands for no style, as in the style table, so a later group does not inherit 9.
    EXPECT_EQ(style, -1);
    EXPECT_EQ(colors.Count(), 0u);
    EXPECT_NE(colors.Capacity(), 0u);
}

TEST_F(MeshConvert, LineMeshGivesWireWords) {
    auto mesh = MakeAiMesh(aiPrimitiveType_LINE, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1}, {1, 2}});
    JxCountedPtr<JxRepresentationItem> item;
    ASSERT_EQ(ConvertLineMesh(*mesh, nullptr, 0, item), 0);
    ASSERT_NE(dynamic_cast<JxPolyWire*>(item.Get()), nullptr);
    auto* wire = dynamic_cast<Jx3DWireTessData*>(item->GetTessellation());
    ASSERT_NE(wire, nullptr);
    // Each edge is written as its own run: the number of points, then their offsets into the
    // coordinates, three times the vertex number. The edge from 1 to 2 becomes 2, 3, 6; edges that
    // share a vertex are not joined.
    EXPECT_EQ(ToVector(wire->wireIndices), (std::vector<std::uint32_t>{2, 0, 3, 2, 3, 6}));
    EXPECT_EQ(wire->coordinates.Capacity(), 9u);
    EXPECT_EQ(ToVector(wire->coordinates), (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0}));
    EXPECT_EQ(wire->colors.Count(), 0u);
}

TEST_F(MeshConvert, PointMeshTakesEachFacesFirstVertexAsDoubles) {
    // Vertex 4 is named twice and vertices 0, 2 and 3 not at all. The result must follow the
    // faces, keeping the repeat and leaving out unnamed vertices.
    auto mesh = MakeAiMesh(aiPrimitiveType_POINT,
                           {{0, 0, 0}, {1.5f, 2, 3}, {0, 0, 0}, {0, 0, 0}, {4, 5, 6.25f}}, {{4}, {4}, {1}});
    mesh->mName.Set("cloud");
    JxCountedPtr<JxRepresentationItem> item;
    ASSERT_EQ(ConvertPointMesh(*mesh, nullptr, 0, item), 0);
    auto* point_set = dynamic_cast<JxPointSet*>(item.Get());
    ASSERT_NE(point_set, nullptr);
    std::vector<std::vector<double>> points;
    for (std::uint32_t i = 0; i < point_set->points.Count(); ++i)
        points.push_back({point_set->points[i][0], point_set->points[i][1], point_set->points[i][2]});
    // Exact comparison works because these values, such as 6.25, have an exact float form and
    // widen to double unchanged.
    EXPECT_EQ(points, (std::vector<std::vector<double>>{{4, 5, 6.25}, {4, 5, 6.25}, {1.5, 2, 3}}));
    EXPECT_EQ(std::u16string(item->GetName()), u"cloud");
}

// A converter of point or line meshes, with the scene's material array.
using MaterialConverter = std::function<int(const aiMesh&, const aiMaterial* const*, unsigned,
                                            JxCountedPtr<JxRepresentationItem>&)>;

// One kind of mesh with faces that fit two vertices, and the converter to test. The same test body
// can then check lines and points.
struct ItemColorRow {
    const char* name;
    unsigned kind;
    std::vector<std::vector<unsigned>> faces;
    MaterialConverter convert;
};

void PrintTo(const ItemColorRow& row, std::ostream* out) {
    *out << row.name;
}

class ItemColor : public ReaderKernelTest, public ::testing::WithParamInterface<ItemColorRow> {};

TEST_P(ItemColor, IsTheClampedDiffuseOfTheMaterial) {
    auto mesh = MakeAiMesh(GetParam().kind, {{0, 0, 0}, {1, 0, 0}}, GetParam().faces);
    // Index 1 selects the coloured material; a converter that always took the first would find no
    // diffuse colour.
    mesh->mMaterialIndex = 1;
    auto plain = std::make_unique<aiMaterial>();
    auto colored = MakeAiDiffuseMaterial(aiColor4D(1.2f, -0.1f, 0.5f, 0.3f));
    const aiMaterial* materials[2] = {plain.get(), colored.get()};

    JxCountedPtr<JxRepresentationItem> item;
    ASSERT_EQ(GetParam().convert(*mesh, materials, 2, item), 0);
    // Has to stop the test, since a negative index must not reach ColorAt.
    ASSERT_GE(item->colorIndex, 0);
    // 1.2 and -0.1 are clamped to 1 and 0, and the alpha of 0.3 is not part of the stored colour.
    EXPECT_EQ(ColorAt(item->colorIndex), (std::vector<float>{1, 0, 0.5f}));
    EXPECT_TRUE(item->colorFlags[0]);
    EXPECT_TRUE(item->colorFlags[1]);

    // No material array, a material index past it, a material without a diffuse colour: no colour.
    for (auto [array, count, index] :
         {std::tuple<const aiMaterial* const*, unsigned, unsigned>{nullptr, 0, 1},
          {materials, 1, 1},
          {materials, 2, 0}}) {
        // The second case passes a count of 1 although the array holds two materials, so index 1
        // must be judged by the count. The third picks the material without a diffuse colour.
        mesh->mMaterialIndex = index;
        JxCountedPtr<JxRepresentationItem> plain_item;
        ASSERT_EQ(GetParam().convert(*mesh, array, count, plain_item), 0);
        EXPECT_EQ(plain_item->colorIndex, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    MeshConvert, ItemColor,
    ::testing::Values(ItemColorRow{"Line", aiPrimitiveType_LINE, {{0, 1}}, ConvertLineMesh},
                      ItemColorRow{"Point", aiPrimitiveType_POINT, {{0}, {1}}, ConvertPointMesh}),
    RowName<ItemColorRow>);

// Every converter on one mesh, as the part conversion picks it.
int ConvertAny(const aiMesh& mesh, JxCountedPtr<JxRepresentationItem>& item) {
    // The field is a set of bits and the cases compare the whole value, so a mesh with mixed kinds
    // would go to the triangle converter.
    switch (mesh.mPrimitiveTypes) {
    case aiPrimitiveType_POINT:
        return ConvertPointMesh(mesh, nullptr, 0, item);
    case aiPrimitiveType_LINE:
        return ConvertLineMesh(mesh, nullptr, 0, item);
    default:
        return ConvertTriangleMesh(mesh, {}, item);
    }
}

// Holds a function that makes the mesh, not the mesh itself, because googletest copies its
// parameters and a unique_ptr cannot be copied.
struct RefusalRow {
    const char* name;
    std::function<std::unique_ptr<aiMesh>()> make;
};

void PrintTo(const RefusalRow& row, std::ostream* out) {
    *out << row.name;
}

class Refusal : public ReaderKernelTest, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(Refusal, MakesNothingAndLeavesTheOutItem) {
    auto mesh = GetParam().make();
    // Filling the out item beforehand shows that a refusal neither replaces nor clears it. The
    // object count is taken after this allocation, so any later difference comes from the
    // conversion.
    JxCountedPtr<JxRepresentationItem> sentinel(new JxPolyWire());
    JxCountedPtr<JxRepresentationItem> item = sentinel;
    std::int64_t objects = JxKernelLiveObjects();
    EXPECT_EQ(ConvertAny(*mesh, item), -1);
    EXPECT_EQ(item, sentinel);
    EXPECT_EQ(JxKernelLiveObjects(), objects);
    // Stays 0 even for the mesh whose first face is good and second is bad, so the faces must be
    // checked before progress moves.
    EXPECT_EQ(gProgressPosition, 0u);
}

std::unique_ptr<aiMesh> WithNormals(std::unique_ptr<aiMesh> mesh) {
    // One normal per vertex, so that a mesh with a bad face is refused for that face and not for
    // missing normals.
    SetAiNormals(*mesh, std::vector<aiVector3D>(mesh->mNumVertices, aiVector3D(0, 0, 1)));
    return mesh;
}

// Three vertices, so 3 is the first index past the end.
const std::vector<aiVector3D> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

// The bad input is either a missing list (vertices or normals) or a face with too few indices or
// one past the vertices. ConvertAny picks the converter from the mesh, so the rows need not name
// it.
INSTANTIATE_TEST_SUITE_P(
    MeshConvert, Refusal,
    ::testing::Values(
        RefusalRow{"TrianglesWithoutVertices",
                   [] {
                       return MakeAiMesh(aiPrimitiveType_TRIANGLE, {}, {{0, 1, 2}});
                   }},
        RefusalRow{"LinesWithoutVertices",
                   [] {
                       return MakeAiMesh(aiPrimitiveType_LINE, {}, {{0, 1}});
                   }},
        RefusalRow{"PointsWithoutVertices", [] { return MakeAiMesh(aiPrimitiveType_POINT, {}, {{0}}); }},
        RefusalRow{"TrianglesWithoutNormals",
                   [] {
                       return MakeAiMesh(aiPrimitiveType_TRIANGLE, kTriangle, {{0, 1, 2}});
                   }},
        RefusalRow{
            "TriangleFaceOfTwoIndices",
            [] {
                // The bad face comes second, so checking only the first would let this mesh
                // through.
                return WithNormals(MakeAiMesh(aiPrimitiveType_TRIANGLE, kTriangle, {{0, 1, 2}, {0, 1}}));
            }},
        RefusalRow{"TriangleFacePastTheVertices",
                   [] {
                       return WithNormals(MakeAiMesh(aiPrimitiveType_TRIANGLE, kTriangle, {{0, 1, 3}}));
                   }},
        RefusalRow{"LineFaceOfOneIndex", [] { return MakeAiMesh(aiPrimitiveType_LINE, kTriangle, {{0}}); }},
        RefusalRow{"LineFacePastTheVertices",
                   [] {
                       // The first edge is good and the second starts in range but ends past it,
                       // so both ends of every edge have to be checked.
                       return MakeAiMesh(aiPrimitiveType_LINE, kTriangle, {{0, 1}, {2, 3}});
                   }},
        RefusalRow{"PointFaceWithoutIndex",
                   [] { return MakeAiMesh(aiPrimitiveType_POINT, kTriangle, {{}}); }},
        RefusalRow{"PointFacePastTheVertices",
                   [] { return MakeAiMesh(aiPrimitiveType_POINT, kTriangle, {{3}}); }}),
    RowName<RefusalRow>);

TEST_F(MeshConvert, RefusedTessellationFreesItemAndTessellation) {
    auto triangles = WithNormals(MakeAiMesh(aiPrimitiveType_TRIANGLE, kTriangle, {{0, 1, 2}}));
    auto lines = MakeAiMesh(aiPrimitiveType_LINE, kTriangle, {{0, 1}});
    // Point meshes are left out: their points are read from the JxPointSet itself, as
    // PointMeshTakesEachFacesFirstVertexAsDoubles does, and not from a tessellation.
    for (const aiMesh* mesh : {triangles.get(), lines.get()}) {
        // Both counts are taken anew for each mesh and before the failure is set up, so what one
        // conversion leaves behind cannot hide in the next one's baseline.
        std::int64_t objects = JxKernelLiveObjects();
        std::int64_t blocks = JxKernelLiveBlocks();
        // The failure strikes when the finished tessellation is handed to the item. Both exist by
        // then, so the converter has to release both.
        JxKernelFailNext(JxKernelFault::SetTessellation, 1);
        JxCountedPtr<JxRepresentationItem> item;
        EXPECT_EQ(ConvertAny(*mesh, item), -1);
        EXPECT_TRUE(item.IsNull());
        EXPECT_EQ(JxKernelLiveObjects(), objects);
        EXPECT_EQ(JxKernelLiveBlocks(), blocks);
    }
}

TEST_F(MeshConvert, ProgressStepsOncePerTriangleFaceOnly) {
    auto triangles =
        WithNormals(MakeAiMesh(aiPrimitiveType_TRIANGLE, kQuad, {{0, 1, 2}, {2, 1, 3}, {0, 2, 3}}));
    auto lines = MakeAiMesh(aiPrimitiveType_LINE, kQuad, {{0, 1}, {1, 2}});
    auto points = MakeAiMesh(aiPrimitiveType_POINT, kQuad, {{0}, {1}, {2}, {3}});
    for (const aiMesh* mesh : {triangles.get(), lines.get(), points.get()}) {
        JxCountedPtr<JxRepresentationItem> item;
        ASSERT_EQ(ConvertAny(*mesh, item), 0);
    }
    // The position adds up over all three conversions: three triangle faces give 3, and the two
    // edges and four points add nothing.
    EXPECT_EQ(gProgressPosition, 3u);
}

} // namespace
