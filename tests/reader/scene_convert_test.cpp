// The node walk: root names, the synthetic root, order and finishing, transformations, names and paths.
#include "reader/scene_convert.h"

#include "host/jx_items.h"
#include "tests/reader/reader_kernel_fixture.h"
#include "tests/reader/recording_host.h"
#include "tests/support/ai_scene_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// "/data/modèles/naïve.obj"
const std::string kModelPath = "/data/mod\xC3\xA8les/na\xC3\xAFve.obj";
// The UTF-16 form expected in each product's information. Each accented letter takes two bytes in
// kModelPath but one unit here, so copying the path byte by byte would not match.
const std::u16string kModelPath16 = u"/data/mod\u00E8les/na\u00EFve.obj";

const std::vector<aiVector3D> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

// Repeats one index triple, so the face count is free while the mesh keeps three vertices:
// MakeTriangles(4) has four identical faces. Tests choose different counts to tell faces from
// meshes in the progress figures.
std::unique_ptr<aiMesh> MakeTriangles(unsigned faces) {
    auto mesh =
        MakeAiMesh(aiPrimitiveType_TRIANGLE, kTriangle, std::vector<std::vector<unsigned>>(faces, {0, 1, 2}));
    SetAiNormals(*mesh, std::vector<aiVector3D>(3, aiVector3D(0, 0, 1)));
    return mesh;
}

// The parent takes ownership: release() gives up the node, addChildren stores the pointer, and the
// parent's destructor deletes it. The local array only carries the pointer into the call. Children
// keep the order of the calls.
void AddAiChild(aiNode& parent, std::unique_ptr<aiNode> child) {
    aiNode* children[] = {child.release()};
    parent.addChildren(1, children);
}

// A string cannot be built from a null pointer, so a missing name becomes a visible marker that
// also reads well in a failure message.
std::u16string NameOf(const JxPRCAllBase& entity) {
    return entity.GetName() != nullptr ? std::u16string(entity.GetName()) : u"<none>";
}

std::u16string InformationNameOf(const JxProductOccurrence& occurrence) {
    // The cast is unchecked and relies on the information being of the generic class. A null
    // pointer stays null through it, so testing afterwards is enough.
    const auto* information =
        static_cast<const JxProductInformationGeneric*>(occurrence.information.GetRaw());
    if (information == nullptr || information->GetName().Text() == nullptr)
        return u"<none>";
    return information->GetName().Text();
}

// Every occurrence of the tree below occurrence, itself first, then its children in order.
void ForEachOccurrence(const JxProductOccurrence& occurrence,
                       const std::function<void(const JxProductOccurrence&)>& visit) {
    visit(occurrence);
    for (std::uint32_t i = 0; i < occurrence.children.Count(); ++i)
        ForEachOccurrence(*occurrence.children[i], visit);
}

class NodeWalk : public ReaderKernelTest {
protected:
    // The base must run first: it sets only the trace callback, and the recording host then
    // replaces the whole record, that callback included. The base's TearDown puts back the record
    // saved when the fixture was constructed.
    void SetUp() override {
        ReaderKernelTest::SetUp();
        TRecordingHost::Clear();
        gIoAndProgress = TRecordingHost::Record();
    }

    // Converts the node tree of the scene into a new model, whose root the test then looks at.
    JxCountedPtr<JxModelFile> Convert(const aiScene& scene, const std::string& path = kModelPath) {
        JxCountedPtr<JxModelFile> model(new JxModelFile());
        std::vector<std::int32_t> style_table(scene.mNumMaterials, -1);
        // EXPECT is used rather than ASSERT because a fatal assertion returns without a value,
        // which a function returning a model cannot do.
        EXPECT_EQ(ConvertNodeTree(scene, path, style_table, *model), 0);
        EXPECT_FALSE(model->root.IsNull());
        return model;
    }
};

