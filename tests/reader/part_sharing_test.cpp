// Shared part definitions: keys, sharing across nodes, kinds and results, flags and records, prototypes and
// the camera step.
#include "reader/part_sharing.h"

#include "host/jx_items.h"
#include "kernel/jx_occurrence_flags_testing.h"
#include "reader/scene_display.h"
#include "tests/reader/reader_kernel_fixture.h"
#include "tests/support/ai_scene_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// The path is UTF-8, unlike the node and mesh names of the Latin-1 test below. The prototype's
// product information is compared with its UTF-16 form.
const std::string kModelPath = "/data/mod\xC3\xA8les/na\xC3\xAFve.obj";

// The corners run row by row and not around the outline, so a polygon over them has to list 0, 1,
// 3, 2.
const std::vector<aiVector3D> kQuad = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};

// A triangle mesh of the given number of faces, all over the same quad.
std::unique_ptr<aiMesh> MakeTriangles(unsigned faces) {
    // The faces all use corners 0, 1 and 2 and lie on one another. Only their number matters,
    // because it tells the meshes apart in the progress count.
    auto mesh =
        MakeAiMesh(aiPrimitiveType_TRIANGLE, kQuad, std::vector<std::vector<unsigned>>(faces, {0, 1, 2}));
    // Four normals, one for each vertex, including the fourth that no face uses.
    SetAiNormals(*mesh, std::vector<aiVector3D>(4, aiVector3D(0, 0, 1)));
    return mesh;
}

// Meshes 0, 2 and 3 hold 1, 2 and 3 triangles; mesh 1 is a line mesh.
std::unique_ptr<aiScene> MakeSharingScene() {
    // The order of these calls fixes the mesh indices that the tests write in their node lists.
    TAiSceneParts parts;
    parts.meshes.push_back(MakeTriangles(1));
    parts.meshes.push_back(MakeAiMesh(aiPrimitiveType_LINE, kQuad, {{0, 1}}));
    parts.meshes.push_back(MakeTriangles(2));
    parts.meshes.push_back(MakeTriangles(3));
    return MakeAiScene(std::move(parts));
}

// A null name becomes a visible text, so a missing name fails a comparison instead of building a
// string from a null pointer.
std::u16string NameOf(const JxPRCAllBase& entity) {
    return entity.GetName() != nullptr ? std::u16string(entity.GetName()) : u"<none>";
}

JxCountedPtr<JxCamera> MakeCamera() {
    return JxCountedPtr<JxCamera>(new JxCamera(0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 1, false, false));
}

// Order and repeats are part of the key, so {0, 3} and {3, 0} differ and {2, 2} is not reduced to
// one index. The colon keeps {1, 2} apart from {12}. A node without meshes gives an empty key.
TEST(PartKey, JoinsTheIndicesInTheNodesOrder) {
    struct Case {
        std::vector<unsigned> meshes;
        std::string key;
    };
    for (const Case& c :
         {Case{{5}, "5"}, Case{{0, 3, 7}, "0:3:7"}, Case{{3, 0}, "3:0"}, Case{{2, 2}, "2:2"}, Case{{}, ""}}) {
        auto node = MakeAiNode("n", c.meshes);
        EXPECT_EQ(PartKeyOf(*node), c.key);
    }
}

struct SharingRow {
    const char* name;
    std::vector<std::vector<unsigned>> lists;
    // Per node: the first node whose prototype it shares, and the items of its part.
    std::vector<std::size_t> shares;
    std::vector<std::uint32_t> items;
    // Entries in the sharing map, one for each distinct mesh list.
    std::size_t parts;
    // Distinct item objects over all the parts. An item reached through two nodes that share a
    // part counts once.
    std::size_t items_made;
    // The position counts the triangles converted, and a node that shares a part adds none. {0, 3}
    // twice gives 1 + 3 = 4, while {0, 3} and {3, 0} give 4 + 4 = 8.
    std::uint32_t progress;
};

// GoogleTest picks this overload up by its name and argument and prints the row's name where it
// would print the bytes of the object.
void PrintTo(const SharingRow& row, std::ostream* out) {
    *out << row.name;
}

class Sharing : public ReaderKernelTest, public ::testing::WithParamInterface<SharingRow> {};

