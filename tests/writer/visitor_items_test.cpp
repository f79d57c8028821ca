// Representation items: which are written and how they are reported, their tessellation from the writer's
// parameters, item nodes, and a model with every kind of item.
#include "tests/writer/scene_build_support.h"

#include <assimp/mesh.h>
#include <assimp/texture.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// An item of the base class that also answers to the class ids given.
class TTaggedItem : public JxRepresentationItem {
public:
    explicit TTaggedItem(std::vector<int> ids) : ids_(std::move(ids)) {}
    // The base class is asked as well, so the item still passes as a representation item and is
    // visited like any other.
    bool IsA(int class_id) const override {
        return std::find(ids_.begin(), ids_.end(), class_id) != ids_.end() ||
               JxRepresentationItem::IsA(class_id);
    }

private:
    std::vector<int> ids_;
};

// Refuses every item when the container asks whether it may be visited.
class TItemRefuser : public PYRKVisitor {
public:
    explicit TItemRefuser(PYRKVisitorContainer* container) : PYRKVisitor("Refuser", container) {}
    bool Accepts(const JxMemoryManageableObject& entity, PYRKVisitContext*, unsigned) const override {
        // Everything that is not a representation item is accepted. Occurrences and parts are
        // therefore still entered, and the refusal takes effect at the items themselves.
        return !entity.IsA(JxRepresentationItem::kClassId);
    }
};

// One triangle is the half (0, 1, 2) of the square, two are the whole of it. The count must be at
// most 2, since the iterator range would otherwise run past the six corners. Tests use the number
// of faces to tell which tessellation ended up in a mesh.
JxCountedPtr<Jx3DTessData> Triangles(unsigned count) {
    const std::vector<std::uint32_t> corners = {0, 1, 2, 0, 2, 3};
    return MakeSimpleTriangles(kSquarePoints,
                               std::vector<std::uint32_t>(corners.begin(), corners.begin() + 3 * count));
}

// Looks at the first mesh alone, which is enough for models with one item; 0 means that no mesh
// was made.
unsigned FacesOf(const aiScene& scene) {
    return scene.mNumMeshes == 0 ? 0 : scene.mMeshes[0]->mNumFaces;
}

class Items : public SceneBuildTest {};