// Needs no kernel, so it is a plain TEST. Only the last extension is cut, both kinds of slash
// separate folders, and a difference in case or a trailing space keeps the node's own name. A file
// called ".fbx" leaves an empty base name, so "RootNode" stays.
TEST(RootName, OnlyExactlyRootNodeTakesTheModelsBaseName) {
    struct Case {
        const char* root;
        std::string path;
        std::string expected;
    };
    // Longer than an aiString can hold. With room for 1024 characters, terminator included, the
    // first 1023 of the 2000 remain.
    const std::string long_stem(2000, 'x');
    for (const Case& c :
         {Case{"RootNode", "/models/robot.arm.fbx", "robot.arm"},
          Case{"RootNode", "C:\\models\\robot.fbx", "robot"},
          Case{"rootnode", "/models/robot.arm.fbx", "rootnode"},
          Case{"RootNode ", "/models/robot.arm.fbx", "RootNode "},
          Case{"RootNode", "/models/.fbx", "RootNode"}, Case{"<3DSRoot>", "/models/robot.3ds", "<3DSRoot>"},
          Case{"RootNode", "/models/" + long_stem + ".fbx", long_stem.substr(0, 1023)}}) {
        aiString root;
        root.Set(c.root);
        EXPECT_EQ(EffectiveRootName(root, c.path).C_Str(), c.expected)
            << c.root << " " << c.path.substr(0, 30);
    }
}

TEST_F(NodeWalk, RootNodeIsRenamedOnTheOccurrenceOnly) {
    TAiSceneParts parts;
    parts.meshes.push_back(MakeTriangles(1));
    parts.root = MakeAiNode("RootNode", {});
    AddAiChild(*parts.root, MakeAiNode("body", {0}));
    auto scene = MakeAiScene(std::move(parts));

    auto model = Convert(*scene, "/models/robot.arm.fbx");
    EXPECT_EQ(NameOf(*model->root), u"robot.arm");
    // The new name goes to the kernel object alone; the imported scene still has its old one.
    EXPECT_STREQ(scene->mRootNode->mName.C_Str(), "RootNode");
}

// The root's part is shared with a child listing the same mesh: both see the prototype's name.
TEST_F(NodeWalk, RenamedRootWithMeshesNamesItsPrototypeAsItself) {
    TAiSceneParts parts;
    parts.meshes.push_back(MakeTriangles(1));
    parts.root = MakeAiNode("RootNode", {0});
    AddAiChild(*parts.root, MakeAiNode("body", {0}));
    auto scene = MakeAiScene(std::move(parts));

    auto model = Convert(*scene, "/models/robot.arm.fbx");
    const JxProductOccurrence& root = *model->root;
    ASSERT_FALSE(root.prototype.IsNull());
    EXPECT_EQ(NameOf(*root.prototype), u"robot.arm");
    ASSERT_EQ(root.children.Count(), 1u);
    // Compares the pointers, not the contents: mesh 0 must lead to one prototype object although
    // two nodes list it.
    EXPECT_TRUE(root.children[0]->prototype == root.prototype);
}

// Neither node lists a mesh, so the walk puts a root named "Root" on top and gives both meshes to
// the child below it, which takes the scene root's name.
TEST_F(NodeWalk, SceneWhoseMeshesNoNodeListsGetsASyntheticRoot) {
    TAiSceneParts parts;
    parts.meshes.push_back(MakeTriangles(3));
    parts.meshes.push_back(MakeTriangles(2));
    parts.root = MakeAiNode("scene", {});
    AddAiChild(*parts.root, MakeAiNode("own child", {}));
    auto scene = MakeAiScene(std::move(parts));

    auto model = Convert(*scene);
    const JxProductOccurrence& root = *model->root;
    EXPECT_EQ(NameOf(root), u"Root");
    // The part belongs to the child. A part here as well would put the geometry into the tree
    // twice.
    EXPECT_EQ(root.EffectivePart(), nullptr);
    ASSERT_EQ(root.children.Count(), 1u);
    const JxProductOccurrence& child = *root.children[0];
    EXPECT_EQ(NameOf(child), u"scene");
    EXPECT_EQ(child.children.Count(), 0u) << "the scene's own children are not walked";
    ASSERT_NE(child.EffectivePart(), nullptr);
    EXPECT_EQ(child.EffectivePart()->representationItems.Count(), 2u);
    // The total counts meshes; the position still counts faces.
    EXPECT_EQ(TRecordingHost::Phases(), (std::vector<std::string>{"end", "begin 3", "total 2", "end"}));
    // 3 faces and 2 faces give 5, past the announced total of 2.
    EXPECT_EQ(gProgressPosition, 5u);
}