TEST_P(Sharing, ConvertsEachDistinctMeshListOnce) {
    const SharingRow& row = GetParam();
    auto scene = MakeSharingScene();
    // The occurrences outlive the map of the inner block, so the checks after it reach each
    // prototype through its occurrences alone.
    std::vector<JxCountedPtr<JxProductOccurrence>> occurrences;
    {
        TPartSharingMap parts;
        for (std::size_t i = 0; i < row.lists.size(); ++i) {
            // Each list gets a node of its own with a new name, so sharing can come only from the
            // mesh list and not from the identity of the node.
            auto node = MakeAiNode(("node" + std::to_string(i)).c_str(), row.lists[i]);
            occurrences.push_back(MakeOccurrence());
            EXPECT_EQ(
                ConvertNodeMeshes(*scene, *node, node->mName, kModelPath, {}, parts, occurrences.back()), 0);
        }
        EXPECT_EQ(parts.size(), row.parts);
    }

    std::set<const JxRepresentationItem*> items_made;
    for (std::size_t i = 0; i < occurrences.size(); ++i) {
        const JxProductOccurrence& prototype = *occurrences[i]->prototype;
        // Compares addresses: sharing means the same prototype object, not an equal one.
        EXPECT_EQ(&prototype, occurrences[row.shares[i]]->prototype.GetRaw());
        // A shared prototype keeps the name of the node that first made it. With shares {0, 0}
        // both occurrences lead to "node0". Adding the index to '0' works for indices below ten.
        EXPECT_EQ(NameOf(prototype), u"node" + std::u16string(1, char16_t(u'0' + row.shares[i])));
        EXPECT_TRUE(occurrences[i]->part.IsNull());
        // The occurrence holds no part itself; EffectivePart finds the one of its prototype.
        EXPECT_EQ(occurrences[i]->EffectivePart(), prototype.part.GetRaw());
        const auto& part_items = prototype.part->representationItems;
        EXPECT_EQ(part_items.Count(), row.items[i]);
        // Room is reserved once for the whole mesh list, so the array does not grow while the
        // items are added.
        EXPECT_EQ(part_items.Capacity(), row.lists[i].size());
        for (std::uint32_t k = 0; k < part_items.Count(); ++k)
            items_made.insert(part_items[k].Get());
    }
    // In OneMeshTwice the list {2, 2} still makes two items: a mesh is converted again for each
    // mention within one list, and only whole lists are shared.
    EXPECT_EQ(items_made.size(), row.items_made);
    EXPECT_EQ(gProgressPosition, row.progress);
}

INSTANTIATE_TEST_SUITE_P(
    PartSharing, Sharing,
    ::testing::Values(SharingRow{"SameListTwice", {{0, 3}, {0, 3}}, {0, 0}, {2, 2}, 1, 2, 4},
                      SharingRow{"OtherOrder", {{0, 3}, {3, 0}}, {0, 1}, {2, 2}, 2, 4, 8},
                      SharingRow{"OneMeshTwice", {{2, 2}}, {0}, {2}, 1, 2, 4}),
    [](const auto& info) { return std::string(info.param.name); });

struct KindsRow {
    const char* name;
    // Functions and not meshes, because a row is copied when the suite is set up and a unique_ptr
    // cannot be. Each run then builds its own meshes.
    std::vector<std::function<std::unique_ptr<aiMesh>()>> meshes;
    std::vector<unsigned> node;
    // What ConvertNodeMeshes returns: the result of the last mesh that had a converter, 0 or -1.
    int result;
    std::vector<int> item_classes;
};

void PrintTo(const KindsRow& row, std::ostream* out) {
    *out << row.name;
}

class KindsAndResults : public ReaderKernelTest, public ::testing::WithParamInterface<KindsRow> {};