// The class ids of an item choose the input kind of the report, and a solid or closed one is
// reported as converted to another kind than an open one: a solid B-rep goes from 0 to 3, a plain
// B-rep from 1 to 4. The unwritten classes make no report call at all.
TEST_F(Items, ClassesDecideWhatIsWrittenAndHowItIsReported) {
    struct TCase {
        const char* label;
        std::function<void(const JxCountedPtr<JxPartDefinition>&)> add;
        std::vector<std::string> calls;
    };
    // Builds an item from class ids alone, so a case can combine ids or use a class that has no
    // builder function here. The weight is 3, as in the other cases, so that one expected position
    // serves them all.
    auto add_tagged = [](const JxCountedPtr<JxPartDefinition>& part, std::vector<int> ids,
                         const JxCountedPtr<JxBaseTessData>& tessellation) {
        JxCountedPtr<JxRepresentationItem> item(new TTaggedItem(std::move(ids)));
        item->tessellation = tessellation;
        item->progressWeight = 3;
        EXPECT_EQ(part->AddRepresentationItem(item, 0), 0);
    };
    const TCase cases[] = {
        {"not written, though also a B-rep",
         [&](const auto& part) {
             // The item answers to both ids and has a usable tessellation, so what keeps it out is
             // the class that is not written; it wins over the B-rep class.
             add_tagged(part, {1000055, 1000065}, Triangles(1));
         },
         {}},
        {"solid B-rep",
         [](const auto& part) { AddBrep(part, u"b", Triangles(1), {}, true)->progressWeight = 3; },
         {"ItemStart 0 1 -1", "ItemConverted 3 0 1 -1"}},
        {"B-rep",
         [](const auto& part) { AddBrep(part, u"b", Triangles(1))->progressWeight = 3; },
         {"ItemStart 1 1 -1", "ItemConverted 4 1 1 -1"}},
        {"closed poly-B-rep",
         [](const auto& part) { AddPolyBrep(part, u"p", Triangles(1), 1000029)->progressWeight = 3; },
         {"ItemStart 3 1 -1", "ItemConverted 3 3 1 -1"}},
        {"poly-B-rep",
         [](const auto& part) { AddPolyBrep(part, u"p", Triangles(1))->progressWeight = 3; },
         {"ItemStart 4 1 -1", "ItemConverted 4 4 1 -1"}},
        {"poly-wire",
         [](const auto& part) {
             AddWire(part, u"w", MakeWire({0, 0, 0, 1, 0, 0}))->progressWeight = 3;
         },
         {"ItemStart 5 1 -1", "ItemConverted 5 5 1 -1"}},
        {"the other wire class",
         [&](const auto& part) {
             // The base class object reports this single id besides its own, which is enough to be
             // treated and reported like a poly-wire.
             add_tagged(part, {1000052}, MakeWire({0, 0, 0, 1, 0, 0}));
         },
         {"ItemStart 5 1 -1", "ItemConverted 5 5 1 -1"}},
        {"point set",
         [](const auto& part) {
             AddPointSet(part, u"s", {0, 0, 0})->progressWeight = 3;
         },
         {}},
    };
    // The B-reps here have a tessellation but no shape to compute from, so their own one is kept.
    WriterData().keepCurrentTessellation = 1;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each round needs a new model, or the items of earlier rounds would be written again. The
        // recorded calls and positions are cleared for the same reason.
        model_ = TestModel();
        report_.calls.clear();
        gRecorded.positions.clear();
        c.add(AddPart(model_));
        std::unique_ptr<aiScene> scene = Build();
        EXPECT_EQ(report_.calls, c.calls);
        EXPECT_EQ(scene->mNumMeshes, c.calls.empty() ? 0u : 1u);
        // Skipped items move the progress all the same.
        EXPECT_EQ(gRecorded.positions, std::vector<std::uint32_t>{3});
    }
}

// A tessellation is computed unless the item forbids it or has its own and the writer keeps it.
// The result is used if there is one; otherwise the item's own is the fallback, and without that
// no mesh is made. The warning needs both a missing tessellation and a writer that does not keep
// existing ones, so "none, kept" computes silently.
TEST_F(Items, BrepTessellationIsKeptOrComputed) {
    struct TCase {
        const char* label;
        bool own; // one triangle of its own
        bool keep;
        bool skipped;
        bool computable; // a shape of two triangles to compute from
        bool computed;
        bool warned;
        unsigned faces; // 0: no mesh
    };
    const TCase cases[] = {
        {"own, kept", true, true, false, true, false, false, 1},
        {"own, not kept", true, false, false, true, true, false, 2},
        {"none, not kept", false, false, false, true, true, true, 2},
        {"none, kept", false, true, false, true, true, false, 2},
        {"own, skipped", true, false, true, true, false, false, 1},
        {"none, skipped", false, false, true, true, false, false, 0},
        {"own, computation failing", true, false, false, false, true, false, 1},
        {"none, computation failing", false, false, false, false, true, true, 0},
    };
    // Values set here are looked for again in the parameters the item received, which shows that
    // they come from the writer data.
    WriterData().tessellationParameters.chordHeight = 0.25;
    WriterData().tessellationParameters.flags = kJxTessControlledPrecision;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        model_ = TestModel();
        gRecorded.warnings.clear();
        WriterData().keepCurrentTessellation = c.keep ? 1 : 0;
        JxCountedPtr<JxBrepModel> item =
            AddBrep(AddPart(model_), u"brep", c.own ? Triangles(1) : JxCountedPtr<Jx3DTessData>(),
                    c.computable ? Triangles(2) : JxCountedPtr<Jx3DTessData>());
        item->tessellationSkipped = c.skipped;
        // Remembered before the build, as the pointer itself is compared afterwards: a computed
        // tessellation must go to the mesh without being stored in the item.
        JxBaseTessData* own = item->GetTessellation();
        std::unique_ptr<aiScene> scene = Build();

        // The item is new in each round, so its counter starts at 0. A failed computation counts
        // too.
        EXPECT_EQ(item->computeCount, c.computed ? 1 : 0);
        EXPECT_EQ(
            gRecorded.warnings,
            c.warned
                ? std::vector<std::u16string>{u"WARNING: No Tesselation present (computing a default one) "
                                              u"for RI named \"brep\"\n"}
                : std::vector<std::u16string>{});
        // The warning comes with a null source, so the counter must stay at 0 even in the rounds
        // that warn.
        EXPECT_EQ(gRecorded.sources_given, 0);
        EXPECT_EQ(FacesOf(*scene), c.faces);
        // The computed tessellation never replaces the item's own.
        EXPECT_EQ(item->GetTessellation(), own);
        if (c.computed) {
            // The writer's mark is added on top of the flags from the writer data. It goes into a
            // copy, as the check after the loop confirms.
            EXPECT_EQ(item->lastParameters.flags, kJxTessControlledPrecision | kJxTessWriterMark);
            EXPECT_EQ(item->lastParameters.chordHeight, 0.25);
            EXPECT_EQ(item->lastOption, 1);
        }
    }
    // The writer's own parameters are left as they were.
    EXPECT_EQ(WriterData().tessellationParameters.flags, kJxTessControlledPrecision);
}