// Without meshes there is nothing to rescue, so no synthetic root appears: the scene's root stays
// on top and its child is walked as usual.
TEST_F(NodeWalk, SceneWithoutMeshesGetsNoPart) {
    TAiSceneParts parts;
    parts.root = MakeAiNode("scene", {});
    AddAiChild(*parts.root, MakeAiNode("empty", {}));
    auto scene = MakeAiScene(std::move(parts));

    auto model = Convert(*scene);
    EXPECT_EQ(NameOf(*model->root), u"scene");
    ASSERT_EQ(model->root->children.Count(), 1u);
    ForEachOccurrence(*model->root, [](const JxProductOccurrence& occurrence) {
        EXPECT_EQ(occurrence.EffectivePart(), nullptr)
            << "no part on " << testing::PrintToString(NameOf(occurrence));
    });
    EXPECT_EQ(TRecordingHost::Phases(), (std::vector<std::string>{"end", "begin 3", "total 0", "end"}));
    // The model lists only the top occurrence; the child is reached through it.
    EXPECT_EQ(model->GetProducts().Count(), 1u);
}

TEST_F(NodeWalk, ChildrenFollowTheNodesOrderAndAreFinished) {
    TAiSceneParts parts;
    parts.meshes.push_back(MakeTriangles(1));
    parts.meshes.push_back(MakeTriangles(4));
    parts.root = MakeAiNode("root", {});
    auto a = MakeAiNode("a", {0});
    AddAiChild(*a, MakeAiNode("a1", {1}));
    AddAiChild(*a, MakeAiNode("a2", {}));
    AddAiChild(*parts.root, std::move(a));
    AddAiChild(*parts.root, MakeAiNode("b", {0}));
    auto scene = MakeAiScene(std::move(parts));
    // Counts a mesh each time a node lists it: 1 for a, 4 for a1, none for a2 and 1 for b. This is
    // the total announced below.
    EXPECT_EQ(CountFaces(*scene, scene->mRootNode), 6u);

    auto model = Convert(*scene);
    std::vector<std::u16string> names;
    ForEachOccurrence(*model->root, [&](const JxProductOccurrence& occurrence) {
        names.push_back(NameOf(occurrence));
        // Spare capacity would show that the child array was not trimmed after its last child was
        // added.
        EXPECT_EQ(occurrence.children.Capacity(), occurrence.children.Count()) << "finished";
        for (std::uint32_t i = 0; i < occurrence.children.Count(); ++i)
            EXPECT_EQ(occurrence.children[i]->GetParent(), &occurrence);
    });
    // Depth first: both children of a come before its sibling b.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"root", u"a", u"a1", u"a2", u"b"}));
    EXPECT_EQ(TRecordingHost::Phases(), (std::vector<std::string>{"end", "begin 3", "total 6", "end"}));
    // a and b list the same mesh: one part, counted once.
    EXPECT_EQ(gProgressPosition, 5u);
}

