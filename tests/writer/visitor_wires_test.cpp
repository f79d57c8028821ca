// The scene's line meshes: polyline words to segments, point colours, the wire's style.
#include "tests/writer/scene_build_support.h"

#include <assimp/mesh.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Hand-built wires go through the visitor, and the resulting meshes are compared with expected
// index pairs, vertices, colours and materials. Most tests call LineMeshOf, which builds into a
// fresh scene kept by the fixture, so a returned mesh lives only until the next call. The style
// test also runs a full Build, because item styles are resolved only during a traversal. Both
// flags below sit in a polyline's header word, above the count of the point words that follow it.
constexpr std::uint32_t kClosed = 1u << 28;
// Adds a segment from the previous polyline's last point to this one's first.
constexpr std::uint32_t kJoins = 1u << 29;

using TSegments = std::vector<std::pair<unsigned, unsigned>>;

// Points 0 .. count-1 along x.
std::vector<float> Points(unsigned count) {
    std::vector<float> coordinates(3 * std::size_t{count}, 0.0f);
    for (unsigned i = 0; i < count; ++i)
        coordinates[3 * std::size_t{i}] = static_cast<float>(i);
    return coordinates;
}

// Keeps face order and the direction of each segment, so a comparison tells {2, 0} from {0, 2}.
TSegments SegmentsOf(const aiMesh& mesh) {
    TSegments segments;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        EXPECT_EQ(mesh.mFaces[f].mNumIndices, 2u);
        segments.emplace_back(mesh.mFaces[f].mIndices[0], mesh.mFaces[f].mIndices[1]);
    }
    return segments;
}

// Compares with a tolerance of a few float steps, since channels come from bytes scaled to 0 .. 1,
// such as 102 / 255 for 0.4.
void ExpectColor(const aiColor4D& actual, const aiColor4D& expected) {
    EXPECT_FLOAT_EQ(actual.r, expected.r);
    EXPECT_FLOAT_EQ(actual.g, expected.g);
    EXPECT_FLOAT_EQ(actual.b, expected.b);
    EXPECT_FLOAT_EQ(actual.a, expected.a);
}

class WireMeshes : public SceneBuildTest {
protected:
    // The line mesh made directly for the wire, outside any traversal; null when none is made.
    const aiMesh* LineMeshOf(const JxCountedPtr<JxBaseTessData>& wire) {
        // Replacing the scene frees the previous one with its meshes, so finish with an earlier
        // result before calling again.
        scene_ = std::make_unique<aiScene>();
        TAssimpVisitorOccurrence& visitor = MakeVisitor(*scene_);
        const std::vector<unsigned> meshes = visitor.BuildLineMesh({}, wire.GetRaw());
        EXPECT_LE(meshes.size(), 1u);
        return meshes.empty() ? nullptr : scene_->mMeshes[meshes[0]];
    }

    std::unique_ptr<aiScene> scene_;
};

TEST_F(WireMeshes, PolylineWordsGiveSegments) {
    struct TCase {
        const char* label;
        unsigned points;
        // Each header is followed by its count of point words, which are offsets into the
        // coordinates: point i starts at 3 * i. The offset is divided by three and rounded down,
        // so 7 names point 2 and 2 names point 0.
        std::vector<std::uint32_t> words;
        TSegments segments;
    };
    // A polyline cut short keeps the segments it has but is not closed: {3 | kClosed, 0, 3} gives
    // 0-1 and no way back from 1 to 0.
    const TCase cases[] = {
        {"no words: one polyline through all", 4, {}, {{0, 1}, {1, 2}, {2, 3}}},
        {"closed", 3, {3 | kClosed, 0, 3, 6}, {{0, 1}, {1, 2}, {2, 0}}},
        {"second joins the first", 4, {2, 0, 3, 2 | kJoins, 6, 9}, {{0, 1}, {1, 2}, {2, 3}}},
        {"separate polylines", 4, {2, 0, 3, 2, 6, 9}, {{0, 1}, {2, 3}}},
        {"a first polyline joins nothing", 3, {2 | kJoins, 3, 6}, {{1, 2}}},
        {"an empty header is followed by a header", 3, {0, 2, 0, 3}, {{0, 1}}},
        {"cut short by the end of the words", 3, {3, 0, 3}, {{0, 1}}},
        {"closed but cut short", 3, {3 | kClosed, 0, 3}, {{0, 1}}},
        {"point words name points by their x offset", 3, {2, 7, 2}, {{2, 0}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        const aiMesh* mesh = LineMeshOf(MakeWire(Points(c.points), c.words));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->mPrimitiveTypes, static_cast<unsigned>(aiPrimitiveType_LINE));
        // Every point becomes a vertex, even one that no segment uses, so point numbers serve
        // directly as vertex indices.
        EXPECT_EQ(mesh->mNumVertices, c.points);
        EXPECT_EQ(mesh->mVertices[c.points - 1], aiVector3D(static_cast<float>(c.points - 1), 0, 0));
        EXPECT_EQ(SegmentsOf(*mesh), c.segments);
        EXPECT_EQ(mesh->mNormals, nullptr);
        EXPECT_EQ(mesh->mColors[0], nullptr);
    }
}

TEST_F(WireMeshes, WiresWithoutSegmentsGiveNoMesh) {
    EXPECT_EQ(LineMeshOf(MakeWire(Points(1))), nullptr);
    EXPECT_EQ(LineMeshOf(MakeWire({0, 0, 0, 1, 0})), nullptr); // one whole point
    // Two empty headers, then two polylines of a single point each: neither list yields a segment.
    EXPECT_EQ(LineMeshOf(MakeWire(Points(3), {0, 0})), nullptr);
    EXPECT_EQ(LineMeshOf(MakeWire(Points(3), {1, 3, 1, 6})), nullptr);
    // Looks at the scene of the latest call only: a wire that gives no mesh leaves no material
    // behind either.
    EXPECT_EQ(scene_->mNumMaterials, 0u);
    // A triangle tessellation is no wire.
    EXPECT_EQ(LineMeshOf(MakeSimpleTriangles(Points(3), {0, 1, 2})), nullptr);
}

TEST_F(WireMeshes, SegmentsWithAnEndThatIsNotFiniteAreLeftOutWithAWarning) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Points 0 .. 5 along x, point 1 with a NaN and point 4 with an infinite coordinate.
    std::vector<float> points = Points(6);
    // Index 4 is the y of point 1 and index 14 the z of point 4. That rules out segments 0-1, 1-2,
    // 3-4 and 4-5, leaving 2-3.
    points[4] = nan;
    points[14] = -inf;
    const aiMesh* mesh = LineMeshOf(MakeWire(points));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(SegmentsOf(*mesh), (TSegments{{2, 3}}));
    // Dropping segments does not renumber the vertices: point 3 is still vertex 3.
    EXPECT_EQ(mesh->mVertices[3], aiVector3D(3, 0, 0));
    // The vertices of points 1 and 4 stay in the mesh, but with finite values in place of the bad
    // ones.
    for (unsigned k = 0; k < mesh->mNumVertices; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(std::isfinite(mesh->mVertices[k].x) && std::isfinite(mesh->mVertices[k].y) &&
                    std::isfinite(mesh->mVertices[k].z));
    }
    // Four segments are lost, yet the wire gives one warning, not one per segment.
    ASSERT_EQ(gRecorded.warnings.size(), 1u);
    EXPECT_NE(gRecorded.warnings[0].find(u"not finite"), std::u16string::npos);
    // No segment with finite ends: no mesh.
    EXPECT_EQ(LineMeshOf(MakeWire({0, 0, 0, nan, 0, 0})), nullptr);
}