// Being refused by a visitor differs from being skipped by class: a point set still moves the
// progress by its weight, whereas the scene-building visitor never sees this item, so its weight
// of 5 is not added either.
TEST_F(Items, RefusedItemMovesNothing) {
    AddPolyBrep(AddPart(model_), u"p", Triangles(1))->progressWeight = 5;
    std::unique_ptr<aiScene> scene =
        Build({.extra_visitor = [](PYRKVisitorContainer* container) { return new TItemRefuser(container); }});
    EXPECT_TRUE(gRecorded.positions.empty());
    EXPECT_TRUE(report_.calls.empty());
    EXPECT_EQ(scene->mNumMeshes, 0u);
}

TEST_F(Items, HiddenOrRemovedItemsAreNeitherDrawnNorReported) {
    // The first value lacks the shown bit; the second has it, but the removed bit overrides it.
    for (std::uint16_t flags : {std::uint16_t(0), std::uint16_t(kJxGraphicsShown | kJxGraphicsRemoved)}) {
        SCOPED_TRACE(flags);
        model_ = TestModel();
        gRecorded.positions.clear();
        JxCountedPtr<JxPolyBrepModel> item = AddPolyBrep(AddPart(model_), u"p", Triangles(1));
        SetGraphics(*item, -1, flags);
        std::unique_ptr<aiScene> scene = Build();
        EXPECT_EQ(scene->mNumMeshes, 0u);
        EXPECT_TRUE(report_.calls.empty());
        // No weight is set here, so the item counts with its default of 1. Hidden items still move
        // the progress, which would otherwise stop short of the total.
        EXPECT_EQ(gRecorded.positions, std::vector<std::uint32_t>{1});
    }
}