// The values are exactly representable in float and double, so they can be compared without a
// tolerance.
TEST_F(NodeWalk, MatrixGivesItsUpperRowsColumnByColumn) {
    // Sixteen distinct values, the bottom row not zero.
    const aiMatrix4x4 matrix(1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8.5f, 9.5f, 10.5f, 11.5f, 12.5f, 13.5f,
                             14.5f, 15.5f, 16.5f);
    JxCountedPtr<JxTransformation> transformation = MakeTransformation(matrix);
    ASSERT_FALSE(transformation.IsNull());
    const double* data = transformation->GetMatrix().GetData();
    // Assimp's first column 1.5, 5.5, 9.5 comes first, and its fourth column 4.5, 8.5, 12.5 lands
    // in elements 12 to 14. The bottom row 13.5 to 16.5 is dropped, and 0, 0, 0, 1 stands in its
    // place.
    const double expected[16] = {1.5, 5.5, 9.5, 0, 2.5, 6.5, 10.5, 0, 3.5, 7.5, 11.5, 0, 4.5, 8.5, 12.5, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(data[i], expected[i]) << "element " << i;

    // The identity is no transformation; one float step off it is one (the tolerance is 1e-12).
    EXPECT_TRUE(MakeTransformation(aiMatrix4x4()).IsNull());
    aiMatrix4x4 nearly;
    // The step is 2 to the power of -23, about 1.2e-7, the smallest one above 1 in a float and
    // still far larger than the tolerance.
    nearly.a1 = 1.0f + 1.0f / (1 << 23);
    EXPECT_FALSE(MakeTransformation(nearly).IsNull());
    aiMatrix4x4 bottom_row_only;
    // The identity test must see the matrix after its bottom row is replaced, otherwise this 7
    // would produce a transformation.
    bottom_row_only.d1 = 7.0f;
    EXPECT_TRUE(MakeTransformation(bottom_row_only).IsNull());
}

TEST_F(NodeWalk, NamesPassTheCharacterSetDetectionAndEveryProductCarriesThePath) {
    TAiSceneParts parts;
    parts.meshes.push_back(MakeTriangles(1));
    parts.root = MakeAiNode("caf\xC3\xA9", {0});      // UTF-8 as it is
    // The byte E9 followed by a space is not valid UTF-8, which is what makes the detection choose
    // Latin-1 for this name.
    auto child = MakeAiNode("Caf\xE9 cr\xE8me", {0}); // Latin-1
    // The x translation sits in the fourth column of the first row, so it is read back as element
    // 12.
    child->mTransformation.a4 = 2.0f;
    AddAiChild(*parts.root, std::move(child));
    auto scene = MakeAiScene(std::move(parts));

    auto model = Convert(*scene);
    EXPECT_EQ(NameOf(*model->root), u"caf\u00E9");
    ASSERT_EQ(model->root->children.Count(), 1u);
    const JxProductOccurrence& latin1 = *model->root->children[0];
    EXPECT_EQ(NameOf(latin1), u"Caf\u00E9 cr\u00E8me");
    ASSERT_FALSE(latin1.transformation.IsNull());
    EXPECT_EQ(latin1.transformation->GetMatrix().GetData()[12], 2.0);
    int products = 0;
    ForEachOccurrence(*model->root, [&](const JxProductOccurrence& occurrence) {
        // Follows the prototype chain, so the shared prototype is visited once from each
        // occurrence: two occurrences with one prototype each give 4.
        for (const JxProductOccurrence* o = &occurrence; o != nullptr; o = o->prototype.GetRaw()) {
            EXPECT_EQ(InformationNameOf(*o), kModelPath16);
            ++products;
        }
    });
    EXPECT_EQ(products, 4) << "each occurrence, then the prototype they share";
}

// The synthetic root is freed on the exception path too (the sanitizer build sees a leak).
TEST_F(NodeWalk, AllocationFaultUnderTheSyntheticRootLeaksNothing) {
    TAiSceneParts parts;
    parts.meshes.push_back(MakeTriangles(2));
    parts.meshes.push_back(MakeTriangles(1));
    parts.root = MakeAiNode("scene", {});
    auto scene = MakeAiScene(std::move(parts));
    // Taken before any model exists, so every round must come back to exactly this count.
    const std::int64_t live = JxKernelLiveObjects();
    int throws = 0;
    // Each round lets one more allocation succeed before the fault. Ten rounds in a row without an
    // exception mean the fault lies beyond the last allocation, and 100 is only a cap. A throw
    // sets the quiet count back to zero.
    for (int skip = 0, quiet = 0; skip < 100 && quiet < 10; ++skip) {
        JxCountedPtr<JxModelFile> model(new JxModelFile());
        JxKernelFailNext(JxKernelFault::ObjectAllocation, 1, skip);
        bool threw = false;
        try {
            (void)ConvertScene(*scene, *model, kModelPath, false, false, false);
        } catch (const JxStrongAssertFailed&) {
            threw = true;
        }
        // The model has to go before the count, since whatever a partial conversion attached to it
        // is still live until then.
        model.Release();
        JxKernelReset();
        EXPECT_EQ(JxKernelLiveObjects(), live) << "skip " << skip;
        quiet = threw ? 0 : quiet + 1;
        throws += threw ? 1 : 0;
    }
    // Guards the loop itself: if the fault never struck, the live counts would match and prove
    // nothing.
    EXPECT_GT(throws, 2);
}

} // namespace
