// The scene-building visitor's node tree: root name and unit scale, occurrence nodes, merge, progress texts.
#include "writer/visitor_occurrence.h"

#include "base/charset.h"
#include "base/format_codes.h"
#include "base/io_and_progress.h"
#include "base/utf_codec.h"
#include "kernel/jx_kernel_testing.h"
#include "tests/support/kernel_model_builder.h"
#include "tests/support/test_writer_data.h"

#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

// The progress callback is a plain function pointer and cannot carry state, so it appends here.
// SetUp clears the list, but Build does not: a test that builds several times sees the texts of
// its builds one after the other.
std::vector<std::u16string> gProgressTexts;

void RecordProgressText(const char16_t* text) {
    // Building a string from a null pointer is undefined, so a null text is recorded as a visible
    // marker that fails the comparison instead of crashing.
    gProgressTexts.emplace_back(text != nullptr ? text : u"(null)");
}

JxCountedPtr<JxTransformation> Moved() {
    // A shift by 1 in x is enough to keep a top-level occurrence from being merged into the root,
    // for tests that need its node but not its placement.
    return MakeTranslation(1, 0, 0);
}

// Stands before the scene-building visitor, so that it is left after it: it sees the current name that
// leaving an occurrence leaves behind.
class TLeaveProbe : public PYRKVisitor {
public:
    explicit TLeaveProbe(PYRKVisitorContainer* container) : PYRKVisitor("LeaveProbe", container) {}
    int LeaveProductOccurrence(JxCountedPtr<JxProductOccurrence>, PYRKVisitContext*, unsigned) override {
        const TString& name = observed->CurrentName();
        // The text pointer is read only for a name that is not empty; an empty one is recorded as
        // "" so that each leave adds exactly one entry.
        names_after_leave.emplace_back(name.IsEmpty() ? "" : name.text);
        return 0;
    }

    // Borrowed, and dereferenced without a check on each leave: Build must set it before the
    // traversal starts.
    const TAssimpVisitorOccurrence* observed = nullptr;
    std::vector<std::string> names_after_leave;
};

struct TBuildOptions {
    // Tests override these with designated initializers, which must follow the declaration order
    // of the fields.
    int format_code = FormatObj;
    bool with_transformation = true;
};

// Carries what is needed after Build returns. The names are a copy, because the probe is reachable
// only inside Build.
struct TBuilt {
    std::unique_ptr<aiScene> scene;
    std::vector<std::string> names_after_leave;
};

class NodeTree : public ::testing::Test {
protected:
    void SetUp() override {
        // Zeroed first, so that the progress text is the one callback installed and the other
        // entries are null.
        S_io_and_progress record = {};
        record.progress_text = RecordProgressText;
        CopyIoAndProgress(record);
        gProgressTexts.clear();
    }
    void TearDown() override {
        // The record is global to the process, so the recorder is taken out again before the next
        // test runs.
        CopyIoAndProgress(DefaultIoAndProgress());
        // Assigning an empty model lets go of the test's own, bringing the model back to the state
        // in which live_objects_ was counted. An object still held after a build then shows up as
        // a higher count.
        model_ = TestModel();
        EXPECT_EQ(JxKernelLiveObjects(), live_objects_);
    }

    // Traverses the model as a write does: transformation (unless left out), cascaded attributes, then the
    // scene-building visitor.
    TBuilt Build(TBuildOptions options = {}) {
        TBuilt built;
        // The visitor gets the raw pointer and fills the scene; ownership stays with the result,
        // whose aiScene destructor frees the nodes.
        built.scene = std::make_unique<aiScene>();
        PYRKVisitorContainer container(0);
        auto* visitor = new TAssimpVisitorOccurrence(built.scene.get(), nullptr, &*writer_data_, true,
                                                     options.format_code, &container);
        auto* colors = new PYRKVisitorColorMaterials(&container);
        // Unit scale and placements both reach the scene-building visitor through this one.
        // Without it the root stays identity and every occurrence looks unmoved.
        if (options.with_transformation)
            container.AddVisitor(new PYRKVisitorTransfo(false, 1.0, &container));
        container.AddVisitor(colors);
        auto* probe = new TLeaveProbe(&container);
        probe->observed = visitor;
        container.AddVisitor(probe);
        container.AddVisitor(visitor);
        // A traversal that stops early would give a partial tree, so its result is checked here
        // for all tests that use Build.
        EXPECT_EQ(model_->Traverse(container), 0);
        built.names_after_leave = probe->names_after_leave;
        return built;
    }