// Meshes are numbered in item order, not by node: "moved" makes mesh 0 and "plain" mesh 1. The
// occurrence's node holds mesh 1 directly, while mesh 0 hangs on a child that carries the item's
// placement.
TEST_F(Items, ItemWithAPlacementGetsANodeOfItsOwn) {
    JxCountedPtr<JxProductOccurrence> occurrence = model_.AddProduct(u"occ", MakeTranslation(1, 0, 0));
    JxCountedPtr<JxPartDefinition> part = OwnPart(occurrence);
    AddPolyBrep(part, u"moved", Triangles(1))->transformation = MakeTranslation(0, 0, 5);
    AddPolyBrep(part, u"plain", Triangles(2));
    // Placed, but without a tessellation.
    JxCountedPtr<JxBrepModel> empty = AddBrep(part, u"empty", {});
    // With the computation forbidden the item has nothing to draw. Its placement still makes a
    // node, which is the empty second child checked at the end.
    empty->tessellationSkipped = true;
    empty->transformation = MakeTranslation(0, 7, 0);
    std::unique_ptr<aiScene> scene = Build();

    ASSERT_EQ(scene->mNumMeshes, 2u);
    const aiNode* root = scene->mRootNode;
    ASSERT_EQ(root->mNumChildren, 1u);
    const aiNode* node = root->mChildren[0];
    EXPECT_STREQ(node->mName.C_Str(), "occ");
    ASSERT_EQ(node->mNumMeshes, 1u);
    EXPECT_EQ(node->mMeshes[0], 1u);
    ASSERT_EQ(node->mNumChildren, 2u);
    const aiNode* moved = node->mChildren[0];
    // The item's node takes the name of the occurrence, not that of the item.
    EXPECT_STREQ(moved->mName.C_Str(), "occ");
    // In an aiMatrix4x4 the fourth column holds the translation: a4 is x, b4 is y and c4 is z.
    EXPECT_EQ(moved->mTransformation.c4, 5.0f);
    ASSERT_EQ(moved->mNumMeshes, 1u);
    EXPECT_EQ(moved->mMeshes[0], 0u);
    EXPECT_EQ(scene->mMeshes[0]->mNumFaces, 1u);
    const aiNode* placed = node->mChildren[1];
    EXPECT_EQ(placed->mTransformation.b4, 7.0f);
    EXPECT_EQ(placed->mNumMeshes, 0u);
    EXPECT_EQ(placed->mNumChildren, 0u);
}

// A placement well inside IsIdentity's tolerance of 0.01 is a placement all the same.
TEST_F(Items, SmallPlacementStillGetsANode) {
    // If the placement were tested with IsIdentity, a shift of 0.004 would pass for none, the mesh
    // would land on the occurrence's own node and the shift would be lost.
    JxCountedPtr<JxProductOccurrence> occurrence = model_.AddProduct(u"occ", MakeTranslation(1, 0, 0));
    AddPolyBrep(OwnPart(occurrence), u"nudged", Triangles(1))->transformation = MakeTranslation(0.004, 0, 0);
    std::unique_ptr<aiScene> scene = Build();

    const aiNode* node = scene->mRootNode->mChildren[0];
    ASSERT_EQ(node->mNumChildren, 1u);
    EXPECT_EQ(node->mNumMeshes, 0u);
    EXPECT_EQ(node->mChildren[0]->mTransformation.a4, 0.004f);
    EXPECT_EQ(node->mChildren[0]->mNumMeshes, 1u);
}

// The visitor is called directly, without a traversal, so no occurrence has set a current node.
// The meshes must not be lost: a nameless root is made to hold them.
TEST_F(Items, MeshesWithoutACurrentNodeGoToARootMadeForThem) {
    aiScene scene;
    TAssimpVisitorOccurrence& visitor = MakeVisitor(scene);
    JxCountedPtr<Jx3DTessData> triangles = Triangles(1);
    EXPECT_TRUE(visitor.AddItemMeshes({}, triangles.Get(), TAssimpVisitorOccurrence::kCategorySurface,
                                      TAssimpVisitorOccurrence::kCategorySurface, false));
    ASSERT_NE(scene.mRootNode, nullptr);
    EXPECT_EQ(scene.mRootNode->mName.length, 0u);
    ASSERT_EQ(scene.mRootNode->mNumMeshes, 1u);
    EXPECT_EQ(scene.mRootNode->mMeshes[0], 0u);
    // A surface with no item behind it is reported with the same kinds as a poly-B-rep, 4 to 4.
    EXPECT_EQ(report_.calls, (std::vector<std::string>{"ItemStart 4 1 -1", "ItemConverted 4 4 1 -1"}));
}

