// The scene's triangle meshes: shared vertices, degenerate triangles, buckets, alpha, colours, UV channels
// and their transformations.
#include "tests/writer/scene_build_support.h"
#include "writer/mesh_buckets.h"

#include <assimp/mesh.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

// Checks how the faces of a poly-B-rep become triangle meshes: which corners share a vertex, which
// faces share a mesh, and which alpha, colours and texture positions they carry. Most tests send
// faces through a whole scene build and read the resulting aiMesh. Others drive TFaceVertexNumbers
// directly, the numbering of a face's corners by point, normal, style and texture indices. Items
// collect in model_, so a test that builds again for a new case first puts in a fresh model.
// Styles, colours and pictures sit in global tables and stay usable across those models.
class TriangleMeshes : public SceneBuildTest {
protected:
    // The scene of one poly-B-rep item holding the faces.
    std::unique_ptr<aiScene> BuildFaces(const std::vector<TFace>& faces, const TSceneOptions& options = {},
                                        const std::vector<float>& uvs = kSquareUvs) {
        // Each call adds one more item to the current model_. A second call without a new model
        // would build the earlier faces again next to the new ones.
        AddPolyBrep(AddPart(model_), u"item", MakeFaces(kSquarePoints, faces, uvs));
        return Build(options);
    }
};

aiVector3D PointOf(unsigned point) {
    // The coordinates are one flat list of x, y, z, so point 2 starts at float 6.
    return aiVector3D(kSquarePoints[3 * point], kSquarePoints[3 * point + 1], kSquarePoints[3 * point + 2]);
}

// The points of the mesh's faces in order, as point numbers of the square.
std::vector<unsigned> CornerPoints(const aiMesh& mesh) {
    std::vector<unsigned> points;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        for (unsigned k = 0; k < mesh.mFaces[f].mNumIndices; ++k) {
            const aiVector3D& vertex = mesh.mVertices[mesh.mFaces[f].mIndices[k]];
            // A vertex is traced back to its point by exact position, so the tests do not depend
            // on how the mesh orders its vertices. 99 remains if the position is none of the
            // square's four points.
            unsigned found = 99;
            for (unsigned p = 0; p < 4; ++p) {
                if (vertex == PointOf(p))
                    found = p;
            }
            points.push_back(found);
        }
    }
    return points;
}