    TestWriterData<> writer_data_{u"/out/model.obj"};
    // Must stay declared before live_objects_: members are initialised in declaration order, and
    // the count has to include this empty model.
    TestModel model_;
    // Counted with the fixture's empty model, which TearDown puts back.
    const std::int64_t live_objects_ = JxKernelLiveObjects();
};

std::string NameOf(const aiNode* node) {
    return node->mName.C_Str();
}

// Lists direct children only, in the order of mChildren, so comparisons check the order of
// siblings as well.
std::vector<std::string> ChildNames(const aiNode* node) {
    std::vector<std::string> names;
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        names.push_back(NameOf(node->mChildren[i]));
    return names;
}

TEST_F(NodeTree, RootNameFromModelName) {
    struct TCase {
        const char16_t* model_name;
        int format_code;
        const char* root_name;
    };
    // A null name and an empty one differ: null falls back to "Model", while an empty name stays
    // empty. The quote is replaced for FBX alone.
    const TCase cases[] = {
        {nullptr, FormatObj, "Model"}, {u"", FormatObj, ""},          {u"a\"b", FormatFbx, "a''b"},
        {u"a\"b", FormatObj, "a\"b"},  {u"a\"b", FormatGltf, "a\"b"},
    };
    // One product is needed, since a model without products gets no root node to look at.
    model_.AddProduct(u"part", Moved());
    for (const TCase& c : cases) {
        model_->SetName(c.model_name);
        TBuilt built = Build({.format_code = c.format_code});
        ASSERT_NE(built.scene->mRootNode, nullptr);
        EXPECT_EQ(NameOf(built.scene->mRootNode), c.root_name);
    }
}

TEST_F(NodeTree, RootCarriesUnitScale) {
    struct TCase {
        int format_code;
        double unit; // 0: no unit set, so GetUnit answers 303
        float scale;
    };
    // A unit of 1.0 becomes 0.001 for glTF, whose lengths are metres, while OBJ takes 25.4 as it
    // stands. With no unit set the results are those of 1.0: 0.001 for glTF and 1.0 for FBX.
    const TCase cases[] = {
        {FormatGltf, 1.0, 0.001f}, {FormatGltf, 0, 0.001f}, {FormatObj, 25.4, 25.4f}, {FormatFbx, 0, 1.0f}};
    model_.AddProduct(u"part", MakeTranslation(1, 2, 3));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.format_code);
        // The model is shared by the cases, so the unit of the one before must go. Otherwise the
        // last case, which sets none, would still see 25.4 instead of the default.
        model_->unit = JxModelUnit{};
        if (c.unit != 0)
            model_->SetUnit(c.unit);
        TBuilt built = Build({.format_code = c.format_code});
        // In aiMatrix4x4 the letters are rows and the digits columns: the scale sits in a1, b2 and
        // c3, the translation in a4, b4 and c4. d4 has to stay 1, or it would scale the result a
        // second time.
        const aiMatrix4x4& root = built.scene->mRootNode->mTransformation;
        EXPECT_FLOAT_EQ(root.a1, c.scale);
        EXPECT_FLOAT_EQ(root.b2, c.scale);
        EXPECT_FLOAT_EQ(root.c3, c.scale);
        EXPECT_EQ(root.d4, 1.0f);
        EXPECT_EQ(root.a4, 0.0f);
        // The occurrence's node carries its own placement only, without the unit.
        const aiMatrix4x4& part = built.scene->mRootNode->mChildren[0]->mTransformation;
        EXPECT_EQ(part.a1, 1.0f);
        EXPECT_EQ(part.a4, 1.0f);
        EXPECT_EQ(part.c4, 3.0f);
    }
}