// A return of 0 does not mean that every mesh was converted. An empty mesh followed by a triangle
// gives 0, since the later success replaces the earlier -1.
TEST_P(KindsAndResults, PickTheConverterAndTheLastResult) {
    const KindsRow& row = GetParam();
    TAiSceneParts scene_parts;
    for (const auto& make : row.meshes)
        scene_parts.meshes.push_back(make());
    auto scene = MakeAiScene(std::move(scene_parts));
    auto node = MakeAiNode("node", row.node);
    JxCountedPtr<JxProductOccurrence> occurrence = MakeOccurrence();
    TPartSharingMap parts;
    EXPECT_EQ(ConvertNodeMeshes(*scene, *node, node->mName, kModelPath, {}, parts, occurrence), row.result);

    // The part is made and instanced whatever became of its meshes.
    ASSERT_EQ(parts.size(), 1u);
    // The items stand in the order of the node's meshes, and a mesh that fails or has no converter
    // leaves no gap.
    const auto& items = occurrence->prototype->part->representationItems;
    std::vector<int> classes;
    for (std::uint32_t i = 0; i < items.Count(); ++i)
        classes.push_back(items[i]->GetClassId());
    EXPECT_EQ(classes, row.item_classes);
}

// The encoding flag is set next to the point bit. A converter picked by comparing the whole type
// word with the point value would miss this mesh.
std::unique_ptr<aiMesh> MakeNgonPoints() {
    return MakeAiMesh(aiPrimitiveType_POINT | aiPrimitiveType_NGONEncodingFlag, kQuad, {{0}, {3}});
}
// A face of four corners that has not been triangulated. No converter takes it, so it yields no
// item and leaves the result as it was.
std::unique_ptr<aiMesh> MakePolygon() {
    return MakeAiMesh(aiPrimitiveType_POLYGON, kQuad, {{0, 1, 3, 2}});
}
// Two kinds in one mesh: neither the point nor the triangle converter takes it, and the result
// stays 0.
std::unique_ptr<aiMesh> MakeMixed() {
    return MakeAiMesh(aiPrimitiveType_POINT | aiPrimitiveType_TRIANGLE, kQuad, {{0}, {0, 1, 2}});
}
// Marked as triangles, so the triangle converter is picked, but without vertices or faces it fails
// with -1.
std::unique_ptr<aiMesh> MakeEmpty() {
    return MakeAiMesh(aiPrimitiveType_TRIANGLE, {}, {});
}
// The rows need a function without arguments, which MakeTriangles is not.
std::unique_ptr<aiMesh> MakeOneTriangle() {
    return MakeTriangles(1);
}

// In EmptyMeshConvertedLast the triangle gives 0 and an item, the empty mesh -1, and the polygon
// is passed over without touching the result, so -1 is returned beside one item.
INSTANTIATE_TEST_SUITE_P(
    PartSharing, KindsAndResults,
    ::testing::Values(
        KindsRow{"PointsMarkedAsNgons", {MakeNgonPoints}, {0}, 0, {JxPointSet::kClassId}},
        KindsRow{"Polygons", {MakePolygon}, {0}, 0, {}}, KindsRow{"MixedKinds", {MakeMixed}, {0}, 0, {}},
        KindsRow{"EmptyMeshConvertedLast",
                 {MakeOneTriangle, MakeEmpty, MakePolygon},
                 {0, 1, 2},
                 -1,
                 {JxPolyBrepModel::kClassId}},
        KindsRow{"FailureThenSuccess", {MakeEmpty, MakeOneTriangle}, {0, 1}, 0, {JxPolyBrepModel::kClassId}},
        // An index past the scene's meshes is skipped rather than read.
        KindsRow{"IndexOutsideTheScene", {MakeOneTriangle}, {0, 7}, 0, {JxPolyBrepModel::kClassId}}),
    [](const auto& info) { return std::string(info.param.name); });

using PartSharing = ReaderKernelTest;

TEST_F(PartSharing, NodeWithoutMeshesIsLeftAsItIs) {
    auto scene = MakeSharingScene();
    auto node = MakeAiNode("empty", {});
    JxCountedPtr<JxProductOccurrence> occurrence = MakeOccurrence();
    // 0x20 is a bit that a conversion clears, as the next test shows with 0x120, so a change to
    // the word would be seen here.
    occurrence->flags.value = 0x20;
    TPartSharingMap parts;
    (void)JxKernelTakeFlagsUpdates();
    EXPECT_EQ(ConvertNodeMeshes(*scene, *node, node->mName, kModelPath, {}, parts, occurrence), 0);
    EXPECT_TRUE(parts.empty());
    EXPECT_TRUE(occurrence->prototype.IsNull());
    EXPECT_EQ(occurrence->graphics, nullptr);
    EXPECT_EQ(occurrence->flags.value, 0x20u);
    // The updates were taken just before the call, so the list speaks for this conversion alone.
    EXPECT_TRUE(JxKernelTakeFlagsUpdates().empty());
}