TEST_F(TriangleMeshes, CornersShareVerticesWithinAFaceOnly) {
    struct TCase {
        const char* label;
        std::vector<TFace> faces;
        unsigned vertices;
        std::vector<unsigned> corners;
    };
    // In the first case six corners need four vertices, because points 0 and 2 are used twice
    // within one face. In the second the same two points lie in different faces, so nothing is
    // shared and 3 + 3 = 6 remain. In the third the triangle 1, 3, 1 repeats a point. It is
    // dropped before its corners are numbered, so point 3 gets no vertex.
    const TCase cases[] = {
        {"one face, two triangles sharing two corners",
         {{.corners = {0, 1, 2, 0, 2, 3}}},
         4,
         {0, 1, 2, 0, 2, 3}},
        {"two faces on the same points",
         {{.corners = {0, 1, 2}}, {.corners = {0, 2, 3}}},
         6,
         {0, 1, 2, 0, 2, 3}},
        {"a degenerate triangle is skipped", {{.corners = {0, 1, 2, 1, 3, 1}}}, 3, {0, 1, 2}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        model_ = TestModel();
        std::unique_ptr<aiScene> scene = BuildFaces(c.faces);
        ASSERT_EQ(scene->mNumMeshes, 1u);
        const aiMesh& mesh = *scene->mMeshes[0];
        EXPECT_EQ(mesh.mPrimitiveTypes, static_cast<unsigned>(aiPrimitiveType_TRIANGLE));
        EXPECT_EQ(mesh.mNumVertices, c.vertices);
        EXPECT_EQ(CornerPoints(mesh), c.corners);
        ASSERT_NE(mesh.mNormals, nullptr);
        // The last vertex is the one to look at, since it shows that the normals were filled up to
        // the end.
        EXPECT_EQ(mesh.mNormals[mesh.mNumVertices - 1], aiVector3D(0, 0, 1));
        // Faces without colours or texture positions leave these arrays null instead of filling
        // them with defaults.
        EXPECT_EQ(mesh.mColors[0], nullptr);
        EXPECT_EQ(mesh.mTextureCoords[0], nullptr);
        EXPECT_EQ(NameOf(MaterialOf(*scene, 0)), "Material_default");
        EXPECT_EQ(scene->mRootNode->mNumMeshes, 1u);
    }
}

TEST(FaceVertexNumbers, EveryKeyFieldSeparatesAndNumbersFollowFirstUse) {
    TFaceVertexNumbers numbers;
    // The first argument is how many texture indices Number reads for a corner, the second how
    // many corners to make room for.
    numbers.StartFace(2, 8);
    struct TCorner {
        std::int32_t point, normal, style, u, v;
        std::uint32_t number;
        bool added;
    };
    // Rows three to six each differ from the first row in one field: normal, style, v and u. The
    // second differs in the point. All get a new number. The last two rows repeat the first and
    // the fourth and get 0 and 3 back.
    const TCorner corners[] = {
        {0, 0, -1, 5, 6, 0, true},  {1, 0, -1, 5, 6, 1, true}, {0, 3, -1, 5, 6, 2, true},
        {0, 0, 7, 5, 6, 3, true},   {0, 0, -1, 5, 9, 4, true}, {0, 0, -1, 9, 6, 5, true},
        {0, 0, -1, 5, 6, 0, false}, {0, 0, 7, 5, 6, 3, false},
    };
    for (const TCorner& c : corners) {
        SCOPED_TRACE(c.number);
        const std::int32_t texture[2] = {c.u, c.v};
        // Starting from the opposite of the expected value catches a call that leaves the flag
        // unwritten.
        bool added = !c.added;
        EXPECT_EQ(numbers.Number(c.point, c.normal, c.style, texture, added), c.number);
        EXPECT_EQ(added, c.added);
    }
    EXPECT_EQ(numbers.Count(), 6u);

    // A new face starts from 0 again, and what the last one held is no longer found.
    numbers.StartFace(0, 1);
    bool added = false;
    // Without texture indices the pointer may be null, as none are read. Point 1 had the number 1
    // in the last face and now gets 0.
    EXPECT_EQ(numbers.Number(1, 0, -1, nullptr, added), 0u);
    EXPECT_TRUE(added);
    EXPECT_EQ(numbers.Count(), 1u);
}

TEST(FaceVertexNumbers, NumbersHoldWhileTheTableGrows) {
    // Rising points are recorded and hashed only when the lookups begin; falling ones are hashed from the
    // second corner on. With no room made, the table grows on the way.
    struct TCase {
        bool rising;
        std::size_t expected;
    };
    // Room for 0 makes the table grow several times on the way to 5000 corners, and room for 5000
    // covers the case where it was prepared. Both are run with rising and with falling points,
    // because the two take different paths.
    for (const TCase& c : {TCase{true, 0}, TCase{false, 0}, TCase{true, 5000}, TCase{false, 5000}}) {
        SCOPED_TRACE(testing::Message() << "rising " << c.rising << ", room for " << c.expected);
        TFaceVertexNumbers numbers;
        // The second face is short and reuses the same object. With rising points its ten keys are
        // the same as the first ten of the first face, so an entry left over from there would show
        // as a corner that is not new.
        for (int face = 0; face < 2; ++face) {
            const std::int32_t count = face == 0 ? 5000 : 10;
            numbers.StartFace(1, c.expected);
            const auto point = [&](std::int32_t i) { return c.rising ? i : count - i; };
            for (std::int32_t i = 0; i < count; ++i) {
                bool added = false;
                // Negative texture indices have to work as keys like any others. The normal i / 2
                // is shared by two neighbouring corners, so it cannot tell them apart by itself.
                const std::int32_t texture = -i;
                ASSERT_EQ(numbers.Number(point(i), i / 2, -1, &texture, added),
                          static_cast<std::uint32_t>(i));
                ASSERT_TRUE(added);
            }
            // Going backwards, the first lookup repeats the last point and the next one falls
            // below it, which ends the rising order. All corners recorded so far have to be found
            // from then on, with their old numbers.
            for (std::int32_t i = count - 1; i >= 0; --i) {
                bool added = true;
                const std::int32_t texture = -i;
                ASSERT_EQ(numbers.Number(point(i), i / 2, -1, &texture, added),
                          static_cast<std::uint32_t>(i));
                ASSERT_FALSE(added);
            }
            EXPECT_EQ(numbers.Count(), static_cast<std::uint32_t>(count));
        }
    }
}

// Corners as point, normal and texture index; the style -1.
using TCornerKeys = std::vector<std::array<std::int32_t, 3>>;

// The numbers a plain map of keys gives: each new key the next number.
std::vector<std::uint32_t> FirstUseNumbers(const TCornerKeys& corners) {
    std::map<std::array<std::int32_t, 3>, std::uint32_t> numbers;
    std::vector<std::uint32_t> result;
    // The map's size before the insertion is the next free number. For a key already present
    // emplace inserts nothing and returns the old entry, so the corners 5, 5, 7 give 0, 0, 1.
    for (const auto& corner : corners)
        result.push_back(numbers.emplace(corner, static_cast<std::uint32_t>(numbers.size())).first->second);
    return result;
}

TEST(FaceVertexNumbers, CornersWithRisingPointsNumberAsTheTableWould) {
    // The second list, for example, has to give 0, 1, 2, 1, 3, 0, 4: going back to an earlier
    // corner uses up no number, and the next new one continues the count.
    const TCornerKeys cases[] = {
        // Each corner a point of its own, in order: the numbers count on.
        {{0, 0, 0}, {3, 3, 2}, {6, 6, 4}, {9, 9, 6}, {12, 12, 8}, {15, 15, 10}},
        // Rising, then an earlier corner again, then new ones.
        {{0, 0, 0}, {3, 3, 2}, {6, 6, 4}, {3, 3, 2}, {9, 9, 6}, {0, 0, 0}, {12, 0, 0}},
        // Rising, then a new corner below the last point, then rising again.
        {{3, 0, 0}, {9, 0, 0}, {6, 0, 0}, {12, 0, 0}, {6, 0, 0}},
        // The last point again, with another normal or texture index: new vertices.
        {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {3, 0, 1}, {3, 0, 0}},
        // The same corner twice at once.
        {{5, 5, 5}, {5, 5, 5}, {7, 7, 7}},
        // Falling from the start.
        {{9, 0, 0}, {6, 0, 0}, {3, 0, 0}, {6, 0, 0}, {0, 0, 0}},
    };
    TFaceVertexNumbers numbers;
    // The lists hold three to seven corners, so these are no room, room that runs out on the way
    // in most lists, and more than enough.
    for (const std::size_t expected : {std::size_t{0}, std::size_t{3}, std::size_t{100}}) {
        for (const TCornerKeys& corners : cases) {
            SCOPED_TRACE(testing::Message() << "room for " << expected << ", corners " << corners.size()
                                            << " from point " << corners[0][0]);
            // One numbering kept from face to face, as the builder keeps it.
            numbers.StartFace(1, expected);
            const std::vector<std::uint32_t> want = FirstUseNumbers(corners);
            std::uint32_t vertices = 0;
            for (std::size_t k = 0; k < corners.size(); ++k) {
                bool added = false;
                EXPECT_EQ(numbers.Number(corners[k][0], corners[k][1], -1, &corners[k][2], added), want[k]);
                // "vertices" is the count of different corners so far, and a corner is new exactly
                // when its number equals it. After 0, 1, 2 the count is 3, so a following 1 is a
                // repeat and a following 3 is new.
                EXPECT_EQ(added, want[k] == vertices);
                vertices = std::max(vertices, want[k] + 1);
            }
            EXPECT_EQ(numbers.Count(), vertices);
        }
    }
}

TEST_F(TriangleMeshes, AllDegenerateGivesNoMesh) {
    const std::uint16_t style = AddColorStyle(AddColor(1, 0, 0));
    const std::uint16_t textured = AddTexturedStyle(AddPicture(3, JpegOf())).style;
    // In the second face both triangles repeat a point, 0, 0, 1 and 2, 3, 3, so its bucket ends up
    // without a triangle.
    std::unique_ptr<aiScene> scene =
        BuildFaces({{.corners = {0, 1, 2}, .styles = {style}},
                    {.corners = {0, 0, 1, 2, 3, 3}, .styles = {textured}, .channels = 1}});
    // The degenerate bucket reaches neither its textures nor its material.
    ASSERT_EQ(scene->mNumMeshes, 1u);
    EXPECT_EQ(scene->mMeshes[0]->mNumFaces, 1u);
    EXPECT_EQ(scene->mNumMaterials, 1u);
    EXPECT_EQ(scene->mNumTextures, 0u);

    model_ = TestModel();
    // The first build has already left its calls in the report, and the comparison below takes the
    // whole list.
    report_.calls.clear();
    scene = BuildFaces({{.corners = {0, 0, 1}, .styles = {style}}});
    EXPECT_EQ(scene->mNumMeshes, 0u);
    EXPECT_EQ(scene->mNumMaterials, 0u);
    // An item that yields no mesh at all is reported as not converted. It does not make the build
    // fail.
    EXPECT_EQ(report_.calls, (std::vector<std::string>{"ItemStart 4 1 -1", "ItemNotConverted 4 1"}));
}

TEST_F(TriangleMeshes, FacesSplitIntoBucketsByStyle) {
    // This colour only moves the next one to index 3, since a colour takes three floats of the
    // table.
    AddColor(0, 0, 0);
    const int color = AddColor(0, 1, 0);
    // Materials are numbered one by one, so four are needed before index 3 exists as a material
    // too.
    for (int i = 0; i <= color; ++i)
        AddMaterial({});
    const std::uint16_t colour3 = AddColorStyle(color);
    const std::uint16_t material3 = AddMaterialStyle(color);
    const std::uint16_t half = AddColorStyle(color, 128);
    // The leading byte 0 announces three bytes for each corner, a 1 four bytes with alpha. Three
    // corners take 1 + 3 * 3 = 10 bytes.
    const std::vector<std::uint8_t> rgb = {0, 10, 10, 10, 20, 20, 20, 30, 30, 30};
    struct TCase {
        const char* label;
        std::vector<TFace> faces;
        std::vector<std::string> materials; // of the meshes in order
    };
    // Alpha and the presence of vertex colours split the faces into two meshes even though both
    // use the name Color_3. The order of the meshes is that of first use: in the last case the
    // third face returns to the first mesh, so there are two and not three.
    const TCase cases[] = {
        {"same style",
         {{.corners = {0, 1, 2}, .styles = {colour3}}, {.corners = {0, 2, 3}, .styles = {colour3}}},
         {"Color_3"}},
        {"colour 3 and material 3",
         {{.corners = {0, 1, 2}, .styles = {colour3}}, {.corners = {0, 2, 3}, .styles = {material3}}},
         {"Color_3", "Material_3"}},
        {"alpha 0.5 and 1.0",
         {{.corners = {0, 1, 2}, .styles = {half}}, {.corners = {0, 2, 3}, .styles = {colour3}}},
         {"Color_3", "Color_3"}},
        {"vertex colours",
         {{.corners = {0, 1, 2}, .styles = {colour3}, .colors = rgb},
          {.corners = {0, 2, 3}, .styles = {colour3}}},
         {"Color_3", "Color_3"}},
        {"back to the first bucket",
         {{.corners = {0, 1, 2}, .styles = {colour3}},
          {.corners = {0, 2, 3}, .styles = {material3}},
          {.corners = {1, 2, 3}, .styles = {colour3}}},
         {"Color_3", "Material_3"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        model_ = TestModel();
        std::unique_ptr<aiScene> scene = BuildFaces(c.faces);
        std::vector<std::string> materials;
        for (unsigned i = 0; i < scene->mNumMeshes; ++i)
            materials.push_back(NameOf(MaterialOf(*scene, i)));
        EXPECT_EQ(materials, c.materials);
        EXPECT_EQ(scene->mRootNode->mNumMeshes, scene->mNumMeshes);
    }
}

TEST_F(TriangleMeshes, AlphaOfTheFaceStyle) {
    const int color = AddColor(0, 0, 1);
    const int material = AddMaterial({.diffuse = color});
    struct TCase {
        const char* label;
        bool is_material;
        int transparency; // -1: none defined
        float alpha;
    };
    // The byte is divided by 255, but a colour style treats 0 and 1 as opaque. A material style
    // takes them literally, so byte 0 gives an alpha of 0, which is written as an opacity.
    const TCase cases[] = {
        {"colour without transparency", false, -1, 1.0f},
        {"colour, byte 0", false, 0, 1.0f},
        {"colour, byte 1", false, 1, 1.0f},
        {"colour, byte 128", false, 128, 128.0f / 255.0f},
        {"material, byte 0", true, 0, 0.0f},
        {"material, byte 1", true, 1, 1.0f / 255.0f},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        model_ = TestModel();
        const std::uint16_t style =
            c.is_material ? AddMaterialStyle(material, c.transparency) : AddColorStyle(color, c.transparency);
        std::unique_ptr<aiScene> scene = BuildFaces({{.corners = {0, 1, 2}, .styles = {style}}});
        const aiMaterial& made = *scene->mMaterials[scene->mNumMaterials - 1];
        EXPECT_EQ(HasProperty(made, AI_MATKEY_OPACITY), c.alpha != 1.0f);
        if (c.alpha != 1.0f) {
            EXPECT_FLOAT_EQ(FloatOf(made, AI_MATKEY_OPACITY), c.alpha);
        }
    }
}

TEST_F(TriangleMeshes, VertexColoursWithAndWithoutAlphaShareABucket) {
    const std::uint16_t style = AddColorStyle(AddColor(1, 1, 1));
    const std::vector<std::uint8_t> rgb = {0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    const std::vector<std::uint8_t> rgba = {1, 255, 0, 0, 51, 0, 255, 0, 102, 0, 0, 255, 255};
    // The two faces differ in the layout of their colour bytes only, and that does not separate
    // buckets.
    std::unique_ptr<aiScene> scene = BuildFaces({{.corners = {0, 1, 2}, .styles = {style}, .colors = rgb},
                                                 {.corners = {0, 2, 3}, .styles = {style}, .colors = rgba}});
    ASSERT_EQ(scene->mNumMeshes, 1u);
    const aiMesh& mesh = *scene->mMeshes[0];
    // Corners with colours never share.
    ASSERT_EQ(mesh.mNumVertices, 6u);
    EXPECT_EQ(CornerPoints(mesh), (std::vector<unsigned>{0, 1, 2, 0, 2, 3}));
    ASSERT_NE(mesh.mColors[0], nullptr);
    ExpectColor(mesh.mColors[0][0], 1, 0, 0, 1);
    ExpectColor(mesh.mColors[0][2], 0, 0, 1, 1);
    // In the face with alpha the fourth byte of a corner is divided by 255: 51 gives 0.2 and 102
    // gives 0.4. The face without alpha gets 1.
    ExpectColor(mesh.mColors[0][3], 1, 0, 0, 0.2f);
    ExpectColor(mesh.mColors[0][4], 0, 1, 0, 0.4f);
    ExpectColor(mesh.mColors[0][5], 0, 0, 1, 1);
    EXPECT_EQ(mesh.mNormals[5], aiVector3D(0, 0, 1));
}

TEST_F(TriangleMeshes, ShortColourBytesLeaveCornersWithoutColour) {
    const std::uint16_t style = AddColorStyle(AddColor(1, 1, 1));
    // Colours for the first corner only.
    std::unique_ptr<aiScene> scene =
        BuildFaces({{.corners = {0, 1, 2}, .styles = {style}, .colors = {0, 255, 0, 0}}});
    const aiMesh& mesh = *scene->mMeshes[0];
    ExpectColor(mesh.mColors[0][0], 1, 0, 0, 1);
    // The list ends after one corner. The corners beyond it keep their place in the mesh and get
    // zero in all four channels.
    ExpectColor(mesh.mColors[0][1], 0, 0, 0, 0);
}

TEST_F(TriangleMeshes, PerTriangleStylesColourTheCornersExceptForObj) {
    const int red = AddColor(1, 0, 0);
    const int blue = AddColor(0, 0, 1);
    const std::uint16_t red_style = AddColorStyle(red);
    const std::uint16_t blue_style = AddColorStyle(blue);
    const std::uint16_t material_style = AddMaterialStyle(AddMaterial({}));
    const std::vector<TFace> faces = {
        {.corners = {0, 1, 2, 0, 2, 3, 1, 2, 3}, .styles = {red_style, blue_style, material_style}}};

    // For FBX the triangles stay in one mesh under the material of the face's first style, and
    // vertex colours carry the differences between them.
    std::unique_ptr<aiScene> scene = BuildFaces(faces, {.format_code = FormatFbx});
    ASSERT_EQ(scene->mNumMeshes, 1u);
    const aiMesh& mesh = *scene->mMeshes[0];
    EXPECT_EQ(NameOf(MaterialOf(*scene, 0)), "Color_" + std::to_string(red));
    // Corners of different triangle styles never share: 3 + 3 + 3.
    ASSERT_EQ(mesh.mNumVertices, 9u);
    ASSERT_NE(mesh.mColors[0], nullptr);
    // Colours are looked up through the face's indices, so the check does not depend on how the
    // vertices are ordered.
    ExpectColor(mesh.mColors[0][mesh.mFaces[0].mIndices[2]], 1, 0, 0, 1);
    ExpectColor(mesh.mColors[0][mesh.mFaces[1].mIndices[0]], 0, 0, 1, 1);
    // A triangle style that names no colour leaves its corners white, not clear black.
    ExpectColor(mesh.mColors[0][mesh.mFaces[2].mIndices[1]], 1, 1, 1, 1);

    model_ = TestModel();
    scene = BuildFaces(faces, {.format_code = FormatObj});
    ASSERT_EQ(scene->mNumMeshes, 1u);
    EXPECT_EQ(scene->mMeshes[0]->mColors[0], nullptr);
    // For OBJ the styles of the triangles do not enter the corner keys, so the nine corners fall
    // back to the four points of the square.
    EXPECT_EQ(scene->mMeshes[0]->mNumVertices, 4u);

    // A triangle past the face's style list.
    model_ = TestModel();
    EXPECT_THROW(BuildFaces({{.corners = {0, 1, 2, 0, 2, 3, 1, 2, 3}, .styles = {red_style, blue_style}}},
                            {.format_code = FormatGltf}),
                 JxStrongAssertFailed);
}

TEST_F(TriangleMeshes, ColourIndicesPast65535KeepTheirValue) {
    JxCategory1LineStyle style;
    // In 16 signed bits 65535 would be -1, the index that gives the default material. The name
    // shows that the index stayed wide enough on its way to the material.
    style.SetColorIndex(65535);
    const std::uint16_t line_style = gJxGlobalData->AddLineStyle(style, 0);
    std::unique_ptr<aiScene> scene = BuildFaces({{.corners = {0, 1, 2}, .styles = {line_style}}});
    EXPECT_EQ(NameOf(MaterialOf(*scene, 0)), "Color_65535");
}

// A texture transformation of u' = scale u + offset.
JxCountedPtr<JxTextureTransformation> ScaleU(double scale, double offset) {
    JxCountedPtr<JxTextureTransformation> transformation(
        new JxTextureTransformation(0, 0, 0, 0, 0, 1, 1, false, false));
    JxMatrix matrix;
    // Entry 0 multiplies u and entry 12 is added to it. The entries for v are left as a new matrix
    // has them, which passes v through unchanged.
    matrix.data[0] = scale;
    matrix.data[12] = offset;
    transformation->SetMatrix(matrix, false, false, false);
    return transformation;
}

std::vector<float> UsOf(const aiMesh& mesh, unsigned channel) {
    std::vector<float> us;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        // The loop counts on three corners to a face and on the channel being present, so tests
        // call it on triangle meshes with texture positions.
        for (unsigned k = 0; k < 3; ++k)
            us.push_back(mesh.mTextureCoords[channel][mesh.mFaces[f].mIndices[k]].x);
    }
    return us;
}

TEST_F(TriangleMeshes, EachUvChannelTakesTheTransformationOfItsApplication) {
    const int base = AddMaterial({});
    const int picture = AddPicture(3, JpegOf());
    // The second application doubles u and the first has no transformation, so the result shows
    // whether the channels were matched to the chain in order. Channel 0 keeps 0, 0.5, 0.5 and
    // channel 1 becomes 0, 1, 1.
    const int second = AddTextureApplication(base, AddTextureDefinition(picture, 0x100, ScaleU(2, 0)));
    const int first = AddTextureApplication(base, AddTextureDefinition(picture, 0x1), second);
    const std::uint16_t style = AddMaterialStyle(first);
    WriterData().exportTextureFiles = false;
    std::unique_ptr<aiScene> scene = BuildFaces({{.corners = {0, 1, 2}, .styles = {style}, .channels = 2}});

    ASSERT_EQ(scene->mNumMeshes, 1u);
    const aiMesh& mesh = *scene->mMeshes[0];
    ASSERT_NE(mesh.mTextureCoords[1], nullptr);
    EXPECT_EQ(mesh.mTextureCoords[2], nullptr);
    EXPECT_EQ(mesh.mNumUVComponents[0], 2u);
    EXPECT_EQ(mesh.mNumUVComponents[1], 2u);
    EXPECT_EQ(UsOf(mesh, 0), (std::vector<float>{0.0f, 0.5f, 0.5f}));
    EXPECT_EQ(UsOf(mesh, 1), (std::vector<float>{0.0f, 1.0f, 1.0f}));
    EXPECT_EQ(mesh.mTextureCoords[0][mesh.mFaces[0].mIndices[2]], aiVector3D(0.5f, 0.25f, 0.0f));
}

TEST_F(TriangleMeshes, SecondTexturedBucketUsesItsOwnTransformations) {
    const int picture = AddPicture(3, JpegOf());
    const std::uint16_t shifted = AddTexturedStyle(picture, 0x1, ScaleU(1, 0.25)).style;
    const std::uint16_t plain = AddTexturedStyle(picture, 0x1).style;
    WriterData().exportTextureFiles = false;
    // Both faces have the same texture positions. The shift of 0.25 has to stay with the first
    // bucket: if the list of transformations were carried over, the second mesh would start at
    // 0.25 as well.
    std::unique_ptr<aiScene> scene = BuildFaces({{.corners = {0, 1, 2}, .styles = {shifted}, .channels = 1},
                                                 {.corners = {0, 1, 2}, .styles = {plain}, .channels = 1}});
    ASSERT_EQ(scene->mNumMeshes, 2u);
    EXPECT_EQ(UsOf(*scene->mMeshes[0], 0), (std::vector<float>{0.25f, 0.75f, 0.75f}));
    EXPECT_EQ(UsOf(*scene->mMeshes[1], 0), (std::vector<float>{0.0f, 0.5f, 0.5f}));
    // Both styles use one picture, which is embedded once however many buckets refer to it.
    EXPECT_EQ(scene->mNumTextures, 1u);
}

// A transformation that rotates by 30 degrees, as readers build it from a rotation, scale (2, 4) and offset
// (0.25, 0.5): every entry of the upper 2 x 2 block and both offsets differ, so a misplaced entry shows.
JxCountedPtr<JxTextureTransformation> Rotate30Scale2x4Offset() {
    JxCountedPtr<JxTextureTransformation> transformation(
        new JxTextureTransformation(0, 0, 0, 0, 0, 1, 1, false, false));
    const double cos30 = std::sqrt(3.0) / 2.0;
    const double sin30 = 0.5;
    JxMatrix matrix;
    // Entries 0 and 1 are what u adds to u' and v', entries 4 and 5 what v adds. This gives about
    // 1.732, 1, -2 and 3.464, so exchanging rows and columns would change the result.
    matrix.data[0] = 2.0 * cos30;
    matrix.data[1] = 2.0 * sin30;
    matrix.data[4] = -4.0 * sin30;
    matrix.data[5] = 4.0 * cos30;
    matrix.data[12] = 0.25;
    matrix.data[13] = 0.5;
    transformation->SetMatrix(matrix, false, false, false);
    return transformation;
}

TEST_F(TriangleMeshes, RotatedUvTransformationMapsEachCornerByNumber) {
    const std::uint16_t style =
        AddTexturedStyle(AddPicture(3, JpegOf()), 0x1, Rotate30Scale2x4Offset()).style;
    WriterData().exportTextureFiles = false;
    // Corners 1, 2, 3 have the UVs (0.5, 0), (0.5, 0.25), (0, 0.25).
    std::unique_ptr<aiScene> scene = BuildFaces({{.corners = {1, 2, 3}, .styles = {style}, .channels = 1}});
    ASSERT_EQ(scene->mNumMeshes, 1u);
    const aiMesh& mesh = *scene->mMeshes[0];
    ASSERT_NE(mesh.mTextureCoords[0], nullptr);
    // u' = 2 cos30 u - 4 sin30 v + 0.25, v' = 2 sin30 u + 4 cos30 v + 0.5, worked out by hand.
    const aiVector3D expected[3] = {
        {1.1160254f, 1.0f, 0.0f}, {0.6160254f, 1.8660254f, 0.0f}, {-0.25f, 1.3660254f, 0.0f}};
    // For corner 2, with u 0.5 and v 0.25, u' is 0.866 - 0.5 + 0.25 = 0.616 and v' is 0.5 + 0.866
    // + 0.5 = 1.866. It is the only corner where both u and v take part. The small tolerance
    // covers rounding to float.
    for (unsigned k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const aiVector3D& uv = mesh.mTextureCoords[0][mesh.mFaces[0].mIndices[k]];
        EXPECT_NEAR(uv.x, expected[k].x, 1e-6);
        EXPECT_NEAR(uv.y, expected[k].y, 1e-6);
        EXPECT_EQ(uv.z, 0.0f);
    }
}

TEST_F(TriangleMeshes, UvChannelsBeyondWhatAMeshHoldsAreDropped) {
    const std::uint16_t style = AddTexturedStyle(AddPicture(3, JpegOf())).style;
    WriterData().exportTextureFiles = false;
    std::unique_ptr<aiScene> scene = BuildFaces({{.corners = {0, 1, 2}, .styles = {style}, .channels = 10}});
    ASSERT_EQ(scene->mNumMeshes, 1u);
    const aiMesh& mesh = *scene->mMeshes[0];
    EXPECT_EQ(mesh.GetNumUVChannels(), static_cast<unsigned>(AI_MAX_NUMBER_OF_TEXTURECOORDS));
    // The style has a single application, so the last channel kept has no transformation of its
    // own and its positions pass through unchanged.
    EXPECT_EQ(UsOf(mesh, AI_MAX_NUMBER_OF_TEXTURECOORDS - 1), (std::vector<float>{0.0f, 0.5f, 0.5f}));
}

// The picture may land elsewhere, but the triangle stays and no file carries NaN or infinity.
TEST_F(TriangleMeshes, TexturePositionsThatAreNotFiniteOrOverflowBecomeZero) {
    const int picture = AddPicture(3, JpegOf());
    // 1e10 * 1e30 = 1e40 lies above the largest float, about 3.4e38, so the result is infinite
    // although the input was finite. The check therefore has to follow the transformation.
    const std::uint16_t style = AddTexturedStyle(picture, 0x1, ScaleU(1e30, 0)).style;
    WriterData().exportTextureFiles = false;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Corner 0: u NaN. Corner 1: u 1e10, which the scale takes past the float range, and v infinite.
    // Corner 2: u 1, scaled to 1e30, which a float holds.
    std::unique_ptr<aiScene> scene = BuildFaces({{.corners = {0, 1, 2}, .styles = {style}, .channels = 1}},
                                                {}, {nan, 0, 1e10f, inf, 1, 1, 0, 1});
    ASSERT_EQ(scene->mNumMeshes, 1u);
    const aiMesh& mesh = *scene->mMeshes[0];
    // A triangle counts as degenerate by its points, so texture positions that were set to zero do
    // not remove it.
    ASSERT_EQ(mesh.mNumFaces, 1u);
    EXPECT_EQ(UsOf(mesh, 0), (std::vector<float>{0.0f, 0.0f, 1e30f}));
    const unsigned* corners = mesh.mFaces[0].mIndices;
    EXPECT_EQ(mesh.mTextureCoords[0][corners[1]].y, 0.0f);
    EXPECT_EQ(mesh.mTextureCoords[0][corners[2]].y, 1.0f);
}

TEST_F(TriangleMeshes, OffsetsOutsideTheirArraysThrow) {
    const std::uint16_t style = AddTexturedStyle(AddPicture(3, JpegOf())).style;
    WriterData().exportTextureFiles = false;
    // The third corner's (u, v) would start at float 4 of a list of 5.
    EXPECT_THROW(BuildFaces({{.corners = {0, 1, 2}, .styles = {style}, .channels = 1}}, {}, {0, 0, 1, 0, 1}),
                 JxStrongAssertFailed);

    // The item with the short texture list is still in the old model and would throw again, hiding
    // what the second half is meant to show.
    model_ = TestModel();
    TriangleSpec spec;
    spec.coordinates = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    // The indices are pairs of a normal offset and a point offset, both counted in floats. The one
    // normal at 0 serves all corners, and a valid third point would start at 6.
    spec.normals = {0, 0, 1};
    // The third corner's point starts at float 9 of 9.
    spec.indices = {0, 0, 0, 3, 0, 9};
    FaceSpec face;
    face.triangles = 1;
    spec.faces.push_back(face);
    AddPolyBrep(AddPart(model_), u"item", MakeTriangles(spec));
    // The item is made and added outside the check, so the offset has to be caught while the scene
    // is built.
    EXPECT_THROW(Build(), JxStrongAssertFailed);
}

} // namespace