TEST_F(WireMeshes, PointWordPastTheCoordinatesThrows) {
    // Three points fill offsets 0 to 8, so 9 is the first one past the end.
    EXPECT_THROW(LineMeshOf(MakeWire(Points(3), {2, 0, 9})), JxStrongAssertFailed);
}

TEST_F(WireMeshes, PointColoursFromFourBytesEach) {
    struct TCase {
        const char* label;
        std::vector<std::uint8_t> bytes;
        bool colours;
        aiColor4D first;
        aiColor4D second;
    };
    // The first byte decides for the whole wire: 51 is odd, so the second point's even 102 still
    // counts as alpha 0.4. With a clear bit both points get alpha 1. Too few bytes for all points
    // drop the colours altogether, not just those of the last point, and the mesh is still made.
    const TCase cases[] = {
        // Alpha, blue, green, red per point; bit 0 of the first byte says whether the alpha counts.
        {"without alpha", {0, 0, 0, 255, 2, 51, 102, 0}, true, {1, 0, 0, 1}, {0, 0.4f, 0.2f, 1}},
        {"with alpha", {51, 0, 0, 255, 102, 0, 255, 0}, true, {1, 0, 0, 0.2f}, {0, 1, 0, 0.4f}},
        {"a byte short", {1, 0, 0, 255, 102, 0, 255}, false, {}, {}},
        {"one byte", {1}, false, {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        const aiMesh* mesh = LineMeshOf(MakeWire(Points(2), {}, c.bytes));
        ASSERT_NE(mesh, nullptr);
        // Stops here on a mismatch, so the colour array is not read when it is null.
        ASSERT_EQ(mesh->mColors[0] != nullptr, c.colours);
        if (c.colours) {
            ExpectColor(mesh->mColors[0][0], c.first);
            ExpectColor(mesh->mColors[0][1], c.second);
        }
    }
}

TEST_F(WireMeshes, MaterialOfTheWiresStyle) {
    // Outside a traversal the cascaded style cannot be read: the default material.
    const aiMesh* mesh = LineMeshOf(MakeWire(Points(2)));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(NameOf(*scene_->mMaterials[mesh->mMaterialIndex]), "Material_default");

    const int material = AddMaterial({});
    JxCountedPtr<JxPartDefinition> part = AddPart(model_);
    JxCountedPtr<JxPolyWire> coloured = AddWire(part, u"coloured", MakeWire(Points(2)));
    const int color = SetItemColor(*coloured, 0, 1, 0);
    JxCountedPtr<JxPolyWire> styled = AddWire(part, u"styled", MakeWire(Points(2)));
    // The style carries an alpha of 128, which would show up as an opacity if wires took it over.
    SetGraphics(*styled, AddMaterialStyle(material, 128), kJxGraphicsShown);
    std::unique_ptr<aiScene> scene = Build();
    // Meshes come in the order the wires were added to the part, so 0 is the coloured wire and 1
    // the styled one.
    ASSERT_EQ(scene->mNumMeshes, 2u);
    EXPECT_EQ(NameOf(MaterialOf(*scene, 0)), "Color_" + std::to_string(color));
    EXPECT_EQ(NameOf(MaterialOf(*scene, 1)), "Material_" + std::to_string(material));
    // Wires are opaque whatever their style says.
    EXPECT_FALSE(HasProperty(MaterialOf(*scene, 1), AI_MATKEY_OPACITY));
    EXPECT_EQ(report_.calls, (std::vector<std::string>{"ItemStart 5 1 -1", "ItemConverted 5 5 1 -1",
                                                       "ItemStart 5 1 -1", "ItemConverted 5 5 1 -1"}));
}

} // namespace