TEST_F(NodeTree, WithoutTransformationVisitorEverythingIsIdentity) {
    JxCountedPtr<JxProductOccurrence> moved = model_.AddProduct(u"moved", MakeTranslation(5, 0, 0));
    AddChild(moved, u"inner", MakeTranslation(0, 7, 0));
    // With this unit and glTF the root would normally be scaled, so an identity root shows that
    // neither the unit nor the metre factor was applied.
    model_->SetUnit(25.4);
    TBuilt built = Build({.format_code = FormatGltf, .with_transformation = false});
    const aiNode* root = built.scene->mRootNode;
    EXPECT_TRUE(root->mTransformation == aiMatrix4x4());
    // Every occurrence looks plain: the first is merged, and its child hangs on the root.
    ASSERT_EQ(ChildNames(root), std::vector<std::string>{"inner"});
    EXPECT_TRUE(root->mChildren[0]->mTransformation == aiMatrix4x4());
}

TEST_F(NodeTree, NestedOccurrencesGiveNestedNodesWithOwnPlacements) {
    JxCountedPtr<JxProductOccurrence> top = model_.AddProduct(u"top", MakeTranslation(1, 0, 0));
    JxCountedPtr<JxProductOccurrence> middle = AddChild(top, u"middle", MakeTranslation(0, 2, 0));
    AddChild(middle, u"leaf", MakeTranslation(0, 0, 3));
    // No transformation is given, so this one is identity. It still gets a node, because its
    // parent has one.
    AddChild(top, u"sibling");
    TBuilt built = Build();

    const aiNode* root = built.scene->mRootNode;
    ASSERT_EQ(ChildNames(root), std::vector<std::string>{"top"});
    const aiNode* top_node = root->mChildren[0];
    EXPECT_EQ(top_node->mParent, root);
    ASSERT_EQ(ChildNames(top_node), (std::vector<std::string>{"middle", "sibling"}));
    const aiNode* middle_node = top_node->mChildren[0];
    ASSERT_EQ(ChildNames(middle_node), std::vector<std::string>{"leaf"});
    EXPECT_EQ(top_node->mTransformation.a4, 1.0f);
    EXPECT_EQ(middle_node->mTransformation.b4, 2.0f);
    // Placements are not accumulated: top's shift of 1 in x does not appear in middle, whose own
    // shift is in y.
    EXPECT_EQ(middle_node->mTransformation.a4, 0.0f);
    EXPECT_EQ(middle_node->mChildren[0]->mTransformation.c4, 3.0f);
    EXPECT_TRUE(top_node->mChildren[1]->mTransformation == aiMatrix4x4());
    // The texts come depth first, parent before child: leaf is reported before sibling, although
    // sibling is one level higher.
    EXPECT_EQ(gProgressTexts, (std::vector<std::u16string>{u"top", u"middle", u"leaf", u"sibling"}));
}