TEST_F(PartSharing, FlagsAndRecordsOfPrototypeInstancesAndItems) {
    auto scene = MakeSharingScene();
    auto node = MakeAiNode("node", {0, 2});
    JxCountedPtr<JxProductOccurrence> first = MakeOccurrence();
    // Of 0x120 the bit 0x20 must be cleared and 0x100 kept. With 0x2 set, the word ends as 0x102.
    first->flags.value = 0x120;
    JxCountedPtr<JxProductOccurrence> second = MakeOccurrence();
    // The second occurrence comes with a record of its own, so that changing an existing record is
    // tested beside making a new one.
    auto* kept = new JxGraphicsAttributes();
    kept->graphicsFlags.styleIndex = 5;
    kept->graphicsFlags.flags = 0xC;
    second->graphics = kept;

    TPartSharingMap parts;
    (void)JxKernelTakeFlagsUpdates();
    ASSERT_EQ(ConvertNodeMeshes(*scene, *node, node->mName, kModelPath, {}, parts, first), 0);
    ASSERT_EQ(ConvertNodeMeshes(*scene, *node, node->mName, kModelPath, {}, parts, second), 0);
    const JxProductOccurrence& prototype = *first->prototype;

    EXPECT_EQ(prototype.flags.value, 0x2u);
    EXPECT_EQ(first->flags.value, 0x102u);
    EXPECT_EQ(second->flags.value, 0x2u);
    // Each occurrence's update runs after its bits changed: it sees the final word.
    std::vector<JxKernelFlagsUpdate> updates = JxKernelTakeFlagsUpdates();
    // Three and not four: the second conversion finds the prototype in the map and updates only
    // its own occurrence. The prototype comes before the first occurrence because it is finished
    // before it is instanced.
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates[0].word, &prototype.flags);
    EXPECT_EQ(updates[0].value, 0x2u);
    EXPECT_EQ(updates[1].word, &first->flags);
    EXPECT_EQ(updates[1].value, 0x102u);
    EXPECT_EQ(updates[2].word, &second->flags);
    EXPECT_EQ(updates[2].value, 0x2u);

    for (const JxGraphicsAttributes* made : {prototype.graphics, first->graphics}) {
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->graphicsFlags.styleIndex, -1);
        EXPECT_EQ(made->graphicsFlags.flags, 1);
        EXPECT_EQ(made->physics.value, 0xFFFFu);
    }
    EXPECT_EQ(second->graphics, kept);
    // 0xC is 1100 in binary and 0x9 is 1001: the bit 4 is cleared, 1 is set and 8 is kept. The
    // style index in the same record is not touched.
    EXPECT_EQ(kept->graphicsFlags.flags, 0x9);
    EXPECT_EQ(kept->graphicsFlags.styleIndex, 5);

    const auto& items = prototype.part->representationItems;
    ASSERT_EQ(items.Count(), 2u);
    for (std::uint32_t i = 0; i < items.Count(); ++i) {
        ASSERT_NE(items[i]->graphics, nullptr);
        EXPECT_EQ(items[i]->graphics->graphicsFlags.flags, 1);
    }
}