TEST_F(Items, ModelWithEveryKindOfItem) {
    const std::vector<std::uint8_t> png = PngOf(kPixels2x2, 2, 2);
    const std::vector<std::uint8_t> jpeg = JpegOf();
    const std::uint16_t red = AddColorStyle(AddColor(1, 0, 0));
    const std::uint16_t clear_blue = AddColorStyle(AddColor(0, 0, 1), 128);
    // One picture of each kind, in the order in which the textures are expected. PNG and JPEG keep
    // their format, while the BMP and the bare pixels come out as PNG, so the files are 0.png,
    // 1.jpg, 2.png and 3.png.
    const std::uint16_t textured[] = {
        AddTexturedStyle(AddPicture(2, png)).style,
        AddTexturedStyle(AddPicture(3, jpeg)).style,
        AddTexturedStyle(AddPicture(1, BmpOf(kPixels2x2, 2, 2))).style,
        AddTexturedStyle(AddPicture(5, kPixels2x2, 2, 2)).style,
    };
    JxCountedPtr<JxProductOccurrence> body = model_.AddProduct(u"body", MakeTranslation(0, 0, 1));
    JxCountedPtr<JxPartDefinition> part = OwnPart(body);
    AddPolyBrep(part, u"coloured", MakeFaces(kSquarePoints, {{.corners = {0, 1, 2}, .styles = {red}}}));
    AddPolyBrep(part, u"transparent",
                MakeFaces(kSquarePoints, {{.corners = {0, 2, 3}, .styles = {clear_blue}}}));
    std::vector<TFace> faces;
    // Four faces over the same corners, each with another style, so this one item splits into four
    // meshes, one for each material.
    for (std::uint16_t style : textured)
        faces.push_back({.corners = {0, 1, 2}, .styles = {style}, .channels = 1});
    AddPolyBrep(part, u"textured", MakeFaces(kSquarePoints, faces, kSquareUvs));
    JxCountedPtr<JxPolyWire> wire = AddWire(part, u"edges", MakeWire({0, 0, 0, 1, 0, 0, 1, 1, 0}));
    // The wire gets its colour from the item itself instead of a line style, and this gives the
    // seventh material.
    SetItemColor(*wire, 0, 1, 0);
    SetTextureFolder("tex");
    std::unique_ptr<aiScene> scene = Build({.texture_folder_output = true});

    // Two coloured faces, four textured ones and the wire make 2 + 4 + 1 = 7 meshes, in the order
    // in which the items were added.
    ASSERT_EQ(scene->mNumMeshes, 7u);
    EXPECT_EQ(scene->mNumMaterials, 7u);
    ASSERT_EQ(scene->mNumTextures, 4u);
    const char* files[] = {"tex/0.png", "tex/1.jpg", "tex/2.png", "tex/3.png"};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_STREQ(scene->mTextures[i]->mFilename.C_Str(), files[i]);
        // The file on disk and the texture embedded in the scene must be the same bytes.
        EXPECT_EQ(FileBytesOf(OutputDirectory() + "/" + files[i]), TextureBytes(*scene->mTextures[i]));
        // The first two meshes are the coloured ones, so texture i belongs to mesh 2 + i.
        EXPECT_EQ(TextureFileOf(MaterialOf(*scene, 2 + i), aiTextureType_DIFFUSE), files[i]);
        EXPECT_NE(scene->mMeshes[2 + i]->mTextureCoords[0], nullptr);
    }
    // The alpha byte 128 becomes an opacity of 128 / 255, about 0.502.
    EXPECT_FLOAT_EQ(FloatOf(MaterialOf(*scene, 1), AI_MATKEY_OPACITY), 128.0f / 255.0f);
    EXPECT_EQ(scene->mMeshes[6]->mPrimitiveTypes, static_cast<unsigned>(aiPrimitiveType_LINE));
    const aiNode* node = scene->mRootNode->mChildren[0];
    ASSERT_EQ(node->mNumMeshes, 7u);
    for (unsigned i = 0; i < 7; ++i)
        EXPECT_EQ(node->mMeshes[i], i);
    // Four items with a start and a converted call each give 8. The textured item is reported
    // once, although it makes four meshes.
    EXPECT_EQ(report_.calls.size(), 8u);
    EXPECT_TRUE(gRecorded.errors.empty());
    EXPECT_TRUE(gRecorded.warnings.empty());
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        EXPECT_GT(scene->mMeshes[i]->mNumFaces, 0u);
        EXPECT_GT(scene->mMeshes[i]->mNumVertices, 0u);
    }
}

} // namespace