TEST_F(NodeTree, FirstPlainTopLevelOccurrenceIsMerged) {
    struct TCase {
        const char* label;
        std::vector<std::array<double, 3>> products; // translations; a child "c<i>" below each
        std::vector<std::string> root_children;
    };
    // The merge takes the first identity product, not the first product. In the first case p0
    // vanishes and c0 moves up to the root, while p1 keeps its node although it is identity too.
    // In the second p0 is moved and stays, so p1 is the one merged.
    const TCase cases[] = {
        {"[identity, identity]", {{0, 0, 0}, {0, 0, 0}}, {"c0", "p1"}},
        {"[translated, identity]", {{0, 0, 1}, {0, 0, 0}}, {"p0", "c1"}},
        // Only the exact identity merges: a shift of 0.005 keeps its node.
        {"[translated by 0.005]", {{0.005, 0.005, 0.005}}, {"p0"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        model_ = TestModel();
        for (std::size_t i = 0; i < c.products.size(); ++i) {
            const auto& [x, y, z] = c.products[i];
            // Braces make a string of two characters, 'p' and a digit, which holds for up to ten
            // products.
            const std::u16string product = {u'p', char16_t(u'0' + i)};
            const std::u16string child = {u'c', char16_t(u'0' + i)};
            AddChild(model_.AddProduct(product.c_str(), MakeTranslation(x, y, z)), child.c_str());
        }
        TBuilt built = Build();
        // A product with a node of its own keeps its child below it.
        EXPECT_EQ(ChildNames(built.scene->mRootNode), c.root_children);
    }
    // Merged occurrences send no progress text; the first case sent only its second product's.
    EXPECT_EQ(gProgressTexts.front(), u"c0");
}

TEST_F(NodeTree, IdentityChildOfNodeMakingOccurrenceKeepsItsNode) {
    // The parent is shifted by 0.5 and so has a node. Merging concerns the top level, so its
    // identity child is not folded into it.
    AddChild(model_.AddProduct(u"moved", MakeTranslation(0, 0.5, 0)), u"plain");
    TBuilt built = Build();
    ASSERT_EQ(ChildNames(built.scene->mRootNode), std::vector<std::string>{"moved"});
    EXPECT_EQ(ChildNames(built.scene->mRootNode->mChildren[0]), std::vector<std::string>{"plain"});
    EXPECT_EQ(gProgressTexts, (std::vector<std::u16string>{u"moved", u"plain"}));
}

TEST_F(NodeTree, EmptyProductListGivesNoRoot) {
    // Even a unit that would scale the root does not bring one into being when there is nothing to
    // hang below it.
    model_->SetUnit(25.4);
    TBuilt built = Build();
    EXPECT_EQ(built.scene->mRootNode, nullptr);
    EXPECT_TRUE(gProgressTexts.empty());
}

TEST_F(NodeTree, UnnamedOccurrenceGivesUnnamedNodeAndEmptyProgressText) {
    // The name is null here. The recorder must get an empty text and not a null pointer, which it
    // would have noted as "(null)".
    model_.AddProduct(nullptr, Moved());
    TBuilt built = Build();
    EXPECT_EQ(ChildNames(built.scene->mRootNode), std::vector<std::string>{""});
    EXPECT_EQ(gProgressTexts, std::vector<std::u16string>{u""});
}

// Leaving a child names the parent as entering it did, so item nodes carry no '"' into a text FBX write.
TEST_F(NodeTree, LeavingChildNamesParentAsEntering) {
    struct TCase {
        int format_code;
        const char* node_name;
    };
    // The same model serves all three builds, so a difference in the names can come from the
    // format code alone.
    AddChild(model_.AddProduct(u"p\"q", Moved()), u"child");
    for (const TCase& c : {TCase{FormatFbx, "p''q"}, TCase{FormatObj, "p\"q"}, TCase{FormatGltf, "p\"q"}}) {
        SCOPED_TRACE(c.format_code);
        TBuilt built = Build({.format_code = c.format_code});
        // Leaving the child, then the top-level parent.
        EXPECT_EQ(built.names_after_leave, (std::vector<std::string>{c.node_name, ""}));
        EXPECT_EQ(ChildNames(built.scene->mRootNode), std::vector<std::string>{c.node_name});
    }
}

TEST_F(NodeTree, LongProgressTextIsCutAtWholeCharacter) {
    // The limit is 771 UTF-16 units. Cutting this name there would keep the first half of the pair
    // at 770 and lose the second, so the cut moves back to 770. The next name fits exactly, and
    // the last loses one unit.
    std::u16string split_pair(800, u'x');
    split_pair[770] = 0xD83D; // U+1F600 at units 770 and 771
    split_pair[771] = 0xDE00;
    std::u16string exact(771, u'y');
    std::u16string one_over(772, u'z');
    for (const std::u16string* name : {&split_pair, &exact, &one_over})
        model_.AddProduct(name->c_str(), Moved());
    TBuilt built = Build();
    ASSERT_EQ(gProgressTexts.size(), 3u);
    EXPECT_EQ(gProgressTexts[0], split_pair.substr(0, 770));
    EXPECT_EQ(gProgressTexts[1], exact);
    EXPECT_EQ(gProgressTexts[2], one_over.substr(0, 771));
    // The buffer keeps the last text sent, cut and terminated.
    EXPECT_EQ(std::u16string(gProgressTextBuffer), one_over.substr(0, 771));
}

// 2-byte and 3-byte characters in turn, about 1100 bytes.
std::u16string LongMixedName() {
    std::u16string name;
    // The pattern is 2, 3 and 3 bytes, so 8 bytes for three characters. 127 rounds are 1016 bytes,
    // and two more characters make 1021; the next would reach 1024. A cut at a limit of 1023
    // therefore lands inside a character unless it steps back.
    while (Utf16ToUtf8Lossy(name).size() < 1100)
        name += (name.size() % 3 == 0) ? u"\u00E9" : u"\u20AC";
    return name;
}

TEST_F(NodeTree, LongNamesAreCutAtWholeCharacter) {
    const std::u16string long_name = LongMixedName();
    const std::string full = Utf16ToUtf8Lossy(long_name);
    model_->SetName(long_name.c_str());
    model_.AddProduct(long_name.c_str(), Moved());
    TBuilt built = Build();
    for (const aiNode* node : {built.scene->mRootNode, built.scene->mRootNode->mChildren[0]}) {
        const aiString& name = node->mName;
        EXPECT_LE(name.length, 1023u);
        EXPECT_GT(name.length, 1020u);
        EXPECT_TRUE(IsValidUtf8(name.C_Str(), name.length));
        // Compares the kept bytes with the start of the full name, so the cut may drop the end but
        // not alter what comes before it.
        EXPECT_EQ(full.compare(0, name.length, name.C_Str()), 0);
    }
}

TEST_F(NodeTree, NullEntityThrows) {
    aiScene scene;
    PYRKVisitorContainer container(0);
    // The methods are called directly, so the visitor is not added to the container and can live
    // on the stack.
    TAssimpVisitorOccurrence visitor(&scene, nullptr, &*writer_data_, true, FormatObj, &container);
    // The empty braces are a null entity. The context is null as well, so the assertion must come
    // before any use of it.
    EXPECT_THROW(visitor.EnterModelFile({}, nullptr, 0), JxStrongAssertFailed);
    EXPECT_THROW(visitor.LeaveModelFile({}, nullptr, 0), JxStrongAssertFailed);
    EXPECT_THROW(visitor.EnterProductOccurrence({}, nullptr, 0), JxStrongAssertFailed);
    EXPECT_THROW(visitor.LeaveProductOccurrence({}, nullptr, 0), JxStrongAssertFailed);
}

TEST(ConvertMatrix, KernelColumnsBecomeAssimpRows) {
    // Only four elements are set below. The expected 1 in d4 and the zeros come from the default
    // value, which is the identity.
    JxMatrix kernel;
    kernel.data[12] = 10;
    kernel.data[13] = 20;
    kernel.data[14] = 30;
    // The kernel stores column by column, so element 1 is row 1 of column 0 and must arrive in b1.
    // Had the matrix been copied without transposing, it would be in a2, which is checked to be 0.
    kernel.data[1] = 0.5; // row 1, column 0
    aiMatrix4x4 converted;
    ConvertMatrix(kernel, converted);
    EXPECT_EQ(converted.a4, 10.0f);
    EXPECT_EQ(converted.b4, 20.0f);
    EXPECT_EQ(converted.c4, 30.0f);
    EXPECT_EQ(converted.d4, 1.0f);
    EXPECT_EQ(converted.b1, 0.5f);
    EXPECT_EQ(converted.a2, 0.0f);
    EXPECT_EQ(converted.d1, 0.0f);
}

TEST(MakeNodeName, QuotesBecomeApostrophesForFbxOnly) {
    // Each quote becomes two apostrophes, not one: the single quote before the a gives two, and
    // the pair after it gives four.
    EXPECT_STREQ(MakeNodeName(u"\"a\"\"", FormatFbx).text, "''a''''");
    EXPECT_STREQ(MakeNodeName(u"\"a\"\"", FormatObj).text, "\"a\"\"");
    // A lone surrogate does not lose the name.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    // The half pair turns into U+FFFD and the letters around it survive. The escape takes exactly
    // four digits, so the b after it is a character of its own.
    EXPECT_STREQ(MakeNodeName(lone, FormatGltf).text, "a\uFFFDb");
}

} // namespace