TEST_F(PartSharing, PrototypeStandsOutsideTheTreeAndLivesThroughItsInstances) {
    auto scene = MakeSharingScene();
    auto node = MakeAiNode("node", {3});
    JxCountedPtr<JxProductOccurrence> first = MakeOccurrence();
    JxCountedPtr<JxProductOccurrence> second = MakeOccurrence();
    {
        TPartSharingMap parts;
        ASSERT_EQ(ConvertNodeMeshes(*scene, *node, node->mName, kModelPath, {}, parts, first), 0);
        ASSERT_EQ(ConvertNodeMeshes(*scene, *node, node->mName, kModelPath, {}, parts, second), 0);
    }
    // A raw pointer, so that looking at the prototype does not add to the count checked next.
    const JxProductOccurrence* prototype = first->prototype.GetRaw();
    ASSERT_NE(prototype, nullptr);
    // One reference for each of the two occurrences. The map's own went with the inner block, so a
    // third would be one that nobody gives back.
    EXPECT_EQ(prototype->referenceCount, 2);
    EXPECT_TRUE(prototype->transformation.IsNull());
    EXPECT_EQ(prototype->GetParent(), nullptr);
    // The prototype holds the part itself and is not an instance of something else, so the chain
    // from occurrence to part has one step.
    EXPECT_TRUE(prototype->prototype.IsNull());
    // The cast gives null for information of any other class, which the next check turns into a
    // failure before the pointer is used.
    auto* information = dynamic_cast<const JxProductInformationGeneric*>(prototype->information.Get());
    ASSERT_NE(information, nullptr);
    ASSERT_NE(information->GetName().Text(), nullptr);
    EXPECT_EQ(std::u16string(information->GetName().Text()), u"/data/modèles/naïve.obj");
}

TEST_F(PartSharing, CameraStepAddsEachCameraOfThePartsDisplayParametersOnce) {
    JxCountedPtr<JxPartDefinition> part(new JxPartDefinition());
    JxCountedPtr<JxCamera> camera = MakeCamera();
    // Two display parameters hold the same camera. With two calls below, four additions would be
    // possible, and one camera must remain.
    for (int i = 0; i < 2; ++i) {
        JxCountedPtr<JxSceneDisplayParameters> parameters(new JxSceneDisplayParameters());
        parameters->camera = camera;
        part->thirdList.Add(parameters);
    }
    // Parameters without a camera, and then an entry of another class, are both passed over
    // without an error.
    part->thirdList.Add(JxCountedPtr<JxSceneDisplayParameters>(new JxSceneDisplayParameters()));
    part->thirdList.Add(JxCountedPtr<JxRgbColor>(new JxRgbColor()));
    JxCountedPtr<JxProductOccurrence> prototype = MakeOccurrence();

    GatherPartCameras(*part, *prototype);
    GatherPartCameras(*part, *prototype);
    ASSERT_EQ(prototype->cameras.Count(), 1u);
    EXPECT_EQ(prototype->cameras[0], camera);

    // A null entry in the list, unlike a null camera, is a broken precondition and throws. It is
    // added last because every later call on this part would throw as well.
    part->thirdList.Add(JxCountedPtr<JxMemoryManageableObject>());
    EXPECT_THROW(GatherPartCameras(*part, *prototype), JxStrongAssertFailed);
}

TEST_F(PartSharing, LatinOneNamesArriveAsUnicode) {
    TAiSceneParts scene_parts;
    scene_parts.meshes.push_back(MakeTriangles(1));
    // The single byte E9 is é in Latin-1 and is not valid UTF-8 by itself. Decoding these names as
    // UTF-8, as is done for the model path, would lose the letter.
    scene_parts.meshes[0]->mName.Set("caf\xE9");
    auto scene = MakeAiScene(std::move(scene_parts));
    auto node = MakeAiNode("caf\xE9", {0});
    JxCountedPtr<JxProductOccurrence> occurrence = MakeOccurrence();
    TPartSharingMap parts;
    ASSERT_EQ(ConvertNodeMeshes(*scene, *node, node->mName, kModelPath, {}, parts, occurrence), 0);
    const JxProductOccurrence& prototype = *occurrence->prototype;
    EXPECT_EQ(NameOf(prototype), u"café");
    EXPECT_EQ(NameOf(*prototype.part->representationItems[0]), u"café");

    // Lights and cameras have converters of their own, so the rule for names is checked for each
    // of them.
    aiLight light;
    light.mName.Set("caf\xE9");
    std::unique_ptr<JxLight> kernel_light;
    EXPECT_EQ(ConvertLight(light, kernel_light), 0);
    EXPECT_EQ(NameOf(*kernel_light), u"café");
    aiCamera camera;
    camera.mName.Set("caf\xE9");
    EXPECT_EQ(NameOf(*ConvertCamera(&camera)), u"café");
}

} // namespace
